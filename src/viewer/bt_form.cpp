/*
 * Holds the browser tree window's global pointer and builds that window from its layout through
 * BuildWindow.
 */
#include "viewer/bt_form.h"

#include "viewer/ui_layout.h"

namespace kes {

TBTForm* BTForm = nullptr;

TBTForm::TBTForm(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& /*builder*/)
    : Gtk::Window(cobject) {}

TBTForm* TBTForm::Create() { return BuildWindow<TBTForm>("BTForm", "BTForm"); }

}  // namespace kes
