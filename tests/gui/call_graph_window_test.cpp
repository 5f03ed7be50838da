/*
 * Drives the call graph window and the critical path window beside it with a hand-built table of
 * forty records. It checks which caller and callee boxes show, their styles and labels, moving
 * through records by clicks and by the Back and Next history, the summary for callers beyond the
 * box slots, where labels sit on screen, and when the path window opens, follows or hides. Each
 * test gets both windows fresh from GraphFormsTest. Tests that measure places or pixels call
 * Settle first, so the X server has already sized and placed the windows.
 */
#include <gtest/gtest.h>
#include <gdkmm/pixbuf.h>
#include <gtkmm/main.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gui/graph_windows_fixture.h"
#include "support/windows/ui_layout.h"
#include "viewer/call_graph_window.h"
#include "viewer/critical_path_window.h"
#include "viewer/core/time_format.h"

namespace kes {
namespace {

// Runs every pending toolkit event without blocking, so the shows, sizes and redraws queued by the
// calls under test have happened before the next check.
void PumpEvents() {
    while (Gtk::Main::events_pending()) Gtk::Main::iteration(false);
}

// A left (or other) button released over a widget, as the toolkit delivers it.
void Release(Gtk::Widget& w, guint button) {
    // The event takes its own reference on the widget's window because freeing the event drops
    // one. The toolkit then handles it as if the server had sent it, at (5, 5) inside the widget.
    // The widget must already have a window, since get_window() is dereferenced.
    GdkEvent* ev = gdk_event_new(GDK_BUTTON_RELEASE);
    ev->button.window = static_cast<GdkWindow*>(g_object_ref(w.get_window()->gobj()));
    ev->button.button = button;
    ev->button.x = 5;
    ev->button.y = 5;
    gtk_widget_event(w.gobj(), ev);
    gdk_event_free(ev);
}

// Column 2 is UnitN. Column 3 is TFormN, or '---' for every third record (3, 6, ...). Column 4 is
// ProcedureN, with a long suffix on record 5 for the shortening check. Columns 5..15 hold c*i, so
// column 15 of record 1 reads '15'. CpuMHz is set for FormatTime.
std::unique_ptr<TMessTables> Table() {
    auto t = std::make_unique<TMessTables>();
    const std::int32_t n = 40;
    t->Reserve(n);
    t->MethodCount = n;
    t->CpuMHz = 1000;
    for (std::int32_t i = 1; i <= n; ++i) {
        TMessDaten& r = t->Rec(i);
        r.ColumnText(2) = "Unit" + std::to_string(i);
        r.ColumnText(3) = i % 3 ? "TForm" + std::to_string(i) : "---";
        r.ColumnText(4) = "Procedure" + std::to_string(i) + (i == 5 ? "WithAVeryLongName" : "");
        for (std::int32_t c = 5; c <= 15; ++c) r.ColumnText(c) = std::to_string(c * i);
    }
    // Fills the caller or callee list of record r and its count. Entry k gets 10+k calls and a
    // time of 12345*(k+1), so callers 2 and 3 of record 1 read 10 calls with 12345 and 11 calls
    // with 24690.
    auto peers = [&](std::int32_t r, bool callers, std::vector<std::int32_t> procs) {
        TMessDaten& rec = t->Rec(r);
        TCallDataA& list = callers ? rec.CallersList : rec.CalleesList;
        (callers ? rec.CallerCount : rec.CalleeCount) = static_cast<std::int32_t>(procs.size());
        for (std::size_t k = 0; k < procs.size(); ++k)
            list.Peers[k] = {procs[k], static_cast<std::int64_t>(10 + k), static_cast<std::int64_t>(12345 * (k + 1))};
    };
    // 1: two callers, three callees (one without a record, one filtered); 2 calls 3 calls 4.
    peers(1, true, {2, 3});
    // PeerUnknown and PeerFilteredOut are peers with no record to show, and the test expects their
    // boxes to refuse clicks.
    peers(1, false, {2, PeerUnknown, PeerFilteredOut});
    peers(2, false, {3});
    peers(3, false, {4});
    // Record 3 is a caller of 1 and the callee of 2, so its recursion mark can be seen from both
    // records.
    t->Rec(3).IsRecursive = true;
    // 6: sixteen callers, five callees.
    std::vector<std::int32_t> many;
    for (std::int32_t i = 10; i < 26; ++i) many.push_back(i);
    peers(6, true, many);
    // The sixteenth caller entry is overwritten: its count 27 and time 9876543 are what the window
    // shows as the '+ 27 other procedures with ...' summary.
    t->Rec(6).CallersList.Peers[15] = {1, 27, 9876543};
    // Callee 5 carries the long procedure name and lands in the first callee slot; record 26 is
    // still within the forty records.
    peers(6, false, {5, 7, 8, 9, 26});
    return t;
}

class CGFormTest : public GraphFormsTest {
protected:
    // Returns early when the base fixture could not build the windows, so cg is never dereferenced
    // as null. The graph is moved to the top-left corner.
    void SetUp() override {
        GraphFormsTest::SetUp();
        if (HasFatalFailure()) return;
        cg = CGForm;
        cg->move(0, 0);
        t = Table();
    }
    TCGForm* cg = nullptr;
    std::unique_ptr<TMessTables> t;
};

TEST_F(CGFormTest, EmptyUntilARoutineIsShown) {
    EXPECT_EQ(cg->get_title(), "Kestrinor - CallGraph");
    for (std::int32_t k = 0; k < kGraphSlots; ++k) {
        EXPECT_FALSE(cg->CallerBox(k).get_visible());
        EXPECT_FALSE(cg->CalleeBox(k).get_visible());
        EXPECT_FALSE(cg->CallerCallLabel(k).get_visible());
    }
    EXPECT_FALSE(cg->BackBut->is_sensitive());
    EXPECT_FALSE(cg->NextBut->is_sensitive());
    EXPECT_FALSE(cg->OtherCallers->get_visible());
    EXPECT_FALSE(cg->RekuKenn->get_visible());
}

TEST_F(CGFormTest, ShowsARoutineWithItsCallersAndCallees) {
    cg->ShowGraphFor(*t, 1, "Run 1");
    PumpEvents();
    EXPECT_TRUE(cg->get_visible());
    // Cell k of row 1 shows the record's column k+1, and cell 0 shows the run label. So Cell(1,1)
    // is column 2 ('Unit1') and Cell(14,1) is column 15, which is 15*1 = '15'.
    EXPECT_EQ(cg->GridModel.Cell(0, 1), "Run 1");
    EXPECT_EQ(cg->GridModel.Cell(1, 1), "Unit1");
    EXPECT_EQ(cg->GridModel.Cell(14, 1), "15");
    // The two callers take slots 1 and 2 while slot 0 stays hidden. Record 3 (11 calls, 24690) is
    // expected in the slow-caller style, and record 2 (10 calls, 12345) in the plain caller style.
    EXPECT_FALSE(cg->CallerBox(0).get_visible());
    ASSERT_TRUE(cg->CallerBox(1).get_visible());
    EXPECT_TRUE(cg->CallerBox(2).get_visible());
    EXPECT_EQ(cg->CallerBox(1).Model.Stil(), stCaller);
    EXPECT_EQ(cg->CallerBox(2).Model.Stil(), stSlowCaller);
    EXPECT_EQ(cg->CallerBox(1).Model.FullTexts[0], "Unit2");
    EXPECT_EQ(cg->CallerBox(1).MethodIndex(), 2);
    EXPECT_EQ(cg->CallerCallLabel(1).get_text(), "10");
    EXPECT_EQ(cg->CallerTimeLabel(2).get_text(), FormatTime(*t, 24690));
    EXPECT_TRUE(cg->CallerBox(2).Model.Recursive);
    // Callees: three in slots 0..2; the peer without a record and the filtered one refuse clicks.
    EXPECT_EQ(cg->CalleeBox(0).Model.Stil(), stCalled);
    EXPECT_TRUE(cg->CalleeBox(0).is_sensitive());
    EXPECT_FALSE(cg->CalleeBox(1).is_sensitive());
    EXPECT_FALSE(cg->CalleeBox(2).is_sensitive());
    // FullTexts[0] is the unit text, which for the filtered peer reads '-procedure'.
    EXPECT_EQ(cg->CalleeBox(2).Model.FullTexts[0], "-procedure");
    // The critical path stands beside the graph: 1 -> 2 -> 3 -> 4.
    ASSERT_TRUE(CritForm->get_visible());
    // Following the first callee from record 1 gives 1, 2, 3, 4 and stops at 4, which has no
    // callees. So four boxes fill, box 4 stays hidden and no etc label shows.
    EXPECT_EQ(CritForm->LastPath().Filled, 4);
    EXPECT_EQ(CritForm->PathBox(3).Model.FullTexts[2], "Procedure4");
    EXPECT_FALSE(CritForm->PathBox(4).get_visible());
    EXPECT_FALSE(CritForm->etcLab->get_visible());
}

TEST_F(CGFormTest, ClicksOnBoxesAndTheButtons) {
    cg->ShowGraphFor(*t, 1, "Run 1");
    PumpEvents();
    // A release of button 3 changes nothing. Only a left release moves the graph to the box's
    // record, here caller 2, and starts the history.
    Release(cg->CallerBox(1), 3);  // only the left button selects
    EXPECT_EQ(cg->CurrentRecord(), 1);
    Release(cg->CallerBox(1), 1);
    EXPECT_EQ(cg->CurrentRecord(), 2);
    EXPECT_EQ(cg->GridModel.Cell(1, 1), "Unit2");
    EXPECT_TRUE(cg->BackBut->is_sensitive());
    PumpEvents();
    // The pump lets the new graph's boxes get their windows first. Callee slot 0 of record 2 is
    // record 3, which is marked recursive.
    Release(cg->CalleeBox(0), 1);
    EXPECT_EQ(cg->CurrentRecord(), 3);
    EXPECT_TRUE(cg->RekuKenn->get_visible());

    // After the clicks the history is 1, 2, 3. Two Back steps reach 1 and disable Back; two Next
    // steps return to 3 and disable Next.
    cg->BackBut->clicked();
    EXPECT_EQ(cg->CurrentRecord(), 2);
    EXPECT_TRUE(cg->NextBut->is_sensitive());
    cg->BackBut->clicked();
    EXPECT_EQ(cg->CurrentRecord(), 1);
    EXPECT_FALSE(cg->BackBut->is_sensitive());
    cg->NextBut->clicked();
    cg->NextBut->clicked();
    EXPECT_EQ(cg->CurrentRecord(), 3);
    EXPECT_FALSE(cg->NextBut->is_sensitive());

    // A load empties the history but keeps the graph.
    cg->ResetHistory();
    EXPECT_FALSE(cg->BackBut->is_sensitive());
    EXPECT_EQ(cg->GridModel.Cell(1, 1), "Unit3");
}

TEST_F(CGFormTest, SixteenCallersAndTheSummary) {
    cg->ShowGraphFor(*t, 6, "Run 2");
    PumpEvents();
    // Every caller slot shows a box and the last caller entry becomes the summary line; with only
    // five callees, no callee summary shows.
    for (std::int32_t k = 0; k < kGraphSlots; ++k) EXPECT_TRUE(cg->CallerBox(k).get_visible()) << k;
    EXPECT_TRUE(cg->OtherCallers->get_visible());
    EXPECT_EQ(cg->OtherCallers->get_text(), "+ 27 other procedures with " + FormatTime(*t, 9876543));
    EXPECT_FALSE(cg->OthersCalled->get_visible());
    // Five callees: the centre and two on each side; the rest hidden.
    for (std::int32_t k = 0; k < kGraphSlots; ++k) EXPECT_EQ(cg->CalleeBox(k).get_visible(), k < 5) << k;
    // The long name is shortened to the box.
    EXPECT_NE(cg->CalleeBox(0).Model.ShortTexts[2], cg->CalleeBox(0).Model.FullTexts[2]);
    EXPECT_EQ(cg->CalleeBox(0).Model.ShortTexts[2].substr(cg->CalleeBox(0).Model.ShortTexts[2].size() - 2), "..");
    // Setting KES_GUI_SCREENSHOT saves an image of the whole screen to that path with
    // ImageMagick's import; a failing command fails the test.
    if (const char* shot = std::getenv("KES_GUI_SCREENSHOT")) {
        Settle();
        std::string cmd = std::string("import -window root '") + shot + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
}

// True when the rectangles share at least one pixel. Touching edges, where a.x + a.width == b.x,
// do not count.
bool Overlap(const Gtk::Allocation& a, const Gtk::Allocation& b) {
    return a.get_x() < b.get_x() + b.get_width() && b.get_x() < a.get_x() + a.get_width() &&
           a.get_y() < b.get_y() + b.get_height() && b.get_y() < a.get_y() + a.get_height();
}

// What the screen shows: the labels on the lines readable, the summaries clear of their neighbours.
TEST_F(CGFormTest, LabelsStandClearOfLinesAndButtons) {
    // Record 6 gets sixteen callees: fifteen small ones to records 10..24, and a last entry with
    // very large counts and times. Its last caller entry gets the same large values, so both
    // summaries carry long texts.
    TMessDaten& r = t->Rec(6);
    r.CalleeCount = 16;
    for (std::size_t k = 0; k < 15; ++k) r.CalleesList.Peers[k] = {static_cast<std::int32_t>(10 + k), 1, 1234};
    r.CalleesList.Peers[15] = {1, 123456789, 98765432109876};
    r.CallersList.Peers[15] = {1, 987654321, 98765432109876};
    cg->ShowGraphFor(*t, 6, "Run 2");
    Settle();
    ASSERT_TRUE(cg->OthersCalled->get_visible());
    EXPECT_FALSE(Overlap(cg->OthersCalled->get_allocation(), cg->NextBut->get_allocation()));
    EXPECT_FALSE(Overlap(cg->OthersCalled->get_allocation(), cg->BackBut->get_allocation()));
    for (std::int32_t k = 0; k < kGraphSlots; ++k) {
        EXPECT_FALSE(Overlap(cg->OtherCallers->get_allocation(), cg->CallerBox(k).get_allocation())) << k;
        EXPECT_FALSE(Overlap(cg->OthersCalled->get_allocation(), cg->CalleeBox(k).get_allocation())) << k;
    }
    // Each summary must start at non-negative coordinates and end within its parent panel's
    // height. Its laid-out text width must not exceed the label's allocated width, so no text is
    // clipped.
    const Gtk::Allocation panel = cg->OthersCalled->get_parent()->get_allocation();
    for (Gtk::Label* l : {cg->OtherCallers, cg->OthersCalled}) {
        const Gtk::Allocation a = l->get_allocation();
        EXPECT_GE(a.get_x(), 0);
        EXPECT_GE(a.get_y(), 0);
        EXPECT_LE(a.get_y() + a.get_height(), panel.get_height());
        int tw = 0, th = 0;
        l->get_layout()->get_pixel_size(tw, th);
        EXPECT_LE(tw, a.get_width());  // all of the text is in the label
    }
    // Callee lines are navy, their labels green: no navy pixel may show in a label's text.
    Glib::RefPtr<Gdk::Window> win = cg->OthersCalled->get_parent()->get_window();
    for (std::int32_t k = 0; k < kGraphSlots; ++k)
        for (Gtk::Label* l : {&cg->CalleeCallLabel(k), &cg->CalleeTimeLabel(k)}) {
            int tw = 0, th = 0;
            l->get_layout()->get_pixel_size(tw, th);
            const Gtk::Allocation a = l->get_allocation();
            // The text is centred in the label, so the read starts at half the spare width. For
            // example, a label 80 wide with text 30 wide is read from a.x + 25, over 30 pixels.
            const int x = a.get_x() + (a.get_width() - tw) / 2;
            // Copies that rectangle of pixels from the panel's window on the server.
            Glib::RefPtr<Gdk::Pixbuf> pb = Gdk::Pixbuf::create(Glib::RefPtr<Gdk::Drawable>(win), x, a.get_y(), tw, th);
            ASSERT_TRUE(pb);
            int navy = 0;
            const guint8* px = pb->get_pixels();
            for (int yy = 0; yy < pb->get_height(); ++yy)
                for (int xx = 0; xx < pb->get_width(); ++xx) {
                    const guint8* p = px + yy * pb->get_rowstride() + xx * pb->get_n_channels();
                    // A pixel counts as navy when red and green are below 40 and blue is above 90.
                    // Any such pixel inside the text means a line shows through the label.
                    if (p[0] < 40 && p[1] < 40 && p[2] > 90) ++navy;
                }
            EXPECT_EQ(navy, 0) << "slot " << k << " " << l->get_text();
        }
}

TEST_F(CGFormTest, ProcedureRowOpensThePathAndClosingHidesIt) {
    // Record 4 has no callees, so showing it opens no path window.
    cg->ShowGraphFor(*t, 4, "Run 1");  // a routine without callees: no path
    PumpEvents();
    EXPECT_FALSE(CritForm->get_visible());
    cg->CallGraphAnzeigen(2);
    EXPECT_FALSE(CritForm->get_visible());  // a box click changes the graph only
    // MausLos with 3 leaves the path hidden. With 1 it opens the path from the current record 2,
    // so the path's first record is 2.
    cg->MausLos(3);
    EXPECT_FALSE(CritForm->get_visible());
    cg->MausLos(1);
    EXPECT_TRUE(CritForm->get_visible());
    EXPECT_EQ(CritForm->LastPath().Records[0], 2);
    // A path box shows its routine in the graph; the path stays.
    PumpEvents();
    // Releasing button 2 on path box 1, which holds record 3, moves the graph to record 3 without
    // refilling the path, which still starts at 2.
    Release(CritForm->PathBox(1), 2);
    EXPECT_EQ(cg->CurrentRecord(), 3);
    EXPECT_EQ(CritForm->LastPath().Records[0], 2);
    // Closing the graph hides it and the path; the window lives on.
    GdkEvent* ev = gdk_event_new(GDK_DELETE);
    // A delete event as a window manager sends it, dispatched through the main loop's handler. The
    // window is hidden, not destroyed, and keeps its current record.
    ev->any.window = static_cast<GdkWindow*>(g_object_ref(cg->get_window()->gobj()));
    gtk_main_do_event(ev);
    gdk_event_free(ev);
    PumpEvents();
    EXPECT_FALSE(cg->get_visible());
    EXPECT_FALSE(CritForm->get_visible());
    EXPECT_EQ(cg->CurrentRecord(), 3);
}

// Where the windows really stand on the screen once shown, not where they were asked to be.
void RootOrigin(Gtk::Window& w, int& x, int& y) {
    // Waits until the window is viewable on the server, then reads the root origin of its frame.
    // Both values stay -1 when there is no window.
    realevents::WaitFor([&] { return w.get_window() && w.get_window()->is_viewable(); });
    x = y = -1;
    if (w.get_window()) w.get_window()->get_root_origin(x, y);
}

TEST_F(GraphFormsTest, TheFirstGraphOpensAtItsPlaceWithThePathBesideIt) {
    std::unique_ptr<TMessTables> t = Table();
    CGForm->ShowGraphFor(*t, 2, "Run 1");  // 2 calls 3 calls 4: a path of three
    int gx = 0, gy = 0, px = 0, py = 0;
    RootOrigin(*CGForm, gx, gy);
    RootOrigin(*CritForm, px, py);
    // The graph is expected at (335, 0). The path is expected at the place CriticalPathFrom
    // computes from the graph's right edge minus 6, its top plus 2, and the path window's initial
    // height and width.
    EXPECT_EQ(gx, 335);
    EXPECT_EQ(gy, 0);
    int gw = 0, gh = 0, pw = 0, ph = 0;
    CGForm->get_size(gw, gh);
    CritForm->get_size(pw, ph);
    const TCriticalPath p = CriticalPathFrom(*t, 2, gx + gw - 6, gy + 2, CritForm->InitialHeight, pw);
    EXPECT_EQ(px, p.Left);
    EXPECT_EQ(py, p.Top);
    EXPECT_LE(px + pw, 1280);  // on the screen of the tests, beside the graph's right part
    EXPECT_GT(px, gx + gw / 2);
}

TEST_F(CGFormTest, RestRowOpensNoPath) {
    // With '_Rest' as the unit text of record 2, showing record 2 makes the grid insensitive, and
    // a left release on it opens no path.
    t->Rec(2).ColumnText(2) = "_Rest";
    cg->ShowGraphFor(*t, 4, "Run 1");
    cg->CallGraphAnzeigen(2);
    EXPECT_FALSE(cg->StringGridPlus1->is_sensitive());
    cg->MausLos(1);
    EXPECT_FALSE(CritForm->get_visible());
}

}  // namespace
}  // namespace kes
