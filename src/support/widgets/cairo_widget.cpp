/*
 * Bridges GTK expose events to a Cairo Render hook. on_expose_event clips a fresh context to the
 * exposed rectangle and calls Render; RenderInto calls the same Render on a caller's context with
 * the whole allocation as the area. Two helpers turn a 0xRRGGBB integer or a GDK colour into
 * Cairo's source colour.
 */
#include "support/widgets/cairo_widget.h"

#include <gdkmm/window.h>

#include <iostream>

namespace kes {

TCairoWidget::TCairoWidget() { set_double_buffered(true); }

bool TCairoWidget::on_expose_event(GdkEventExpose* event) {
    Glib::RefPtr<Gdk::Window> win = get_window();
    if (!win || !event) return false;
    // An error while painting is logged and not passed on to GTK; the event still counts as
    // handled.
    try {
        Cairo::RefPtr<Cairo::Context> cr = win->create_cairo_context();
        Gdk::Rectangle area(event->area.x, event->area.y, event->area.width, event->area.height);
        cr->rectangle(area.get_x(), area.get_y(), area.get_width(), area.get_height());
        cr->clip();
        Render(cr, area);
    } catch (const std::exception& ex) {
        std::cerr << "paint: " << ex.what() << "\n";
    }
    return true;
}

void TCairoWidget::RenderInto(const Cairo::RefPtr<Cairo::Context>& cr) {
    const Gtk::Allocation a = get_allocation();
    Render(cr, Gdk::Rectangle(0, 0, a.get_width(), a.get_height()));
}

void SetSourceRgb(const Cairo::RefPtr<Cairo::Context>& cr, std::uint32_t rgb) {
    cr->set_source_rgb(((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

void SetSourceColor(const Cairo::RefPtr<Cairo::Context>& cr, const Gdk::Color& c) {
    cr->set_source_rgb(c.get_red_p(), c.get_green_p(), c.get_blue_p());
}

}  // namespace kes
