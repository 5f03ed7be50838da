#pragma once
// The call graph: callers and callees of one routine.
#include <gtkmm/builder.h>
#include <gtkmm/window.h>

namespace kes {

class TCGForm : public Gtk::Window {
public:
    TCGForm(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);
    static TCGForm* Create();
};

extern TCGForm* CGForm;

}  // namespace kes
