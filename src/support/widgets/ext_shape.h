#pragma once
// The GTK face of the procedure box: draws a TExtShapeModel (rounded outline, three lines in
// Arial 12 px) and reports mouse releases. Hidden or disabled boxes get no clicks.
#include <gdk/gdk.h>
#include <pangomm/layout.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <memory>
#include <string>

#include "support/grid_model.h"
#include "support/proc_box.h"
#include "support/widgets/cairo_widget.h"

namespace kes {

// Widths in the box font, measured with Pango on the box's screen.
class TBoxMeasurer : public TTextMeasurer {
public:
    explicit TBoxMeasurer(Gtk::Widget& w);
    std::int32_t TextWidth(std::string_view text, bool bold) override;
    Glib::RefPtr<Pango::Layout> LayoutFor(std::string_view text);

private:
    Glib::RefPtr<Pango::Layout> layout_;
};

class TExtShape : public TCairoWidget {
public:
    TExtShape(std::int32_t width, std::int32_t height, TShapeStil stil);
    ~TExtShape() override;

    TExtShapeModel Model;
    std::int32_t& MethodIndex() { return Model.MethodIndex; }
    void SetData(const std::string& unitText, const std::string& classText, const std::string& methodText,
                 bool recursive);
    void Clear();
    void SetStil(TShapeStil value) { Model.SetStil(value); }
    // A box may be refused a click beyond what its texts say (a peer without a record).
    void SetClickable(bool on);

    // Mouse released over the box: the button.
    sigc::signal<void, guint>& signal_mouse_up() { return mouseUp_; }

protected:
    void Render(const Cairo::RefPtr<Cairo::Context>& cr, const Gdk::Rectangle& area) override;
    bool on_button_release_event(GdkEventButton* e) override;

private:
    void ApplyState();
    std::unique_ptr<TBoxMeasurer> measurer_;
    bool clickable_ = true;
    sigc::signal<void, guint> mouseUp_;
};

}  // namespace kes
