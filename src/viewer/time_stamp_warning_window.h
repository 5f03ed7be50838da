#pragma once
// The warning shown when the measured parts carry different time stamps. The loader shows it
// modally; its check box turns the warning off for the project settings file.
#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/window.h>

#include <functional>

namespace kes {

class TTSWarnForm : public Gtk::Window {
public:
    TTSWarnForm(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);
    static TTSWarnForm* Create();

    // Shows the window modally and returns when it is closed (OK or the close icon).
    void ShowModal();

    void Aktivieren();   // background maroon
    void WarnOKClick();  // close
    void DisAbleMe();    // TSWARN := "0" in the project settings

    Gtk::Button* Button1 = nullptr;
    Gtk::CheckButton* NixWarnung = nullptr;

    // Tests: called once the modal window is up (it runs inside the modal loop).
    static std::function<void(TTSWarnForm&)> ModalHook;

private:
    bool OnDeleteEvent(GdkEventAny*);
    bool modal_ = false;
};

extern TTSWarnForm* TSWarnForm;

}  // namespace kes
