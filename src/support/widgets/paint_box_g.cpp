/*
 * Paints a bar chart model's plan with Cairo and keeps the model's size equal to the widget's
 * allocation. The constructor points the model's invalidate callback at an immediate repaint and
 * the destructor clears it; each allocation stores the new size and, once the model has data,
 * reruns its layout before the next paint.
 */
#include "support/widgets/paint_box_g.h"

#include <gdkmm/window.h>

namespace kes {

TPaintBoxGWidget::TPaintBoxGWidget(TPaintBoxG& model) : model_(model) {
    // Before allocation the model's own height sets the request, or 245 when it has none.
    set_size_request(60, model_.Height > 0 ? model_.Height : 245);
    model_.OnInvalidate = [this] {
        queue_draw();
        // The values are to be seen now, not at the next idle.
        if (Glib::RefPtr<Gdk::Window> w = get_window()) w->process_updates(false);
    };
}

TPaintBoxGWidget::~TPaintBoxGWidget() { model_.OnInvalidate = nullptr; }

void TPaintBoxGWidget::on_size_allocate(Gtk::Allocation& a) {
    Gtk::DrawingArea::on_size_allocate(a);
    model_.Width = a.get_width();
    model_.Height = a.get_height();
    if (model_.HasData) model_.Layout();
}

void TPaintBoxGWidget::Render(const Cairo::RefPtr<Cairo::Context>& cr, const Gdk::Rectangle& /*area*/) {
    const TBarChartPlan plan = model_.Paint();
    SetSourceRgb(cr, plan.Background);
    cr->rectangle(0, 0, model_.Width, model_.Height);
    cr->fill();
    cr->set_line_width(1);
    cr->set_line_cap(Cairo::LINE_CAP_SQUARE);
    for (const TBarChartPlan::Line& l : plan.Lines) {
        SetSourceRgb(cr, l.Colour);
        // Half-pixel offsets put a one-pixel line on pixel centres, so it covers one pixel column
        // sharply instead of two at half strength.
        cr->move_to(l.X1 + 0.5, l.Y1 + 0.5);
        cr->line_to(l.X2 + 0.5, l.Y2 + 0.5);
        cr->stroke();
    }
    for (const TBarChartPlan::Bar& b : plan.Bars) {
        const double w = b.Rect.Right - b.Rect.Left, h = b.Rect.Bottom - b.Rect.Top;
        SetSourceRgb(cr, b.Fill);
        cr->rectangle(b.Rect.Left, b.Rect.Top, w, h);
        cr->fill();
        SetSourceRgb(cr, 0x000000);
        // The border uses the same offset after the fill, so it lies on the fill's edge pixels.
        cr->rectangle(b.Rect.Left + 0.5, b.Rect.Top + 0.5, w, h);
        cr->stroke();
    }
}

}  // namespace kes
