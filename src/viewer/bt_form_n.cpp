/*
 * Holds the never-called tree window's global pointer and builds that window from its layout
 * through BuildWindow.
 */
#include "viewer/bt_form_n.h"

#include "viewer/ui_layout.h"

namespace kes {

TBTFormN* BTFormN = nullptr;

TBTFormN::TBTFormN(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& /*builder*/)
    : Gtk::Window(cobject) {}

TBTFormN* TBTFormN::Create() { return BuildWindow<TBTFormN>("BTFormN", "BTFormN"); }

}  // namespace kes
