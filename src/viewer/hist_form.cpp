/*
 * Loads the history-value popup from its builder layout and keeps it above other windows; the
 * builder is otherwise unused.
 */
#include "viewer/hist_form.h"

#include "viewer/ui_layout.h"

namespace kes {

THistForm* HistForm = nullptr;

THistForm::THistForm(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& /*builder*/)
    : Gtk::Window(cobject) {
    set_keep_above(true);
}

THistForm* THistForm::Create() { return BuildWindow<THistForm>("HistForm", "HistForm"); }

}  // namespace kes
