/*
 * Creates the result viewer window from the layout; the constructor only wraps the layout's window
 * object.
 */
#include "viewer/view_form.h"

#include "viewer/ui_layout.h"

namespace kes {

TViewForm* ViewForm = nullptr;

TViewForm::TViewForm(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& /*builder*/)
    : Gtk::Window(cobject) {}

TViewForm* TViewForm::Create() { return BuildWindow<TViewForm>("ViewForm", "ViewForm"); }

}  // namespace kes
