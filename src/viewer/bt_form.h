#pragma once
// The browser tree of units, classes and methods.
#include <gtkmm/builder.h>
#include <gtkmm/window.h>

namespace kes {

class TBTForm : public Gtk::Window {
public:
    TBTForm(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);
    static TBTForm* Create();
};

extern TBTForm* BTForm;

}  // namespace kes
