/*
 * Creates the time-stamp warning window from the layout; no widgets are looked up and no signals
 * are connected.
 */
#include "viewer/tswarn_form.h"

#include "viewer/ui_layout.h"

namespace kes {

TTSWarnForm* TSWarnForm = nullptr;

TTSWarnForm::TTSWarnForm(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& /*builder*/)
    : Gtk::Window(cobject) {}

TTSWarnForm* TTSWarnForm::Create() { return BuildWindow<TTSWarnForm>("TSWarnForm", "TSWarnForm"); }

}  // namespace kes
