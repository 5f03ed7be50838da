#pragma once
// The warning shown when the measured parts carry different time stamps.
#include <gtkmm/builder.h>
#include <gtkmm/window.h>

namespace kes {

class TTSWarnForm : public Gtk::Window {
public:
    TTSWarnForm(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);
    static TTSWarnForm* Create();
};

extern TTSWarnForm* TSWarnForm;

}  // namespace kes
