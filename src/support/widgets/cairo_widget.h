#pragma once
// A drawing area that paints itself with Cairo: subclasses draw the whole widget in Render,
// called from the expose event with the exposed area already clipped.
#include <cairomm/context.h>
#include <gtkmm/drawingarea.h>

namespace kes {

class TCairoWidget : public Gtk::DrawingArea {
public:
    TCairoWidget();
    // Paints the whole widget, at its allocated size, into Cr (an image for checks or prints).
    void RenderInto(const Cairo::RefPtr<Cairo::Context>& cr);

protected:
    virtual void Render(const Cairo::RefPtr<Cairo::Context>& cr, const Gdk::Rectangle& area) = 0;
    bool on_expose_event(GdkEventExpose* event) override;
};

// A colour of the widget's theme or a fixed one, as Cairo wants it.
void SetSourceRgb(const Cairo::RefPtr<Cairo::Context>& cr, std::uint32_t rgb);
void SetSourceColor(const Cairo::RefPtr<Cairo::Context>& cr, const Gdk::Color& c);

}  // namespace kes
