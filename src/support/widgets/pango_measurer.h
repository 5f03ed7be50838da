#pragma once
// Text widths for the grid model, measured with Pango in the grids' font.
#include <gtkmm/widget.h>
#include <pangomm/layout.h>

#include "support/grid_model.h"

namespace kes {

// The font of the result tables.
inline constexpr const char* kGridFont = "Arial 9";

class TPangoMeasurer : public TTextMeasurer {
public:
    // Measures with the Pango context of Widget (its screen's resolution and font map).
    explicit TPangoMeasurer(Gtk::Widget& widget, const char* font = kGridFont);
    std::int32_t TextWidth(std::string_view text, bool bold) override;
    // A layout with the text set, plain or bold, for drawing what was measured.
    Glib::RefPtr<Pango::Layout> LayoutFor(std::string_view text, bool bold);
    std::int32_t LineHeight();

private:
    Glib::RefPtr<Pango::Layout> plain_, bold_;
};

}  // namespace kes
