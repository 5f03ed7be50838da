#pragma once
// The result viewer window.
#include <gtkmm/builder.h>
#include <gtkmm/window.h>

#include <string>

namespace kes {

class TViewForm : public Gtk::Window {
public:
    TViewForm(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);
    static TViewForm* Create();

    // Set by the main window before it shows the window and loads the results.
    std::string ResultsFileName;
    std::string HistoryFileName;
    bool CompareWithHistory = false;
    std::string NameFilterText;
};

extern TViewForm* ViewForm;

}  // namespace kes
