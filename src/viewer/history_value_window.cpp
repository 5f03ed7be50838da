#include "viewer/history_value_window.h"

#include "viewer/ui_layout.h"

namespace kes {

THistForm* HistForm = nullptr;

THistForm::THistForm(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder)
    : Gtk::Window(cobject) {
    set_keep_above(true);
    set_skip_taskbar_hint(true);
    Panel1 = LayoutWidget<Gtk::Frame>(builder, "Panel1");
    Panel6 = LayoutWidget<Gtk::Frame>(builder, "Panel6");
    Panel1Text = LayoutWidget<Gtk::Label>(builder, "Panel1Text");
    Panel6Text = LayoutWidget<Gtk::Label>(builder, "Panel6Text");
    if (Panel1Text) Panel1Text->modify_fg(Gtk::STATE_NORMAL, Gdk::Color("#800000"));
    if (Panel6Text) Panel6Text->modify_fg(Gtk::STATE_NORMAL, Gdk::Color("#000080"));
    signal_delete_event().connect([this](GdkEventAny*) {
        hide();
        return true;
    });
}

THistForm* THistForm::Create() { return BuildWindow<THistForm>("HistForm", "HistForm"); }

void THistForm::ShowHistoryValues(const std::string& A, const std::string& B) {
    if (Panel1Text) Panel1Text->set_text(A + " ");
    if (Panel6Text) Panel6Text->set_text(B + " ");
}

void THistForm::SetPanelSizes(int width, int clientHeight, int leftWidth, int rightWidth) {
    if (Panel1) Panel1->set_size_request(leftWidth > 0 ? leftWidth : -1, -1);
    if (Panel6) Panel6->set_size_request(rightWidth > 0 ? rightWidth : -1, -1);
    if (width > 0 && clientHeight > 0) {
        set_size_request(width, clientHeight);
        resize(width, clientHeight);
    }
}

}  // namespace kes
