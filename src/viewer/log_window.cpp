#include "viewer/log_window.h"

#include "viewer/ui_layout.h"

namespace kes {

TLogForm* LogForm = nullptr;

TLogForm::TLogForm(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder)
    : Gtk::Window(cobject) {
    move(465, 324);
    ListBox1.Attach(LayoutWidget<Gtk::TreeView>(builder, "ListBox1"), true);
    if (Gtk::TreeView* v = ListBox1.View()) {
        // Cream.
        v->modify_base(Gtk::STATE_NORMAL, Gdk::Color("#FFFBF0"));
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
    Gtk::TreeView* v = ListBox1.View();
    const int n = ListBox1.Count();
    if (!v || n == 0) return;
    Gtk::TreePath last;
    last.push_back(n - 1);
    v->scroll_to_row(last);
}

void TLogForm::Show() { show(); }

void TLogForm::ClearLog() { ListBox1.Clear(); }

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
