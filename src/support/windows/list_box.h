#pragma once
// A list box of text lines over a tree view with one column and no header.
#include <gtkmm/liststore.h>
#include <gtkmm/treeview.h>

#include <string>
#include <vector>

namespace kes {

class TListBoxLines {
public:
    // Attaches a model to View; MultiSelect allows several lines to be selected.
    void Attach(Gtk::TreeView* view, bool multiSelect);
    void Add(const std::string& line);
    void Clear();
    int Count() const;
    std::vector<std::string> Lines() const;
    Gtk::TreeView* View() const { return view_; }

private:
    struct Columns : Gtk::TreeModelColumnRecord {
        Columns() { add(text); }
        Gtk::TreeModelColumn<Glib::ustring> text;
    };
    Columns cols_;
    Glib::RefPtr<Gtk::ListStore> store_;
    Gtk::TreeView* view_ = nullptr;
};

}  // namespace kes
