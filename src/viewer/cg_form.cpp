/*
 * Creates the TCGForm window through BuildWindow under the name CGForm; the global CGForm pointer
 * starts null.
 */
#include "viewer/cg_form.h"

#include "viewer/ui_layout.h"

namespace kes {

TCGForm* CGForm = nullptr;

TCGForm::TCGForm(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& /*builder*/)
    : Gtk::Window(cobject) {}

TCGForm* TCGForm::Create() { return BuildWindow<TCGForm>("CGForm", "CGForm"); }

}  // namespace kes
