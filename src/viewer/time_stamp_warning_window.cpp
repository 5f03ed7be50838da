/*
 * Shows the time-stamp warning. The constructor styles ten labels, the first large and yellow and
 * the rest white. The OK button hides the window, the check box writes TSWARN=0 to the project
 * settings, and the close icon hides the window without destroying it. Focus-in and show paint the
 * background maroon. ShowModal runs a nested main loop that ends when the window hides, so the
 * caller blocks until OK or close. When a test hook is set, it runs once from an idle callback
 * inside that loop.
 */
#include "viewer/time_stamp_warning_window.h"

#include <glibmm/main.h>
#include <gtkmm/label.h>

#include <exception>
#include <iostream>
#include <string>

#include "support/ini_tools.h"
#include "support/windows/ui_layout.h"
#include "support/windows/window_place.h"

namespace kes {

TTSWarnForm* TSWarnForm = nullptr;
std::function<void(TTSWarnForm&)> TTSWarnForm::ModalHook;

namespace {
const Gdk::Color kMaroon("#800000");
}

TTSWarnForm::TTSWarnForm(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder)
    : Gtk::Window(cobject) {
    MoveInWorkArea(*this, 307, 204);
    for (int i = 1; i <= 10; ++i) {
        Gtk::Label* l = LayoutWidget<Gtk::Label>(builder, "Label" + std::to_string(i));
        // A label missing from the layout is skipped, so the styling works with fewer labels.
        if (!l) continue;
        if (i == 1) {
            l->modify_fg(Gtk::STATE_NORMAL, Gdk::Color("yellow"));
            l->modify_font(Pango::FontDescription("Sans Bold 20"));
        } else {
            l->modify_fg(Gtk::STATE_NORMAL, Gdk::Color("white"));
        }
    }
    Button1 = LayoutWidget<Gtk::Button>(builder, "Button1");
    NixWarnung = LayoutWidget<Gtk::CheckButton>(builder, "NixWarnung");
    if (Button1) Button1->signal_clicked().connect(sigc::mem_fun(*this, &TTSWarnForm::WarnOKClick));
    if (NixWarnung) {
        NixWarnung->set_active(false);
        // The handler is connected after set_active(false), so that reset never writes the
        // setting.
        NixWarnung->signal_toggled().connect(sigc::mem_fun(*this, &TTSWarnForm::DisAbleMe));
        if (Gtk::Widget* text = NixWarnung->get_child())
            text->modify_fg(Gtk::STATE_NORMAL, Gdk::Color("white"));
    }
    signal_focus_in_event().connect([this](GdkEventFocus*) {
        Aktivieren();
        // Returning false lets the focus event go on to the default handlers.
        return false;
    });
    signal_show().connect(sigc::mem_fun(*this, &TTSWarnForm::Aktivieren));
    signal_delete_event().connect(sigc::mem_fun(*this, &TTSWarnForm::OnDeleteEvent));
}

TTSWarnForm* TTSWarnForm::Create() { return BuildWindow<TTSWarnForm>("TSWarnForm", "TSWarnForm"); }

void TTSWarnForm::Aktivieren() { modify_bg(Gtk::STATE_NORMAL, kMaroon); }

void TTSWarnForm::WarnOKClick() { hide(); }

void TTSWarnForm::DisAbleMe() {
    try {
        WriteProjectSetting("TSWARN", "0");
    } catch (const std::exception& e) {
        std::cerr << "time-stamp warning: " << e.what() << "\n";
    }
}

bool TTSWarnForm::OnDeleteEvent(GdkEventAny*) {
    hide();
    // Returning true stops the default handler from destroying the window, so it can be shown
    // again.
    return true;
}

void TTSWarnForm::ShowModal() {
    // A second call while the loop runs returns at once instead of nesting another loop.
    if (modal_) return;
    modal_ = true;
    Glib::RefPtr<Glib::MainLoop> loop = Glib::MainLoop::create();
    sigc::connection onHide = signal_hide().connect([loop] { loop->quit(); });
    sigc::connection hook;
    if (ModalHook)
        hook = Glib::signal_idle().connect([this] {
            try {
                if (ModalHook) ModalHook(*this);
            } catch (const std::exception& e) {
                std::cerr << "time-stamp warning: " << e.what() << "\n";
            }
            // Returning false removes the idle source, so the hook runs once per ShowModal.
            return false;
        });
    set_modal(true);
    show();
    present();
    // The loop starts only if the window became visible; otherwise no hide would ever quit it.
    if (is_visible()) loop->run();
    hook.disconnect();
    onHide.disconnect();
    set_modal(false);
    modal_ = false;
}

}  // namespace kes
