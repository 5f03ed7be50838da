#pragma once
// The tree of never-called routines.
#include <gtkmm/builder.h>
#include <gtkmm/window.h>

namespace kes {

class TBTFormN : public Gtk::Window {
public:
    TBTFormN(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);
    static TBTFormN* Create();
};

extern TBTFormN* BTFormN;

}  // namespace kes
