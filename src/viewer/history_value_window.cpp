#include "viewer/history_value_window.h"

#include "support/windows/ui_layout.h"

#include <algorithm>

namespace kes {

THistForm* HistForm = nullptr;

THistForm::THistForm(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder)
    : Gtk::Window(cobject) {
    set_keep_above(true);
    set_skip_taskbar_hint(true);
    // The viewer places the popup's contents above the row; a title bar must not push them down.
    set_gravity(Gdk::GRAVITY_STATIC);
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
    FitPanels();
}

void THistForm::SetPanelSizes(int width, int clientHeight, int leftWidth, int rightWidth) {
    width_ = width;
    clientHeight_ = clientHeight;
    leftWidth_ = leftWidth;
    rightWidth_ = rightWidth;
    FitPanels();
}

// The sizes the viewer asks for follow its columns; a value in another font or with the frame
// may need more, and is never cut.
void THistForm::FitPanels() {
    int natural = 0;
    auto fit = [&natural](Gtk::Frame* panel, int asked) {
        if (!panel) return;
        panel->set_size_request(-1, -1);
        const int w = std::max(asked, panel->size_request().width);
        panel->set_size_request(asked > 0 || w > 0 ? w : -1, -1);
        natural += w;
    };
    fit(Panel1, leftWidth_);
    fit(Panel6, rightWidth_);
    if (width_ > 0 && clientHeight_ > 0) {
        const int w = std::max(width_, natural);
        set_size_request(w, clientHeight_);
        resize(w, clientHeight_);
    }
}

}  // namespace kes
