#pragma once
// The history-value popup over a row of the viewer.
#include <gtkmm/builder.h>
#include <gtkmm/window.h>

namespace kes {

class THistForm : public Gtk::Window {
public:
    THistForm(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);
    static THistForm* Create();
};

extern THistForm* HistForm;

}  // namespace kes
