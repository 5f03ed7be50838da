/*
 * Measures and lays out grid text with two Pango layouts from the widget's context, one plain and
 * one bold, in the same font. Each call sets the text on the chosen layout, so a returned layout
 * holds only the latest text.
 */
#include "support/widgets/pango_measurer.h"

#include <glib.h>

namespace kes {

TPangoMeasurer::TPangoMeasurer(Gtk::Widget& widget, const char* font) {
    Pango::FontDescription fd(font);
    plain_ = widget.create_pango_layout("");
    plain_->set_font_description(fd);
    fd.set_weight(Pango::WEIGHT_BOLD);
    bold_ = widget.create_pango_layout("");
    bold_->set_font_description(fd);
}

Glib::RefPtr<Pango::Layout> TPangoMeasurer::LayoutFor(std::string_view text, bool bold) {
    Glib::RefPtr<Pango::Layout> l = bold ? bold_ : plain_;
    // Cell texts come from result files: never hand Pango bytes that are not UTF-8.
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        l->set_text(Glib::ustring(std::string(text)));
    } else {
        gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
        l->set_text(fixed);
        g_free(fixed);
    }
    return l;
}

std::int32_t TPangoMeasurer::TextWidth(std::string_view text, bool bold) {
    if (text.empty()) return 0;
    int w = 0, h = 0;
    LayoutFor(text, bold)->get_pixel_size(w, h);
    return w;
}

std::int32_t TPangoMeasurer::LineHeight() {
    int w = 0, h = 0;
    // The sample has a capital and a descender, so the height spans a full line of the font.
    LayoutFor("Xg", false)->get_pixel_size(w, h);
    return h;
}

}  // namespace kes
