/*
 * Draws a TStringGridPlus model as a scrollable grid with Cairo and wraps it with scroll bars in a
 * panel. Row 0 is a fixed header at the top; the first data row shown is top_, which vadj_ holds
 * as top_ - 1, while hadj_ holds a pixel offset. ModelChanged, run on each allocation, refits both
 * adjustments and clamps top_, with syncing_ keeping the value handlers from treating these
 * changes as user scrolls.
 */
#include "support/widgets/string_grid_plus.h"

#include <gdkmm/window.h>
#include <gtkmm/style.h>

#include <algorithm>

namespace kes {

std::int32_t TGridGeometry::ColumnLeft(const TStringGridPlus& g, std::int32_t c) {
    // Each shown column before c adds its width plus one pixel of grid line; e.g. widths 50, 0, 30
    // give column 3 a left edge of 51 + 31 = 82.
    std::int32_t x = 0;
    // A hidden column (width 0) takes no grid line either.
    for (std::int32_t k = 0; k < c && k < g.ColCount() && k < kGridMaxCols; ++k)
        if (g.ColWidths[k] > 0) x += g.ColWidths[k] + 1;
    return x;
}

// Measured to one past the last column, so the total includes the line after the last shown
// column.
std::int32_t TGridGeometry::TotalWidth(const TStringGridPlus& g) { return ColumnLeft(g, g.ColCount()); }

TStringGridPlusWidget::TStringGridPlusWidget(TStringGridPlus& model)
    : model_(model), vadj_(0, 0, 1, 1, 1, 1), hadj_(0, 0, 1, 10, 100, 1) {
    measurer_ = std::make_unique<TPangoMeasurer>(*this);
    add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::SCROLL_MASK);
    set_size_request(40, 2 * Geometry.Pitch());
    model_.OnInvalidate = [this] { queue_draw(); };
    vadj_.signal_value_changed().connect(sigc::mem_fun(*this, &TStringGridPlusWidget::OnVScroll));
    hadj_.signal_value_changed().connect(sigc::mem_fun(*this, &TStringGridPlusWidget::OnHScroll));
}

TStringGridPlusWidget::~TStringGridPlusWidget() { model_.OnInvalidate = nullptr; }

std::int32_t TStringGridPlusWidget::VisibleRowCount() const {
    // Only rows below the header that fit whole count; e.g. height 100 with a pitch of 18 gives
    // (100 - 18) / 18 = 4.
    const std::int32_t rows = (height_ - Geometry.Pitch()) / Geometry.Pitch();
    return std::max<std::int32_t>(rows, 0);
}

std::int32_t TStringGridPlusWidget::LeftOffset() const { return static_cast<std::int32_t>(hadj_.get_value()); }

void TStringGridPlusWidget::SetTopRow(std::int32_t row) {
    // The last top row keeps the final page full; e.g. 20 rows, header included, with 4 visible
    // gives 16, showing rows 16 to 19. With fewer rows than fit it is 1.
    const std::int32_t last = std::max<std::int32_t>(1, model_.RowCount() - VisibleRowCount());
    row = std::clamp<std::int32_t>(row, 1, last);
    if (row == top_) return;
    top_ = row;
    syncing_ = true;
    vadj_.set_value(top_ - 1);
    syncing_ = false;
    queue_draw();
    scrolled_.emit();
}

void TStringGridPlusWidget::ModelChanged() {
    syncing_ = true;
    // dataRows leaves out the header; visible stays at least 1 so the page size is never zero,
    // even with no data.
    const std::int32_t dataRows = std::max<std::int32_t>(model_.RowCount() - 1, 0);
    const std::int32_t visible = std::max<std::int32_t>(std::min(VisibleRowCount(), dataRows), 1);
    vadj_.set_lower(0);
    // The upper bound is at least one page, so with fewer rows than fit there is nothing to
    // scroll.
    vadj_.set_upper(std::max(dataRows, visible));
    vadj_.set_page_size(visible);
    vadj_.set_page_increment(visible);
    vadj_.set_step_increment(1);
    const std::int32_t last = std::max<std::int32_t>(1, model_.RowCount() - VisibleRowCount());
    // Fewer rows or a taller widget can leave top_ past the new last row; e.g. top_ 16 with 10
    // rows and 4 visible becomes 6.
    top_ = std::clamp<std::int32_t>(top_, 1, last);
    vadj_.set_value(top_ - 1);
    const std::int32_t total = TGridGeometry::TotalWidth(model_);
    hadj_.set_lower(0);
    // The horizontal range is the columns' total pixel width, but never less than the widget's
    // width.
    hadj_.set_upper(std::max(total, std::max(width_, 1)));
    hadj_.set_page_size(std::max(width_, 1));
    hadj_.set_page_increment(std::max(width_ / 2, 1));
    // After a resize or narrower columns the offset is pulled back, so the view's right edge stays
    // within the range.
    if (hadj_.get_value() > hadj_.get_upper() - hadj_.get_page_size())
        hadj_.set_value(std::max(0.0, hadj_.get_upper() - hadj_.get_page_size()));
    vadj_.changed();
    hadj_.changed();
    syncing_ = false;
    queue_draw();
}

void TStringGridPlusWidget::ShowHint(bool on) {
    showHint_ = on;
    if (on && !hint_.empty())
        set_tooltip_text(hint_);
    else
        set_has_tooltip(false);
}

void TStringGridPlusWidget::OnVScroll() {
    if (syncing_) return;
    // GTK keeps a value only within lower..upper: the last page starts a page earlier.
    const std::int32_t row = static_cast<std::int32_t>(vadj_.get_value()) + 1;
    // Value v shows row v + 1 at the top; a value past the last top row is clamped and written
    // back, e.g. 17 with last row 16 is reset to 15.
    const std::int32_t last = std::max<std::int32_t>(1, model_.RowCount() - VisibleRowCount());
    const std::int32_t top = std::clamp<std::int32_t>(row, 1, last);
    if (top != row) {
        syncing_ = true;
        vadj_.set_value(top - 1);
        syncing_ = false;
    }
    if (top == top_) return;
    top_ = top;
    queue_draw();
    scrolled_.emit();
}

void TStringGridPlusWidget::OnHScroll() {
    if (syncing_) return;
    // The pixel offset may not pass the start of the last page; e.g. total 600 with page 400
    // allows at most 200.
    const double end = std::max(0.0, hadj_.get_upper() - hadj_.get_page_size());
    if (hadj_.get_value() > end) {
        syncing_ = true;
        hadj_.set_value(end);
        syncing_ = false;
    }
    queue_draw();
    scrolled_.emit();
}

void TStringGridPlusWidget::on_size_allocate(Gtk::Allocation& a) {
    Gtk::DrawingArea::on_size_allocate(a);
    width_ = a.get_width();
    height_ = a.get_height();
    // Fitted columns and their lines then fill this widget exactly.
    model_.ClientWidth = width_ - kFitSlack;
    ModelChanged();
}

bool TStringGridPlusWidget::on_button_press_event(GdkEventButton* e) {
    // Only single presses are reported; double and triple press events are ignored.
    if (e && e->type == GDK_BUTTON_PRESS)
        mouseDown_.emit(static_cast<std::int32_t>(e->x), static_cast<std::int32_t>(e->y), e->button, e->state);
    return true;
}

bool TStringGridPlusWidget::on_button_release_event(GdkEventButton* e) {
    if (e) mouseUp_.emit(e->button, e->state);
    return true;
}

bool TStringGridPlusWidget::on_scroll_event(GdkEventScroll* e) {
    // One wheel step moves the view by one row.
    if (!e) return false;
    if (e->direction == GDK_SCROLL_DOWN) SetTopRow(top_ + 1);
    if (e->direction == GDK_SCROLL_UP) SetTopRow(top_ - 1);
    return true;
}

void TStringGridPlusWidget::SetColour(const Cairo::RefPtr<Cairo::Context>& cr, const TPaintColour& c) {
    // Values other than None take colours of the current GTK style, so they follow the theme.
    Glib::RefPtr<Gtk::Style> st = get_style();
    switch (c.Sys) {
        case TSysColour::None: SetSourceRgb(cr, c.Rgb); return;
        case TSysColour::ButtonFace: SetSourceColor(cr, st->get_bg(Gtk::STATE_NORMAL)); return;
        case TSysColour::Highlight: SetSourceColor(cr, st->get_light(Gtk::STATE_NORMAL)); return;
        case TSysColour::Shadow: SetSourceColor(cr, st->get_dark(Gtk::STATE_NORMAL)); return;
    }
}

void TStringGridPlusWidget::PaintCell(const Cairo::RefPtr<Cairo::Context>& cr, std::int32_t col, std::int32_t row,
                                      const TGridRect& r, bool fixed) {
    // The model decides colours, text position and lines; a plan with Paint false leaves the cell
    // as the background already painted.
    TCellPaintPlan plan = model_.DrawCell(col, row, r, fixed, *measurer_);
    if (!plan.Paint) return;
    const double w = r.Right - r.Left, h = r.Bottom - r.Top;
    SetColour(cr, plan.Background);
    // The fill covers one more pixel right and below, the grid line between this cell and the
    // next.
    cr->rectangle(r.Left, r.Top, w + 1, h + 1);
    cr->fill();
    if (!plan.Text.empty()) {
        // The text is clipped to the cell without that line pixel, inside save and restore so the
        // clip does not reach the lines drawn next.
        cr->save();
        cr->rectangle(r.Left, r.Top, w, h);
        cr->clip();
        SetColour(cr, plan.TextColour);
        cr->move_to(plan.TextX, plan.TextY);
        measurer_->LayoutFor(plan.Text, plan.Bold)->show_in_cairo_context(cr);
        cr->restore();
    }
    cr->set_line_width(1);
    cr->set_line_cap(Cairo::LINE_CAP_SQUARE);
    for (const TCellPaintPlan::Line& l : plan.Lines) {
        SetColour(cr, l.Colour);
        cr->move_to(l.X1 + 0.5, l.Y1 + 0.5);
        cr->line_to(l.X2 + 0.5, l.Y2 + 0.5);
        cr->stroke();
    }
    if (plan.HasFrame) {
        SetColour(cr, plan.FrameColour);
        cr->rectangle(plan.FrameRect.Left + 0.5, plan.FrameRect.Top + 0.5, plan.FrameRect.Right - plan.FrameRect.Left,
                      plan.FrameRect.Bottom - plan.FrameRect.Top);
        cr->stroke();
    }
}

void TStringGridPlusWidget::Render(const Cairo::RefPtr<Cairo::Context>& cr, const Gdk::Rectangle& area) {
    SetColour(cr, SysColour(TSysColour::ButtonFace));
    cr->paint();
    const std::int32_t cols = std::min(model_.ColCount(), kGridMaxCols);
    const std::int32_t pitch = Geometry.Pitch();
    const std::int32_t xoff = LeftOffset();
    auto paintRow = [&](std::int32_t row, std::int32_t y) {
        std::int32_t x = -xoff;
        for (std::int32_t c = 0; c < cols; ++c) {
            const std::int32_t cw = model_.ColWidths[c];
            // A cell outside the exposed area is skipped, but x still advances so later columns
            // land in place.
            if (cw > 0 && x + cw >= area.get_x() && x <= area.get_x() + area.get_width())
                PaintCell(cr, c, row, {x, y, x + cw, y + Geometry.RowHeight}, row == 0);
            if (cw > 0) x += cw + 1;
        }
    };
    // Screen row i from 1 shows model row top_ + i - 1 at y = i * pitch; e.g. top_ 5 puts model
    // row 5 just below the header. The loop stops after the last model row or past the widget's
    // bottom.
    for (std::int32_t i = 1;; ++i) {
        const std::int32_t row = top_ + i - 1;
        const std::int32_t y = i * pitch;
        if (row >= model_.RowCount() || y > height_) break;
        if (y + pitch >= area.get_y() && y <= area.get_y() + area.get_height()) paintRow(row, y);
    }
    // The header row is painted at y 0 whatever top_ is, and shares xoff, so it scrolls sideways
    // with the data.
    if (model_.RowCount() > 0) paintRow(0, 0);
}

TStringGridPlusPanel::TStringGridPlusPanel(TStringGridPlus& model)
    : Gtk::Table(2, 2), Grid(model), vbar_(Grid.VAdjustment()), hbar_(Grid.HAdjustment()) {
    attach(Grid, 0, 1, 0, 1, Gtk::EXPAND | Gtk::FILL, Gtk::EXPAND | Gtk::FILL);
    attach(vbar_, 1, 2, 0, 1, Gtk::SHRINK, Gtk::EXPAND | Gtk::FILL);
    attach(hbar_, 0, 1, 1, 2, Gtk::EXPAND | Gtk::FILL, Gtk::SHRINK);
    Grid.show();
    Grid.VAdjustment().signal_changed().connect(sigc::mem_fun(*this, &TStringGridPlusPanel::UpdateScrollBars));
    Grid.HAdjustment().signal_changed().connect(sigc::mem_fun(*this, &TStringGridPlusPanel::UpdateScrollBars));
    UpdateScrollBars();
}

void TStringGridPlusPanel::UpdateScrollBars() {
    const TScrollBars s = Grid.Model().ScrollBars;
    // Auto modes show a bar only when the range exceeds one page; e.g. upper 19 with page 4 needs
    // the vertical bar. A mode naming neither direction hides both.
    const bool autoV = s == TScrollBars::ssAutoVertical || s == TScrollBars::ssAutoBoth;
    const bool autoH = s == TScrollBars::ssAutoHorizontal || s == TScrollBars::ssAutoBoth;
    Gtk::Adjustment& v = Grid.VAdjustment();
    Gtk::Adjustment& h = Grid.HAdjustment();
    const bool needV = v.get_upper() - v.get_lower() > v.get_page_size();
    const bool needH = h.get_upper() - h.get_lower() > h.get_page_size();
    const bool showV = s == TScrollBars::ssVertical || s == TScrollBars::ssBoth || (autoV && needV);
    const bool showH = s == TScrollBars::ssHorizontal || s == TScrollBars::ssBoth || (autoH && needH);
    if (showV) vbar_.show(); else vbar_.hide();
    if (showH) hbar_.show(); else hbar_.hide();
}

}  // namespace kes
