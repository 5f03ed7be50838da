#pragma once
// Windows are built from their GtkBuilder layouts, found in "ui/" beside the program.
#include <gtkmm/builder.h>

#include <iostream>
#include <string>

namespace kes {

// Directory of the running program (from /proc/self/exe), with its final "/". Tests may point
// it elsewhere; an empty override returns to the real one.
std::string ProgramDirectory();
void SetProgramDirectory(const std::string& dir);

// Where the layouts are: ProgramDirectory() + "ui/" unless set.
std::string LayoutDirectory();
void SetLayoutDirectory(const std::string& dir);

// The layout NAME.ui; null (and a line on standard error) when it cannot be loaded.
Glib::RefPtr<Gtk::Builder> LoadLayout(const std::string& name);

// Builds the window Id of layout Name as the derived class T (constructor taking the C object
// and the builder); null when the layout or the window is missing. The caller owns the window.
template <class T>
T* BuildWindow(const std::string& name, const std::string& id) {
    Glib::RefPtr<Gtk::Builder> b = LoadLayout(name);
    if (!b) return nullptr;
    T* w = nullptr;
    b->get_widget_derived(id, w);
    if (!w) std::cerr << "layout " << name << ": no window " << id << "\n";
    return w;
}

// A widget of a layout that must be there: logs and gives null when it is not.
template <class W>
W* LayoutWidget(const Glib::RefPtr<Gtk::Builder>& b, const std::string& id) {
    W* w = nullptr;
    b->get_widget(id, w);
    if (!w) std::cerr << "layout: no widget " << id << "\n";
    return w;
}

}  // namespace kes
