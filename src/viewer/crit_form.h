#pragma once
// The critical path below a routine.
#include <gtkmm/builder.h>
#include <gtkmm/window.h>

namespace kes {

class TCritForm : public Gtk::Window {
public:
    TCritForm(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);
    static TCritForm* Create();
};

extern TCritForm* CritForm;

}  // namespace kes
