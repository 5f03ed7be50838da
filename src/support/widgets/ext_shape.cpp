/*
 * Draws a procedure box from its model's paint plan and measures its text with one reused Pango
 * layout in the box font. The constructor hands the model a measurer and a redraw callback.
 * Setters pass data to the model, then ApplyState copies the model's enabled state and hint onto
 * the widget; a mouse release becomes a signal carrying the button.
 */
#include "support/widgets/ext_shape.h"

#include <glib.h>

#include <cmath>

namespace kes {

TBoxMeasurer::TBoxMeasurer(Gtk::Widget& w) {
    Pango::FontDescription fd;
    fd.set_family(kBoxFontFace);
    // An absolute size is given in Pango units, so the pixel size is scaled by PANGO_SCALE.
    fd.set_absolute_size(kBoxFontPixels * PANGO_SCALE);
    layout_ = w.create_pango_layout("");
    layout_->set_font_description(fd);
}

// The one layout is shared, so each call replaces its text and a returned layout holds only the
// latest text.
Glib::RefPtr<Pango::Layout> TBoxMeasurer::LayoutFor(std::string_view text) {
    // Names come from result files: Pango gets valid UTF-8 only.
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        layout_->set_text(Glib::ustring(text.data(), text.size()));
    } else {
        gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
        layout_->set_text(fixed);
        g_free(fixed);
    }
    return layout_;
}

std::int32_t TBoxMeasurer::TextWidth(std::string_view text, bool /*bold*/) {
    if (text.empty()) return 0;
    int w = 0, h = 0;
    LayoutFor(text)->get_pixel_size(w, h);
    return w;
}

TExtShape::TExtShape(std::int32_t width, std::int32_t height, TShapeStil stil) : Model(width, height, 2, stil) {
    measurer_ = std::make_unique<TBoxMeasurer>(*this);
    Model.SetMeasurer(measurer_.get());
    Model.OnInvalidate = [this] { queue_draw(); };
    add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
    set_size_request(width, height);
    set_has_tooltip(true);
}

TExtShape::~TExtShape() {
    // Members are destroyed after this body, measurer_ before Model, so the model's pointers into
    // this widget are cleared first.
    Model.OnInvalidate = nullptr;
    Model.SetMeasurer(nullptr);
}

void TExtShape::ApplyState() {
    // A box takes clicks only when the model enables it and SetClickable has not refused it; an
    // insensitive widget is also drawn greyed.
    set_sensitive(Model.Enabled && clickable_);
    set_tooltip_text(Model.Hint);
}

void TExtShape::SetData(const std::string& unitText, const std::string& classText, const std::string& methodText,
                        bool recursive) {
    Model.SetData(unitText, classText, methodText, recursive);
    ApplyState();
}

void TExtShape::Clear() {
    Model.Clear();
    ApplyState();
}

void TExtShape::SetClickable(bool on) {
    clickable_ = on;
    ApplyState();
}

void TExtShape::Render(const Cairo::RefPtr<Cairo::Context>& cr, const Gdk::Rectangle& /*area*/) {
    const TBoxPaintPlan plan = Model.Paint();
    const double p = plan.PenWidth;
    // The outline is stroked on the path's centre, so insetting by half the pen keeps the whole
    // line inside the plan's size; e.g. pen 2 on 100 by 40 gives a path from 1,1 of 98 by 38 with
    // corner radius 9.5.
    const double x = p / 2, y = p / 2, w = plan.Width - p, h = plan.Height - p;
    const double r = std::min(w, h) / 4;  // the platform shape's rounding
    cr->begin_new_sub_path();
    cr->arc(x + w - r, y + r, r, -M_PI / 2, 0);
    cr->arc(x + w - r, y + h - r, r, 0, M_PI / 2);
    cr->arc(x + r, y + h - r, r, M_PI / 2, M_PI);
    cr->arc(x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cr->close_path();
    SetSourceRgb(cr, 0xFFFFFF);
    cr->fill_preserve();
    SetSourceRgb(cr, plan.Outline);
    cr->set_line_width(p);
    cr->stroke();
    if (!plan.HasText) return;
    for (const auto& line : plan.Lines) {
        if (line.Text.empty()) continue;
        SetSourceRgb(cr, line.Colour);
        cr->move_to(line.X, line.Y);
        measurer_->LayoutFor(line.Text)->show_in_cairo_context(cr);
    }
}

bool TExtShape::on_button_release_event(GdkEventButton* e) {
    if (!e || !is_sensitive() || !is_visible()) return false;
    mouseUp_.emit(e->button);
    return true;
}

}  // namespace kes
