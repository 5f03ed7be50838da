#pragma once
// The GTK face of the extended string grid: paints the plans of a TStringGridPlus model row by
// row, the header row fixed at the top, and reports mouse, wheel and scrolling to its window.
// The model stays where it is (the viewer core owns it); this widget only shows it.
#include <gtkmm/adjustment.h>
#include <gtkmm/scrollbar.h>
#include <gtkmm/table.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <memory>

#include "support/grid_model.h"
#include "support/widgets/cairo_widget.h"
#include "support/widgets/pango_measurer.h"

namespace kes {

// Where the rows and columns stand, in the grid's own pixels (header row at 0, one pixel of
// grid line after every row and column).
// The width fitting gives the columns the model's client width + 6 and one line fewer than
// the widget draws (each shown column ends in its own line).
inline constexpr std::int32_t kFitSlack = 7;

struct TGridGeometry {
    std::int32_t RowHeight = 20;
    std::int32_t Pitch() const { return RowHeight + 1; }
    // Left edge of column c, unscrolled: column 1 starts at ColWidths[0] + 1; hidden columns
    // take no room.
    static std::int32_t ColumnLeft(const TStringGridPlus& g, std::int32_t c);
    static std::int32_t TotalWidth(const TStringGridPlus& g);
};

class TStringGridPlusWidget : public TCairoWidget {
public:
    explicit TStringGridPlusWidget(TStringGridPlus& model);
    ~TStringGridPlusWidget() override;

    TStringGridPlus& Model() { return model_; }
    TPangoMeasurer& Measurer() { return *measurer_; }
    TGridGeometry Geometry;
    std::int32_t Tag = 0;

    // First data row shown below the header (1 .. RowCount - VisibleRowCount, at least 1).
    std::int32_t TopRow() const { return top_; }
    void SetTopRow(std::int32_t row);
    std::int32_t VisibleRowCount() const;
    std::int32_t LeftOffset() const;
    std::int32_t ClientHeight() const { return height_; }
    std::int32_t ClientWidth() const { return width_; }

    Gtk::Adjustment& VAdjustment() { return vadj_; }
    Gtk::Adjustment& HAdjustment() { return hadj_; }
    // The row count or the widths changed: scroll ranges follow, then a repaint.
    void ModelChanged();

    // Hint text, shown only while hints are on.
    void SetHint(const std::string& text) { hint_ = text; ShowHint(showHint_); }
    void ShowHint(bool on);

    // Mouse down: position in the widget, button, modifier state.
    sigc::signal<void, std::int32_t, std::int32_t, guint, guint>& signal_mouse_down() { return mouseDown_; }
    // Mouse up: button, modifier state.
    sigc::signal<void, guint, guint>& signal_mouse_up() { return mouseUp_; }
    // The top row or the horizontal position changed.
    sigc::signal<void>& signal_scrolled() { return scrolled_; }

protected:
    void Render(const Cairo::RefPtr<Cairo::Context>& cr, const Gdk::Rectangle& area) override;
    void on_size_allocate(Gtk::Allocation& a) override;
    bool on_button_press_event(GdkEventButton* e) override;
    bool on_button_release_event(GdkEventButton* e) override;
    bool on_scroll_event(GdkEventScroll* e) override;

private:
    void PaintCell(const Cairo::RefPtr<Cairo::Context>& cr, std::int32_t col, std::int32_t row, const TGridRect& r,
                   bool fixed);
    void SetColour(const Cairo::RefPtr<Cairo::Context>& cr, const TPaintColour& c);
    void OnVScroll();
    void OnHScroll();

    TStringGridPlus& model_;
    std::unique_ptr<TPangoMeasurer> measurer_;
    Gtk::Adjustment vadj_, hadj_;
    std::int32_t top_ = 1;
    std::int32_t width_ = 0, height_ = 0;
    bool syncing_ = false;
    std::string hint_;
    bool showHint_ = false;
    sigc::signal<void, std::int32_t, std::int32_t, guint, guint> mouseDown_;
    sigc::signal<void, guint, guint> mouseUp_;
    sigc::signal<void> scrolled_;
};

// The grid with its scroll bars, shown as the model's ScrollBars setting asks.
class TStringGridPlusPanel : public Gtk::Table {
public:
    explicit TStringGridPlusPanel(TStringGridPlus& model);
    TStringGridPlusWidget Grid;
    void UpdateScrollBars();

private:
    Gtk::VScrollbar vbar_;
    Gtk::HScrollbar hbar_;
};

}  // namespace kes
