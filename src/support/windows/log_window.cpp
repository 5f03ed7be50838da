#include "support/windows/log_window.h"

#include "support/windows/ui_layout.h"
#include "support/windows/window_place.h"

#include <gtkmm/scrolledwindow.h>

#include <algorithm>

namespace kes {

TLogForm* LogForm = nullptr;

TLogForm::TLogForm(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder)
    : Gtk::Window(cobject) {
    MoveInWorkArea(*this, 465, 324);
    ListBox1.Attach(LayoutWidget<Gtk::TreeView>(builder, "ListBox1"), true);
    if (Gtk::TreeView* v = ListBox1.View()) {
        // Cream.
        v->modify_base(Gtk::STATE_NORMAL, Gdk::Color("#FFFBF0"));
        if (auto* sw = dynamic_cast<Gtk::ScrolledWindow*>(v->get_parent())) vadjustment_ = sw->get_vadjustment();
    }
    if (vadjustment_) {
        // The list grows after its rows are laid out: the end moves, and the view with it.
        vadjustment_->signal_changed().connect([this] {
            if (followEnd_) FollowEnd();
        });
        vadjustment_->signal_value_changed().connect([this] {
            if (settingValue_) return;
            followEnd_ = vadjustment_->get_value() >= vadjustment_->get_upper() - vadjustment_->get_page_size();
        });
    }
    CloseBut = LayoutWidget<Gtk::Button>(builder, "CloseBut");
    if (CloseBut) CloseBut->signal_clicked().connect(sigc::mem_fun(*this, &TLogForm::Schliessen));
    signal_delete_event().connect(sigc::mem_fun(*this, &TLogForm::OnDeleteEvent));
}

TLogForm::~TLogForm() { PendingScroll.disconnect(); }

TLogForm* TLogForm::Create() { return BuildWindow<TLogForm>("LogForm", "LogForm"); }

void TLogForm::Add(const std::string& line) {
    ListBox1.Add(line);
    // The newest line (at the end of a run the summary) is the one to see. Scrolled once the
    // lines are laid out, not per line.
    if (!PendingScroll.connected())
        PendingScroll = Glib::signal_idle().connect([this] {
            ScrollToEnd();
            return false;
        }, Glib::PRIORITY_LOW);
}

void TLogForm::ScrollToEnd() {
    followEnd_ = true;
    FollowEnd();
}

void TLogForm::FollowEnd() {
    if (!vadjustment_) return;
    const double end = std::max(vadjustment_->get_lower(), vadjustment_->get_upper() - vadjustment_->get_page_size());
    if (vadjustment_->get_value() == end) return;
    settingValue_ = true;
    vadjustment_->set_value(end);
    settingValue_ = false;
}

void TLogForm::Show() { show(); }

void TLogForm::ClearLog() {
    ListBox1.Clear();
    followEnd_ = true;
}

void TLogForm::Schliessen() {
    hide();
    ClearLog();
}

// The close icon hides the window like the button; it lives until the program ends.
bool TLogForm::OnDeleteEvent(GdkEventAny*) {
    Schliessen();
    return true;
}

}  // namespace kes
