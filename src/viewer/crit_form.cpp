/*
 * Loads the critical-path window from its builder layout and keeps it above other windows; the
 * builder is otherwise unused.
 */
#include "viewer/crit_form.h"

#include "viewer/ui_layout.h"

namespace kes {

TCritForm* CritForm = nullptr;

TCritForm::TCritForm(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& /*builder*/)
    : Gtk::Window(cobject) {
    set_keep_above(true);
}

TCritForm* TCritForm::Create() { return BuildWindow<TCritForm>("CritForm", "CritForm"); }

}  // namespace kes
