// The viewer window over the real core, loading the small result set of tests/data/viewer.
#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtkmm/main.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_files.h"
#include "gui/real_events.h"
#include "gui/viewer_fixture.h"
#include "support/ini_tools.h"
#include "support/windows/ui_layout.h"
#include "viewer/browser_tree_window.h"
#include "viewer/never_called_tree_window.h"
#include "viewer/call_graph_window.h"
#include "viewer/history_value_window.h"
#include "viewer/time_stamp_warning_window.h"
#include "viewer/core/mess_data.h"
#include "viewer/viewer_window.h"

namespace kes {
namespace {

using testfiles::Exists;
using testfiles::GetFile;

using realevents::Pump;

class ViewFormTest : public ViewerSandboxTest {
protected:
    void SetUp() override {
        ViewerSandboxTest::SetUp();
        if (HasFatalFailure()) return;
        v = MakeViewerWindows(false);
        ASSERT_TRUE(v);
        v->MessageHandler = [this](const std::string& t) { messages.push_back(t); };
        v->AskYesNo = [this](const std::string& t) {
            questions.push_back(t);
            return yes;
        };
        v->ChooseSaveFile = [this](bool history) {
            dialogs.push_back(history);
            return chosen;
        };
        v->ResultsFileName = root + "/demo.txt";
        v->show();
        Pump();
    }

    void TearDown() override {
        DeleteViewerWindows();
        ViewerSandboxTest::TearDown();
    }

    void Load() {
        v->ShowData(false, false, 0);
        Pump();
    }

    // A click as the user makes it: down at (x, y), up with Button and State.
    void Click(TStringGridPlusWidget& g, std::int32_t x, std::int32_t y, guint button = 1, guint state = 0) {
        v->MausKlick(g, x, y);
        v->MausLos(g, button, state);
        Pump();
    }
    // Middle of the header cell of column c, and of data row slot i.
    std::int32_t HeaderX(TStringGridPlusWidget& g, std::int32_t c) {
        return TGridGeometry::ColumnLeft(g.Model(), c) + g.Model().ColWidths[c] / 2;
    }
    std::int32_t RowY(TStringGridPlusWidget& g, std::int32_t slot) { return slot * g.Geometry.Pitch() + 10; }
    std::int32_t DetRowOf(const std::string& method) {
        const TStringGridPlus& d = v->Core.Grids.StringGridDet;
        for (std::int32_t r = 1; r <= v->Core.T.MethodCount; ++r)
            if (d.Cell(3, r) == method) return r;
        return -1;
    }

    // Extra more routines in every run (run 0 lines belong to each), more than the details
    // table shows at once, with names of the lengths real programs have.
    void ManyRoutines(int extra) {
        std::string txt = GetFile(root + "/demo.txt");
        std::string lines;
        for (int k = 0; k < extra; ++k)
            lines += "0;Shapes;TSquareShape;FINALIZATION" + std::to_string(10 + k) + ";1.00;" + std::to_string(k + 1) +
                     ";10;10;10;" + std::to_string(10 * (k + 1)) + ";10;10;10;10;1.00;" + std::to_string(100 + k) +
                     ";0;0;\r\n";
        txt.insert(txt.find("0;Beta"), lines);
        std::ofstream(root + "/demo.txt", std::ios::binary) << txt;
    }
    // The wheel turned over the grid.
    void Wheel(TStringGridPlusWidget& g, GdkScrollDirection d, int steps) {
        for (int i = 0; i < steps; ++i) realevents::Wheel(g.get_window()->gobj(), d, 50, 50);
    }
    // What the rows of the view show: the method cells from the top row on.
    std::vector<std::string> ShownMethods(TStringGridPlusWidget& g) {
        std::vector<std::string> m;
        for (std::int32_t r = g.TopRow(); r < g.TopRow() + g.VisibleRowCount(); ++r) m.push_back(g.Model().Cell(3, r));
        return m;
    }

    TViewForm* v = nullptr;
    std::vector<std::string> messages, questions;
    std::vector<bool> dialogs;
    std::string chosen;
    bool yes = true;
};

TEST_F(ViewFormTest, CreationHidesTheTextPagesAndDisablesTheMinMaxBoxes) {
    EXPECT_EQ(v->get_title(), "Kestrinor - Viewer");
    for (int p : {1, 3, 5}) EXPECT_FALSE(v->PageControl1->get_nth_page(p)->get_visible()) << p;
    for (int p : {0, 2, 4, 6, 7, 8, 9}) EXPECT_TRUE(v->PageControl1->get_nth_page(p)->get_visible()) << p;
    EXPECT_FALSE(v->MinMaxBox->get_sensitive());
    EXPECT_FALSE(v->MinMaxChildBox->get_sensitive());
    EXPECT_FALSE(v->HintBox->get_active());
    EXPECT_EQ(v->Core.SortId, 2);
    EXPECT_EQ(v->Core.Grids.StringGridDet.Cell(3, 0), "Method");
    EXPECT_EQ(v->SearchUnit->get_text(), "-Type unit to search");
    // Tag 99 keeps Ctrl+click from the history popup on the chart pages and start points.
    for (int p = 0; p < 10; ++p) EXPECT_EQ(v->GridOfPage(p)->Tag, (p == 2 || p == 4 || p >= 6) ? 99 : 0) << p;

    v->DetBut->set_active(true);
    v->DetBut->clicked();  // toggles back: the handler follows the box's state
    v->DetBut->set_active(true);
    Pump();
    for (int p : {1, 3, 5}) EXPECT_TRUE(v->PageControl1->get_nth_page(p)->get_visible()) << p;
}

TEST_F(ViewFormTest, LoadFillsTheGridsAndControlsAndTheButtonsStepRuns) {
    Load();
    const TStringGridPlus& det = v->Core.Grids.StringGridDet;
    ASSERT_GT(v->Core.T.MethodCount, 0);
    EXPECT_GT(DetRowOf("GetValue"), 0);
    EXPECT_EQ(v->RTLabel->get_text(), v->Core.Controls.RTLabel);
    EXPECT_FALSE(v->RTLabel->get_text().empty());
    EXPECT_EQ(v->RunEdit->get_text(), "1");
    EXPECT_FALSE(v->PrevBut->get_sensitive());
    EXPECT_TRUE(v->NextBut->get_sensitive());
    EXPECT_TRUE(v->MinMaxBox->get_sensitive());  // run 1 carries minimum and maximum times
    // The widget shows what the model holds, columns fitted to its width.
    TStringGridPlusWidget* g = v->GridOfPage(0);
    EXPECT_EQ(det.ClientWidth, g->ClientWidth() - kFitSlack);
    EXPECT_GT(g->VisibleRowCount(), 3);
    // The fitted columns fill the widget: no horizontal scrolling.
    EXPECT_EQ(TGridGeometry::TotalWidth(det), g->ClientWidth());
    EXPECT_EQ(g->HAdjustment().get_upper(), g->HAdjustment().get_page_size());

    for (int i = 0; i < 5 && v->NextBut->get_sensitive(); ++i) {
        v->NextBut->clicked();
        Pump();
        EXPECT_EQ(v->RunEdit->get_text(), v->Core.Controls.RunEdit);
        EXPECT_TRUE(v->PrevBut->get_sensitive());
    }
    EXPECT_FALSE(v->NextBut->get_sensitive());
    EXPECT_EQ(v->Core.CurrentRun, v->Core.LastRun);
    EXPECT_EQ(v->RunEdit->get_text(), std::to_string(v->Core.LastRun));

    v->RunEdit->set_text("1");
    v->RunEdit->activate();
    Pump();
    EXPECT_EQ(v->Core.CurrentRun, 1);
    EXPECT_FALSE(v->PrevBut->get_sensitive());
}

TEST_F(ViewFormTest, ALoadShowsTheTablesFromTheTop) {
    ManyRoutines(17);
    Load();
    TStringGridPlusWidget& det = *v->GridOfPage(0);
    TStringGridPlusWidget& start = *v->GridOfPage(9);
    struct Case {
        const char* what;
        std::function<void()> load;
    } cases[] = {{"next run", [&] { v->NextBut->clicked(); }},
                 {"previous run", [&] { v->PrevBut->clicked(); }},
                 {"run number", [&] { v->RunEdit->set_text("2"); v->RunEdit->activate(); }},
                 {"Start viewer", [&] { Load(); }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        det.SetTopRow(det.Model().RowCount());
        start.SetTopRow(start.Model().RowCount());
        Pump();
        ASSERT_GT(det.TopRow(), 1);
        c.load();
        Pump();
        EXPECT_EQ(det.TopRow(), 1);
        EXPECT_EQ(start.TopRow(), 1);
    }
}

TEST_F(ViewFormTest, HeaderClicksSortTheDetailsAndASecondClickReverses) {
    Load();
    TStringGridPlusWidget& g = *v->GridOfPage(0);
    Click(g, HeaderX(g, 4), 10);
    EXPECT_EQ(v->Core.SortId, 5);
    EXPECT_FALSE(v->Core.ReverseOrder);
    Click(g, HeaderX(g, 4), 10);
    EXPECT_EQ(v->Core.SortId, 5);
    EXPECT_TRUE(v->Core.ReverseOrder);
    // Near a border and on column 0 nothing sorts.
    Click(g, TGridGeometry::ColumnLeft(g.Model(), 3) + 2, 10);
    Click(g, 3, 10);
    EXPECT_EQ(v->Core.SortId, 5);
    EXPECT_TRUE(v->Core.ReverseOrder);
    // A header click on another grid does nothing either.
    TStringGridPlusWidget& rt = *v->GridOfPage(2);
    Click(rt, HeaderX(rt, 4), 10);
    EXPECT_EQ(v->Core.SortId, 5);
}

TEST_F(ViewFormTest, BrowserOpensAtTheFirstPressWhateverTheTableIsSortedBy) {
    Load();
    TStringGridPlusWidget& g = *v->GridOfPage(0);
    Click(g, HeaderX(g, 4), 10);  // RT-Sum
    ASSERT_NE(v->Core.SortId, 2);
    v->TreeBut->clicked();
    Pump();
    EXPECT_TRUE(BTForm->get_visible());
    EXPECT_TRUE(BrowserShown);
    EXPECT_FALSE(BTForm->VisibleLines().empty());
    EXPECT_EQ(v->Core.SortId, 2);
    EXPECT_EQ(v->Core.Grids.StringGridDet.MarkedRow, -1);
    EXPECT_EQ(ReadAppSetting("BROWLEFT", "none"), "none");  // nothing was hidden
    // Pressed again while shown and sorted by unit: it stays.
    v->TreeBut->clicked();
    Pump();
    EXPECT_TRUE(BTForm->get_visible());
}

TEST_F(ViewFormTest, WindowsOpenAtTheirPlacesAboveTheViewer) {
    int x = 0, y = 0;
    realevents::RootOrigin(*v, x, y);
    EXPECT_EQ(x, 335);
    EXPECT_EQ(y, 339);
    Load();
    struct Case {
        Gtk::Button* button;
        Gtk::Window* window;
        int left, top;
    } cases[] = {{v->TreeBut, BTForm, 347, 291}, {v->NotCalledBut, BTFormN, 256, 235}};
    for (int round = 0; round < 2; ++round)  // also when it was open already, behind the viewer
        for (const Case& c : cases) {
            SCOPED_TRACE(c.window->get_title());
            v->get_window()->raise();
            c.button->clicked();
            realevents::RootOrigin(*c.window, x, y);
            EXPECT_EQ(x, c.left);
            EXPECT_EQ(y, c.top);
            EXPECT_TRUE(realevents::StackedAbove(*c.window, *v));
        }
}

TEST_F(ViewFormTest, TextsFitAtTheDesignedSize) {
    Load();
    v->DetBut->set_active(true);
    // The longest summaries in time and in cycles: the panel shows each whole, on two lines
    // where one is too short.
    for (const char* status : {"  CPU: 2095 MHz / Total RT: 123.456 min ",
                               "  CPU: 2095 MHz / Total RT: 9,912,345,708,049 CPU-cycles "}) {
        SCOPED_TRACE(status);
        v->StatusChanged(status);
        realevents::Settle();
        int w = 0, h = 0;
        v->get_size(w, h);
        EXPECT_EQ(w, 795);
        EXPECT_EQ(h, 483);
        EXPECT_FALSE(v->RTLabel->get_layout()->is_ellipsized());
        std::string shown = v->RTLabel->get_text();
        std::replace(shown.begin(), shown.end(), '\n', ' ');
        EXPECT_EQ(shown, status);
        int tw = 0, th = 0;
        v->RTLabel->get_layout()->get_pixel_size(tw, th);
        EXPECT_LE(th, v->RTLabel->get_allocation().get_height());
    }
    // Each tab shows its whole caption (the tabs scroll when they are more than the width).
    for (int p = 0; p < 10; ++p) {
        Gtk::Widget* tab = v->PageControl1->get_tab_label(*v->PageControl1->get_nth_page(p));
        auto* l = dynamic_cast<Gtk::Label*>(tab);
        ASSERT_NE(l, nullptr);
        if (!l->get_child_visible() || !l->get_mapped()) continue;
        int tw = 0, th = 0;
        l->get_layout()->get_pixel_size(tw, th);
        EXPECT_GE(l->get_allocation().get_width(), tw) << l->get_text();
        EXPECT_LE(l->get_allocation().get_x() + l->get_allocation().get_width(),
                  v->PageControl1->get_allocation().get_x() + v->PageControl1->get_allocation().get_width())
            << l->get_text();
    }
}

TEST_F(ViewFormTest, RowClicksOpenTheCallGraphOrSayThereIsNoCallGraphData) {
    TStringGridPlusWidget& g = *v->GridOfPage(0);
    Click(g, 50, RowY(g, 1));  // nothing loaded: nothing at all
    EXPECT_EQ(v->LastCallGraphRecord, 0);
    Load();
    ASSERT_TRUE(v->Core.T.CallGraphPresent);
    Click(g, 50, RowY(g, 1));
    const std::int32_t rec = RecordOfRow(v->Core.T, g.Model(), 1);
    ASSERT_GT(rec, 0);
    EXPECT_EQ(v->LastCallGraphRecord, rec);
    EXPECT_EQ(v->MouseDownX, 0);
    EXPECT_EQ(v->MouseDownY, 0);
    EXPECT_TRUE(messages.empty());

    v->Core.T.CallGraphPresent = false;
    v->LastCallGraphRecord = 0;
    Click(g, 50, RowY(g, 1));
    EXPECT_TRUE(messages.empty());  // hints off: silent
    v->HintBox->set_active(true);
    Pump();
    Click(g, 50, RowY(g, 1));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "No data for CallGraph generated,\rEnable CallGraph data generation\rand run application again !");
    EXPECT_EQ(v->LastCallGraphRecord, 0);
    // Ctrl+click without a history comparison does nothing, not even the call graph.
    v->Core.T.CallGraphPresent = true;
    Click(g, 50, RowY(g, 1), 1, GDK_CONTROL_MASK);
    EXPECT_EQ(v->LastCallGraphRecord, 0);
    EXPECT_FALSE(HistForm->get_visible());
    // Ctrl+Shift is not Ctrl alone: the call graph opens.
    Click(g, 50, RowY(g, 1), 1, GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    EXPECT_EQ(v->LastCallGraphRecord, rec);
}

TEST_F(ViewFormTest, CtrlClickShowsTheHistoryAveragesAfterAComparison) {
    Load();
    chosen = root + "/hist";
    v->HistBut->clicked();
    Pump();
    ASSERT_TRUE(Exists(root + "/hist.hst"));
    v->HistoryFileName = root + "/hist.hst";
    v->CompareWithHistory = true;
    Load();
    ASSERT_TRUE(v->Core.HistoryCompared);
    TStringGridPlusWidget& g = *v->GridOfPage(0);
    Click(g, 50, RowY(g, 1), 1, GDK_CONTROL_MASK);
    EXPECT_TRUE(HistForm->get_visible());
    EXPECT_NE(v->LastHistoryTexts.A, "???");
    EXPECT_NE(v->LastHistoryTexts.A, "---");
    // Both values are shown whole, also when they need more than the columns they stand over.
    for (const char* a : {"", "0.194 ms", "123.456 ms"}) {
        if (*a) HistForm->ShowHistoryValues(a, a);
        realevents::Settle();
        for (Gtk::Label* l : {HistForm->Panel1Text, HistForm->Panel6Text}) {
            int tw = 0, th = 0;
            l->get_layout()->get_pixel_size(tw, th);
            EXPECT_GE(l->get_allocation().get_width(), tw) << l->get_text();
            EXPECT_GE(l->get_allocation().get_x(), 0) << l->get_text();
        }
    }
    // The legends of the comparison fit beside the others on the Details page.
    const Gtk::Allocation page = v->PageControl1->get_nth_page(0)->get_allocation();
    for (const char* id : {"ProzLab", "FastLab", "SlowLab"}) {
        Gtk::Label* l = nullptr;
        v->Builder()->get_widget(id, l);
        ASSERT_NE(l, nullptr);
        ASSERT_TRUE(l->get_visible()) << id;
        int tw = 0, th = 0;
        l->get_layout()->get_pixel_size(tw, th);
        EXPECT_GE(l->get_allocation().get_width(), tw) << id;
        EXPECT_LE(l->get_allocation().get_x() + l->get_allocation().get_width(), page.get_x() + page.get_width()) << id;
    }
    // Not on a chart page's grid.
    HistForm->hide();
    TStringGridPlusWidget& ob = *v->GridOfPage(7);
    Click(ob, 50, RowY(ob, 1), 1, GDK_CONTROL_MASK);
    EXPECT_FALSE(HistForm->get_visible());
    // A right click on a row hides the popup.
    Click(g, 50, RowY(g, 1), 1, GDK_CONTROL_MASK);
    EXPECT_TRUE(HistForm->get_visible());
    Click(g, 50, RowY(g, 1), 3);
    EXPECT_FALSE(HistForm->get_visible());
}

TEST_F(ViewFormTest, SearchEditsFindMarkAndRefineTheirPrefix) {
    Load();
    TStringGridPlus& det = v->Core.Grids.StringGridDet;
    v->SearchClicked(2);
    EXPECT_EQ(v->SearchMethod->get_text(), "");
    v->SearchMethod->set_text("s");
    v->SearchKeyReleased(2, GDK_s, 0);
    EXPECT_EQ(det.MarkedRow, DetRowOf("SetValue"));
    v->SearchMethod->set_text("get");
    v->SearchKeyReleased(2, GDK_t, 0);
    const std::int32_t first = det.MarkedRow;
    EXPECT_EQ(UpperAscii(det.Cell(3, first)).rfind("GET", 0), 0u);
    // F3 continues after the hit; at the last hit it keeps the mark.
    v->SearchKeyReleased(2, GDK_F3, 0);
    const std::int32_t second = det.MarkedRow;
    EXPECT_GE(second, first);
    v->SearchKeyReleased(2, GDK_F3, 0);
    v->SearchKeyReleased(2, GDK_F3, 0);
    EXPECT_GT(det.MarkedRow, 0);
    v->SearchMethod->set_text("zz");
    v->SearchKeyReleased(2, GDK_z, 0);
    EXPECT_EQ(det.MarkedRow, -1);
    // The unit edit searches column 1, case-blind.
    v->SearchClicked(0);
    v->SearchUnit->set_text("be");
    v->SearchKeyReleased(0, GDK_e, 0);
    ASSERT_GT(det.MarkedRow, 0);
    EXPECT_EQ(det.Cell(1, det.MarkedRow), "Beta");
    // Paging keys are consumed and leave the mark alone.
    const std::int32_t mark = det.MarkedRow;
    v->SearchKeyReleased(0, GDK_Page_Down, GDK_CONTROL_MASK);
    v->SearchKeyReleased(0, GDK_Page_Up, GDK_CONTROL_MASK);
    EXPECT_EQ(det.MarkedRow, mark);
    EXPECT_EQ(v->GridOfPage(0)->TopRow(), 1);
}

// Keys as the user presses them: the notebook around the edits binds Ctrl+PageUp/PageDown too.
TEST_F(ViewFormTest, CtrlPagingKeysInTheSearchEditsMoveTheTableNotThePage) {
    ManyRoutines(17);
    Load();
    TStringGridPlusWidget& g = *v->GridOfPage(0);
    ASSERT_GT(g.Model().RowCount() - g.VisibleRowCount(), 1);
    for (Gtk::Entry* e : {v->SearchUnit, v->SearchObject, v->SearchMethod}) {
        SCOPED_TRACE(e->get_name());
        e->grab_focus();
        realevents::Key(*v, GDK_Page_Down, GDK_CONTROL_MASK);
        EXPECT_EQ(v->PageControl1->get_current_page(), 0);
        EXPECT_EQ(g.TopRow(), g.Model().RowCount() - g.VisibleRowCount());
        realevents::Key(*v, GDK_Page_Up, GDK_CONTROL_MASK);
        EXPECT_EQ(v->PageControl1->get_current_page(), 0);
        EXPECT_EQ(g.TopRow(), 1);
    }
}

// The details table ends at its last routine, however it is moved there.
TEST_F(ViewFormTest, TheDetailsTableScrollsSearchesAndExportsItsRoutinesOnly) {
    ManyRoutines(17);
    Load();
    TStringGridPlusWidget& g = *v->GridOfPage(0);
    const std::int32_t n = v->Core.T.MethodCount;
    ASSERT_GT(n, g.VisibleRowCount() + 5);
    EXPECT_EQ(g.Model().RowCount(), n + 1);
    const std::string last = g.Model().Cell(3, n);
    struct Case {
        const char* what;
        std::function<void()> move;
    } cases[] = {
        {"wheel", [&] { Wheel(g, GDK_SCROLL_DOWN, n + 10); }},
        {"Ctrl+PageDown", [&] {
             v->SearchMethod->grab_focus();
             realevents::Key(*v, GDK_Page_Down, GDK_CONTROL_MASK);
         }},
        {"PageDown", [&] {
             v->SearchMethod->grab_focus();
             for (int i = 0; i < 10; ++i) realevents::Key(*v, GDK_Page_Down);
         }},
        {"search for the last routine", [&] {
             v->SearchMethod->grab_focus();
             v->SearchMethod->set_text(last);
             realevents::Key(*v, GDK_End);
         }},
        {"scroll bar to its end", [&] {
             g.VAdjustment().set_value(g.VAdjustment().get_upper());
             Pump();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g.SetTopRow(1);
        Pump();
        c.move();
        const std::vector<std::string> shown = ShownMethods(g);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), last);
        for (const std::string& m : shown) EXPECT_FALSE(m.empty());
        EXPECT_EQ(g.VAdjustment().get_value() + g.VAdjustment().get_page_size(), g.VAdjustment().get_upper());
    }
    // The export: the header, then one line per routine.
    chosen = root + "/det.csv";
    v->PageControl1->set_current_page(0);
    Pump();
    v->Button1->clicked();
    std::istringstream csv(GetFile(root + "/det.csv"));
    std::vector<std::string> lines;
    for (std::string l; std::getline(csv, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(n + 1));
    EXPECT_EQ(lines[0].rfind("Run;Unit;Class;Method;", 0), 0u);
    EXPECT_NE(lines.back().find(last), std::string::npos);
}

// Whatever the view showed before, a new order is shown from its first row.
TEST_F(ViewFormTest, ASortShowsTheFirstRowOfTheNewOrder) {
    ManyRoutines(17);
    Load();
    TStringGridPlusWidget& g = *v->GridOfPage(0);
    struct Case {
        const char* what;
        std::int32_t column;  // header clicked, 0: the Browser button
        std::int32_t sortId;
    } cases[] = {{"RT-Sum", 9, 10}, {"RT-Sum again, reversed", 9, 10}, {"Calls", 5, 6}, {"Method", 3, 4},
                 {"Browser", 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Wheel(g, GDK_SCROLL_DOWN, 12);
        ASSERT_GT(g.TopRow(), 1);
        if (c.column > 0)
            realevents::Click(g, HeaderX(g, c.column), 10);
        else
            v->TreeBut->clicked();
        Pump();
        EXPECT_EQ(v->Core.SortId, c.sortId);
        EXPECT_EQ(g.TopRow(), 1);
        EXPECT_EQ(g.VAdjustment().get_value(), 0);
    }
}

// Keys from the X server as a keyboard sends them (xdotool, through XTEST), as fast as a
// script types them: the modifier comes with each key event, not from a later look.
TEST_F(ViewFormTest, CtrlPagingKeysFromTheKeyboardMoveTheTableToItsEnds) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is missing";
    ManyRoutines(40);  // a page down is not the end
    Load();
    TStringGridPlusWidget& g = *v->GridOfPage(0);
    realevents::ShowAndWait(*v);
    v->get_window()->focus(GDK_CURRENT_TIME);
    ASSERT_TRUE(realevents::WaitFor([&] { return v->property_has_toplevel_focus().get_value(); }));
    const std::int32_t last = g.Model().RowCount() - g.VisibleRowCount();
    ASSERT_GT(last, 1 + g.VisibleRowCount());
    struct Case {
        const char* keys;
        std::int32_t from, to;
    } cases[] = {{"ctrl+Next", 1, last}, {"ctrl+Prior", last, 1}, {"Next", 1, 1 + g.VisibleRowCount()}};
    for (Gtk::Entry* e : {v->SearchUnit, v->SearchMethod}) {
        e->grab_focus();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.keys);
            g.SetTopRow(c.from);
            Pump();
            const std::string cmd = std::string("xdotool key ") + c.keys;
            ASSERT_EQ(std::system(cmd.c_str()), 0);
            // Wait for the key's release to arrive, then for the table to settle.
            EXPECT_TRUE(realevents::WaitFor([&] { return g.TopRow() == c.to; })) << g.TopRow();
            EXPECT_EQ(v->PageControl1->get_current_page(), 0);
        }
    }
}

TEST_F(ViewFormTest, ExportWritesTheActivePagesGridWithItsExtension) {
    Load();
    chosen = "";
    v->Button1->clicked();  // cancelled
    EXPECT_EQ(dialogs, std::vector<bool>{false});
    chosen = root + "/out";
    v->PageControl1->set_current_page(2);  // "Max RT-G", counted with the hidden pages
    Pump();
    v->Button1->clicked();
    ASSERT_TRUE(Exists(root + "/out.csv"));
    const std::string csv = GetFile(root + "/out.csv");
    TStringGridPlus& tt = v->Core.Grids.StringGridTTRT;
    const std::string row1 = csv.substr(csv.find('\n') + 1);
    EXPECT_EQ(csv.substr(0, csv.find('\n')), "No;Unit;Class;Method;RT-Sum;%");
    EXPECT_EQ(row1.substr(0, tt.Cell(0, 1).size()), tt.Cell(0, 1));
    EXPECT_NE(csv.find(tt.Cell(3, 1)), std::string::npos);
    // An existing file: No keeps it, Yes replaces it.
    std::ofstream(root + "/out.csv") << "keep";
    yes = false;
    v->Button1->clicked();
    EXPECT_EQ(GetFile(root + "/out.csv"), "keep");
    EXPECT_EQ(questions.back(), "File exists already, overwrite?");
    yes = true;
    chosen = root + "/out.CSV";
    std::ofstream(root + "/out.CSV") << "keep";
    v->Button1->clicked();
    EXPECT_NE(GetFile(root + "/out.CSV"), "keep");
}

TEST_F(ViewFormTest, HistoryHoldsTheRecordsInTheirOwnOrderWhateverTheTableShows) {
    Load();
    TStringGridPlusWidget& g = *v->GridOfPage(0);
    Click(g, HeaderX(g, 4), 10);  // details by runtime
    chosen = root + "/a.hst.old";
    v->HistBut->clicked();
    ASSERT_TRUE(Exists(root + "/a.hst.old.hst"));
    const std::string h = GetFile(root + "/a.hst.old.hst");
    std::string expected;
    for (std::int32_t i = 1; i <= v->Core.T.MethodCount; ++i) {
        const TMessDaten& r = v->Core.T.Rec(i);
        expected += r.Unit() + "," + r.Class() + "," + r.Method() + "," + std::to_string(r.RunCalls) + "," +
                    std::to_string(r.RunRTSum) + "," + std::to_string(r.RunRTSumChild) + "\r\n";
    }
    EXPECT_EQ(h, expected);
}

// Clicks from the X server (xdotool, through XTEST) on "Save as History" and "Exp": before the
// first load and after a refused one "Save as History" is off, neither opens a dialog (there
// is no table to export) and a good history file keeps its bytes. The click on "Exp" reaching
// the button shows that the click before it has been handled.
TEST_F(ViewFormTest, SaveAsHistoryIsOffWithoutALoadedRun) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is missing";
    const std::string hst = root + "/good.hst";
    const std::string kept = "Old,C,M,1,2,3\r\n";
    std::ofstream(hst, std::ios::binary) << kept;
    const std::string goodRun = GetFile(root + "/demo.txt");
    v->ChooseSaveFile = [&](bool history) {
        dialogs.push_back(history);
        return history ? hst : std::string();  // the export is cancelled
    };
    realevents::ShowAndWait(*v);
    auto xclick = [&](Gtk::Widget& w) {
        int x = 0, y = 0, ox = 0, oy = 0;
        const Gtk::Allocation a = w.get_allocation();
        ASSERT_TRUE(w.translate_coordinates(*v, a.get_width() / 2, a.get_height() / 2, x, y));
        v->get_window()->get_origin(ox, oy);
        const std::string cmd =
            "xdotool mousemove --sync " + std::to_string(ox + x) + " " + std::to_string(oy + y) + " click 1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    };
    struct Case {
        const char* what;
        bool load;
        bool refused;  // run 1 holds a line with a negative RT-Sum
    } cases[] = {{"before the first load", false, false}, {"refused run", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(root + "/demo.txt", std::ios::binary)
            << (c.refused ? "1;U;C;Bad;10.00;1;1;1;1;-5;1;1;1;1;10.00;9;0;0;\r\n" : "") << goodRun;
        if (c.load) Load();
        ASSERT_EQ(v->Core.LoadResult < 0, c.refused) << v->RTLabel->get_text();
        dialogs.clear();
        EXPECT_FALSE(v->HistBut->get_sensitive());
        int expClicks = 0;
        sigc::connection exp = v->Button1->signal_clicked().connect([&] { ++expClicks; });
        xclick(*v->HistBut);
        xclick(*v->Button1);
        ASSERT_TRUE(realevents::WaitFor([&] { return expClicks > 0; }));
        exp.disconnect();
        v->HistBut->clicked();  // the handler itself refuses as well
        Pump();
        EXPECT_TRUE(dialogs.empty());
        EXPECT_TRUE(questions.empty());
        EXPECT_EQ(GetFile(hst), kept);
    }
    // A good load turns it on; the same click then saves over the file once it is confirmed.
    std::ofstream(root + "/demo.txt", std::ios::binary) << goodRun;
    Load();
    ASSERT_GE(v->Core.LoadResult, 0);
    EXPECT_TRUE(v->HistBut->get_sensitive());
    dialogs.clear();
    xclick(*v->HistBut);
    ASSERT_TRUE(realevents::WaitFor([&] { return !dialogs.empty(); }));
    EXPECT_EQ(dialogs, std::vector<bool>{true});
    EXPECT_EQ(questions, std::vector<std::string>{"File exists already, overwrite?"});
    EXPECT_NE(GetFile(hst), kept);
    EXPECT_EQ(GetFile(hst).rfind("Alpha,TAlpha,GetValue,", 0), 0u) << GetFile(hst);
}

TEST_F(ViewFormTest, MinMaxBoxesShowTheirColumnsExceptOnTheStartPoints) {
    Load();
    TStringGridPlus& det = v->Core.Grids.StringGridDet;
    EXPECT_EQ(det.ColWidths[6], 0);
    v->MinMaxBox->set_active(true);
    Pump();
    EXPECT_GT(det.ColWidths[6], 0);
    EXPECT_GT(det.ColWidths[8], 0);
    EXPECT_EQ(det.ColWidths[10], 0);
    v->MinMaxChildBox->set_active(true);
    Pump();
    EXPECT_GT(det.ColWidths[10], 0);
    EXPECT_GT(v->Core.Grids.StringGridRT.ColWidths[12], 0);
    for (int c : {6, 8, 10, 12}) EXPECT_FALSE(v->Core.Grids.StringGridStart.ColVisible[c]) << c;
    v->MinMaxBox->set_active(false);
    Pump();
    EXPECT_EQ(det.ColWidths[6], 0);
}

// With every column shown the details table is wider than the window: the names stay whole
// and the table scrolls sideways to its last column.
TEST_F(ViewFormTest, AllColumnsShownKeepTheNamesWholeAndScrollSideways) {
    ManyRoutines(17);
    Load();
    v->MinMaxBox->set_active(true);
    v->MinMaxChildBox->set_active(true);
    Pump();
    TStringGridPlusWidget& g = *v->GridOfPage(0);
    TStringGridPlus& det = g.Model();
    for (std::int32_t r = 0; r < det.RowCount(); ++r)
        for (std::int32_t c = 1; c <= 3; ++c)
            EXPECT_EQ(det.DrawCell(c, r, {0, 0, det.ColWidths[c], 20}, r == 0, g.Measurer()).Text, det.Cell(c, r))
                << c << "," << r;
    Gtk::Adjustment& h = g.HAdjustment();
    ASSERT_GT(h.get_upper(), h.get_page_size());
    // GTK keeps a value up to the upper bound: the view ends at the last column all the same.
    h.set_value(h.get_upper());
    Pump();
    EXPECT_EQ(TGridGeometry::TotalWidth(det) - g.LeftOffset(), g.ClientWidth());
    EXPECT_EQ(h.get_value() + h.get_page_size(), h.get_upper());
}

TEST_F(ViewFormTest, ClosingStoresTheGeometryAndHidingReleasesTheTexts) {
    Load();
    ASSERT_GT(v->Core.T.MethodCount, 0);
    GdkEvent* ev = gdk_event_new(GDK_DELETE);
    ev->any.window = static_cast<GdkWindow*>(g_object_ref(v->get_window()->gobj()));
    gtk_main_do_event(ev);
    gdk_event_free(ev);
    Pump();
    EXPECT_FALSE(v->get_visible());
    for (const char* key : {"VIEWLEFT", "VIEWTOP", "VIEWWIDTH", "VIEWHEIGHT"})
        EXPECT_NE(ReadAppSetting(key, "none"), "none") << key;
    EXPECT_GE(ReadAppSettingInt("VIEWWIDTH", 0), 557);
    EXPECT_TRUE(v->Core.T.Rec(1).Method().empty());
}

TEST_F(ViewFormTest, ShrinkingBelowTheMinimumIsUndone) {
    v->resize(300, 200);
    realevents::Settle();
    int w = 0, h = 0;
    v->get_size(w, h);
    EXPECT_GE(w, 557);
    EXPECT_GE(h, 370);
}

TEST_F(ViewFormTest, Screenshot) {
    Load();
    v->move(0, 0);
    realevents::Settle();
    for (int page : {0, 2}) {
        v->PageControl1->set_current_page(page);
        realevents::Settle();
        // KES_W1_SHOT=/tmp/shot takes a picture of each page for a look by eye.
        if (const char* shot = std::getenv("KES_W1_SHOT")) {
            std::string cmd = std::string("import -window root ") + shot + std::to_string(page) + ".png";
            EXPECT_EQ(std::system(cmd.c_str()), 0);
        }
    }
}

TEST_F(ViewFormTest, TreeButtonsFillTheTreesAndAPageChangeFitsItsGrid) {
    Load();
    ASSERT_TRUE(v->NotCalledBut->get_sensitive());  // demo.nev lists two routines
    v->TreeBut->clicked();
    Pump();
    EXPECT_TRUE(BTForm->get_visible());
    EXPECT_FALSE(BTForm->VisibleLines().empty());
    EXPECT_EQ(v->RTLabel->get_text(), v->Core.SummaryText);
    v->NotCalledBut->clicked();
    Pump();
    EXPECT_TRUE(BTFormN->get_visible());
    EXPECT_FALSE(BTFormN->VisibleLines().empty());
    // The browser's selection marks the details row.
    BrowserSelectCallback("BETA", "", "");
    ASSERT_GT(v->Core.Grids.StringGridDet.MarkedRow, 0);
    EXPECT_EQ(v->Core.Grids.StringGridDet.Cell(1, v->Core.Grids.StringGridDet.MarkedRow), "Beta");

    TStringGridPlus& obj = v->Core.Grids.StringGridObj;
    obj.ColWidths = {};
    v->PageControl1->set_current_page(7);
    Pump();
    EXPECT_GT(obj.ColWidths[1], 0);
    // Hiding the window hides the trees it opened.
    v->hide();
    Pump();
    EXPECT_FALSE(BTForm->get_visible());
    EXPECT_FALSE(BTFormN->get_visible());
}

}  // namespace
}  // namespace kes
