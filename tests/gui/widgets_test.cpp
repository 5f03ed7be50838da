// The grid and chart widgets: what they put on the screen for their models, and the events
// they pass on.
#include <gtest/gtest.h>

#include <cairomm/surface.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "gui/real_events.h"
#include "support/widgets/paint_box_g.h"
#include "support/widgets/pango_measurer.h"
#include "support/widgets/string_grid_plus.h"

namespace kes {
namespace {

void Pump() {
    for (int i = 0; i < 5; ++i) {
        while (Gtk::Main::events_pending()) Gtk::Main::iteration(false);
        gdk_window_process_all_updates();
        gdk_flush();
    }
}

// A new window reaches the screen some time after show(): wait until it is viewable and
// the server has answered its first paint.
void WaitShown(Gtk::Widget& w) {
    realevents::WaitFor([&] { return w.get_window() && w.get_window()->is_viewable(); });
    Pump();
}

// The colour of one pixel of what the widget paints (into an image, so that other windows on
// the same screen cannot cover it).
std::uint32_t PixelAt(TCairoWidget& w, int x, int y) {
    const Gtk::Allocation a = w.get_allocation();
    Cairo::RefPtr<Cairo::ImageSurface> img =
        Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, a.get_width(), a.get_height());
    w.RenderInto(Cairo::Context::create(img));
    img->flush();
    const unsigned char* row = img->get_data() + y * img->get_stride();
    return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFFu;
}

std::string Hex(std::uint32_t c) {
    char b[16];
    std::snprintf(b, sizeof b, "%06X", c);
    return b;
}

class GridWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        model.SetColCount(4);
        model.SetRowCount(40);
        for (std::int32_t r = 1; r < 40; ++r) model.SetCell(1, r, "x");
        grid = std::make_unique<TStringGridPlusWidget>(model);
        grid->set_size_request(300, 6 * 21);
        win.add(*grid);
        win.move(0, 0);
        win.show_all();
        WaitShown(*grid);
        // Fixed widths: the painter is under test here, not the fitting.
        model.ColWidths = {};
        model.ColWidths[0] = 30;
        model.ColWidths[1] = 60;
        model.ColWidths[2] = 60;
        model.ColWidths[3] = 60;
        for (std::int32_t r = 1; r < 40; ++r) model.SetCell(1, r, "");
        grid->ModelChanged();
        Pump();
    }
    // Inside cell (c, slot) away from its text and lines.
    std::uint32_t Cell(std::int32_t c, std::int32_t slot, int dx = 0, int dy = 0) {
        return PixelAt(*grid, TGridGeometry::ColumnLeft(model, c) + model.ColWidths[c] / 2 + dx,
                       slot * 21 + 10 + dy);
    }
    TStringGridPlus model{4, 40};
    std::unique_ptr<TStringGridPlusWidget> grid;
    Gtk::Window win;
};

TEST_F(GridWidgetTest, PaintsBackgroundsMarkedRowFramesAndGridLines) {
    model.SetCellStyle(2, 4, sgSlower);
    model.SetCellStyle(3, 4, sgNone);
    model.SetMarkedRow(3);
    Pump();
    EXPECT_EQ(Hex(Cell(1, 1)), "FFFFFF");
    EXPECT_EQ(Hex(Cell(1, 2)), "F7F7F7");  // even data row
    EXPECT_EQ(Hex(Cell(0, 2)), "FFFBF0");  // column 0 keeps its cream
    EXPECT_EQ(Hex(Cell(1, 3)), "A6CAF0");  // marked row
    EXPECT_EQ(Hex(Cell(0, 3)), "FFFBF0");
    // The grid line right of column 0, and the red frame inside the line of the slower cell.
    EXPECT_EQ(Hex(PixelAt(*grid, model.ColWidths[0], 1 * 21 + 10)), "C0C0C0");
    const int left = TGridGeometry::ColumnLeft(model, 2);
    EXPECT_EQ(Hex(PixelAt(*grid, left, 4 * 21 + 10)), "C0C0C0");
    EXPECT_EQ(Hex(PixelAt(*grid, left + 1, 4 * 21 + 10)), "FF0000");
    EXPECT_EQ(Hex(Cell(2, 4)), "F7F7F7");
    // A cell styled sgNone is left as the widget's background was.
    const Gdk::Color face = grid->get_style()->get_bg(Gtk::STATE_NORMAL);
    const std::uint32_t faceRgb = (std::uint32_t(face.get_red() >> 8) << 16) |
                                  (std::uint32_t(face.get_green() >> 8) << 8) | (face.get_blue() >> 8);
    EXPECT_EQ(Hex(Cell(3, 4)), Hex(faceRgb));
    // Moving the mark repaints both rows.
    model.SetMarkedRow(5);
    Pump();
    EXPECT_EQ(Hex(Cell(1, 3)), "FFFFFF");
    EXPECT_EQ(Hex(Cell(1, 5)), "A6CAF0");
}

TEST_F(GridWidgetTest, HiddenColumnsTakeNoRoomAndScrollingShowsLaterRows) {
    model.ColWidths[2] = 0;
    grid->ModelChanged();
    Pump();
    EXPECT_EQ(TGridGeometry::ColumnLeft(model, 3), 30 + 1 + 60 + 1);
    EXPECT_EQ(TGridGeometry::TotalWidth(model), 30 + 60 + 60 + 3);

    EXPECT_EQ(grid->VisibleRowCount(), 5);
    grid->SetTopRow(1000);
    EXPECT_EQ(grid->TopRow(), 40 - 5);
    grid->SetTopRow(-3);
    EXPECT_EQ(grid->TopRow(), 1);
    // Scrolled to row 2, the marked row 3 stands in the second slot.
    model.SetMarkedRow(3);
    grid->SetTopRow(2);
    Pump();
    EXPECT_EQ(Hex(Cell(1, 2)), "A6CAF0");
    EXPECT_EQ(Hex(Cell(1, 1)), "F7F7F7");  // row 2
}

TEST_F(GridWidgetTest, PassesClicksWheelAndScrollingOn) {
    std::int32_t downX = -1, downY = -1;
    guint downButton = 0, upButton = 0, upState = 0;
    int scrolled = 0;
    grid->signal_mouse_down().connect([&](std::int32_t x, std::int32_t y, guint b, guint) {
        downX = x;
        downY = y;
        downButton = b;
    });
    grid->signal_mouse_up().connect([&](guint b, guint s) {
        upButton = b;
        upState = s;
    });
    grid->signal_scrolled().connect([&] { ++scrolled; });

    GdkEvent* e = gdk_event_new(GDK_BUTTON_PRESS);
    e->button.window = static_cast<GdkWindow*>(g_object_ref(grid->get_window()->gobj()));
    e->button.x = 44;
    e->button.y = 57;
    e->button.button = 1;
    gtk_widget_event(GTK_WIDGET(grid->gobj()), e);
    e->type = GDK_BUTTON_RELEASE;
    e->button.button = 3;
    e->button.state = GDK_CONTROL_MASK;
    gtk_widget_event(GTK_WIDGET(grid->gobj()), e);
    gdk_event_free(e);
    EXPECT_EQ(downX, 44);
    EXPECT_EQ(downY, 57);
    EXPECT_EQ(downButton, 1u);
    EXPECT_EQ(upButton, 3u);
    EXPECT_EQ(upState, guint(GDK_CONTROL_MASK));

    GdkEvent* s = gdk_event_new(GDK_SCROLL);
    s->scroll.window = static_cast<GdkWindow*>(g_object_ref(grid->get_window()->gobj()));
    s->scroll.direction = GDK_SCROLL_DOWN;
    gtk_widget_event(GTK_WIDGET(grid->gobj()), s);
    gtk_widget_event(GTK_WIDGET(grid->gobj()), s);
    EXPECT_EQ(grid->TopRow(), 3);
    s->scroll.direction = GDK_SCROLL_UP;
    gtk_widget_event(GTK_WIDGET(grid->gobj()), s);
    gdk_event_free(s);
    EXPECT_EQ(grid->TopRow(), 2);
    EXPECT_EQ(scrolled, 3);
    // The scroll bar's adjustment follows the view and moves it.
    EXPECT_EQ(grid->VAdjustment().get_value(), 1);
    grid->VAdjustment().set_value(9);
    EXPECT_EQ(grid->TopRow(), 10);
    EXPECT_EQ(scrolled, 4);
}

TEST(PangoMeasurerTest, MeasuresPlainAndBoldAndSurvivesBadText) {
    Gtk::Window w;
    TPangoMeasurer m(w);
    EXPECT_EQ(m.TextWidth("", false), 0);
    EXPECT_GT(m.TextWidth("WWWW", false), m.TextWidth("iiii", false));
    EXPECT_GE(m.TextWidth("Method", true), m.TextWidth("Method", false));
    EXPECT_GT(m.TextWidth("0.750 \xC2\xB5s", false), m.TextWidth("0.750 ", false));
    EXPECT_GT(m.TextWidth("ab\xFF\xFE", false), 0);  // not UTF-8: measured as repaired
    EXPECT_GT(m.LineHeight(), 8);
    EXPECT_LT(m.LineHeight(), 20);  // fits the 20-pixel rows

    // The model fits its widths with it: a hidden column gets 0, the shown ones their texts.
    TStringGridPlus g(4, 3);
    g.SetCell(1, 0, "Unit");
    g.SetCell(1, 1, "AVeryLongUnitNameIndeed");
    g.SetCell(3, 1, "1.000 \xC2\xB5s");
    g.HideColumn(2);
    g.ClientWidth = 400;
    g.FitColumnWidths(m);
    EXPECT_EQ(g.ColWidths[2], 0);
    EXPECT_GE(g.ColWidths[1], m.TextWidth("AVeryLongUnitNameIndeed", false) + 4);
    EXPECT_EQ(g.ColWidths[0] + g.ColWidths[1] + g.ColWidths[3] + 2, 400 + 6);
}

TEST(PaintBoxGWidgetTest, DrawsTheBarsOfItsModelAndClearsThem) {
    TPaintBoxG model;
    TPaintBoxGWidget chart(model);
    chart.set_size_request(201, 245);
    Gtk::Window w;
    w.add(chart);
    w.move(0, 0);
    w.show_all();
    WaitShown(chart);
    EXPECT_EQ(model.Width, 201);
    EXPECT_EQ(model.Height, 245);
    model.Values[1] = 50;
    model.Values[2] = 100;
    model.ShowValues();
    Pump();
    EXPECT_EQ(model.BarRects[1].Right, 99);
    EXPECT_EQ(Hex(PixelAt(chart, 50, 12)), "800000");   // bar 1, maroon
    EXPECT_EQ(Hex(PixelAt(chart, 150, 12)), "FFFFFF");  // right of it
    EXPECT_EQ(Hex(PixelAt(chart, 190, 32)), "FF0000");  // bar 2 to the right edge
    EXPECT_EQ(Hex(PixelAt(chart, 0, 100)), "000000");   // left edge
    EXPECT_EQ(Hex(PixelAt(chart, 150, 20)), "C0C0C0");  // line under row 1
    model.ClearValues();
    chart.queue_draw();
    Pump();
    EXPECT_EQ(Hex(PixelAt(chart, 50, 12)), "FFFFFF");
    EXPECT_EQ(Hex(PixelAt(chart, 150, 20)), "FFFFFF");
    EXPECT_EQ(Hex(PixelAt(chart, 0, 100)), "000000");
}

}  // namespace
}  // namespace kes
