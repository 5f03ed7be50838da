/*
 * Builds the critical-path window and fills it. The constructor puts kPathBoxes boxes of one size
 * in a column on the layout's PathPanel, wires each to the call-graph window on mouse release, and
 * records the starting height. KritischenPfadAnzeigen asks CriticalPathFrom for the path, fills
 * the first Filled boxes from the tables given by SetTables and hides the rest. It then resizes
 * the window to the path and places it inside the work area.
 */
#include "viewer/critical_path_window.h"

#include "support/windows/ui_layout.h"
#include "support/windows/window_place.h"
#include "viewer/call_graph_window.h"

namespace kes {

TCritForm* CritForm = nullptr;

namespace {
// The pixel size shared by every path box.
constexpr std::int32_t kPathBoxWidth = 113, kPathBoxHeight = 49;
}

TCritForm::TCritForm(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder) : Gtk::Window(cobject) {
    // Erzeugen
    set_keep_above(true);
    panel_ = LayoutWidget<Gtk::Fixed>(builder, "PathPanel");
    etcLab = LayoutWidget<Gtk::Label>(builder, "etcLab");
    for (std::int32_t k = 0; k < kPathBoxes; ++k) {
        auto& box = pathBoxes_[static_cast<std::size_t>(k)];
        box = std::make_unique<TExtShape>(kPathBoxWidth, kPathBoxHeight, stSlowCalled);
        TExtShape* b = box.get();
        // The raw box pointer stays valid because pathBoxes_ owns the boxes for the window's
        // lifetime.
        b->signal_mouse_up().connect([this, b](guint /*button*/) { NeueDatenAnzeigen(*b); });
        // Box k sits at x 16, y 8 + k*kPathRowPitch.
        if (panel_) panel_->put(*b, 16, 8 + kPathRowPitch * k);
        b->show();
    }
    int w = 0, h = 0;
    get_size(w, h);
    // A size of 0 before the window is realised falls back to kPathDesignHeight.
    InitialHeight = h > 0 ? h : kPathDesignHeight;
}

TCritForm::~TCritForm() = default;

TCritForm* TCritForm::Create() { return BuildWindow<TCritForm>("CritForm", "CritForm"); }

void TCritForm::KritischenPfadAnzeigen(std::int32_t r, std::int32_t x, std::int32_t y) {
    // Without SetTables the path is computed over an empty table set.
    static const TMessTables empty;
    int w = 0, h = 0;
    get_size(w, h);
    const TCriticalPath p = CriticalPathFrom(tables_ ? *tables_ : empty, r, x, y, InitialHeight, w);
    // An unchanged path, such as record 0, leaves the window as it is.
    if (!p.Changed) return;
    if (!p.Visible) {
        hide();
        return;
    }
    const TMessTables& t = tables_ ? *tables_ : empty;
    for (std::int32_t k = 0; k < kPathBoxes; ++k) {
        TExtShape& box = PathBox(k);
        if (k < p.Filled) {
            const std::int32_t rec = p.Records[static_cast<std::size_t>(k)];
            const TMessDaten& d = t.Rec(rec);
            box.SetData(d.Unit(), d.Class(), d.Method(), d.IsRecursive);
            box.MethodIndex() = rec;
            box.SetClickable(PeerClickable(rec));
            box.show();
        } else {
            box.hide();  // rows below the path, so the window can shrink to it
        }
    }
    if (etcLab) etcLab->set_visible(p.Etc);
    last_ = p;
    // The width is kept, and only the height follows the path.
    resize(w, p.ClientHeight);
    // A long path beside a graph at the top of the screen would start above it.
    MoveInWorkArea(*this, p.Left, p.Top, w, p.ClientHeight);
    show();
}

void TCritForm::NeueDatenAnzeigen(TExtShape& box) {
    // Does nothing while there is no call-graph window.
    if (CGForm) CGForm->CallGraphAnzeigen(box);
}

}  // namespace kes
