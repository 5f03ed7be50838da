// Windows on the screen and popups above their owners, as the X server has them.
#include <gdk/gdkkeysyms.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/graph_windows_fixture.h"
#include "gui/real_events.h"
#include "gui/server_geometry.h"
#include "support/windows/log_window.h"
#include "support/windows/ui_layout.h"
#include "support/windows/window_place.h"
#include "viewer/call_graph_window.h"
#include "viewer/critical_path_window.h"
#include "viewer/time_stamp_warning_window.h"
#include "viewer/viewer_options_window.h"

namespace kes {
namespace {

using realevents::Click;
using realevents::Mapped;
using realevents::WaitFor;
using realevents::Pump;

// Asks the X server, not GTK, for the window's geometry; the check fails without stopping the test
// if the window has no GdkWindow yet or the query fails, and g is then returned unfilled.
server::TGeometry OnServer(Gtk::Window& w) {
    server::TGeometry g;
    EXPECT_TRUE(w.get_window() && server::Geometry(w.get_window()->gobj(), g));
    return g;
}

// Waits until the server has the window at the size it was asked for.
server::TGeometry Settled(Gtk::Window& w, int width, int height) {
    server::TGeometry g;
    // The result of WaitFor is not checked here, so on a timeout g holds the last geometry
    // fetched; callers' own checks then show the mismatch.
    WaitFor([&] { return Mapped(w) && server::Geometry(w.get_window()->gobj(), g) && g.width == width && g.height == height; });
    return g;
}

// Compares against the whole default screen, not one monitor or a work area; `what` labels each
// failure.
void ExpectOnScreen(const server::TGeometry& g, const char* what) {
    Glib::RefPtr<Gdk::Screen> s = Gdk::Screen::get_default();
    EXPECT_GE(g.x, 0) << what;
    EXPECT_GE(g.y, 0) << what;
    EXPECT_LE(g.x + g.width, s->get_width()) << what;
    EXPECT_LE(g.y + g.height, s->get_height()) << what;
}

TEST(FitIntoAreaTest, MovesJustEnough) {
    struct {
        TPlaceArea area;
        int x, y, w, h;
        int wantX, wantY;
        const char* why;
    } cases[] = {
        {{0, 0, 1280, 1024}, 100, 100, 200, 200, 100, 100, "inside stays"},
        {{0, 0, 1280, 1024}, 1119, -45, 146, 622, 1119, 0, "above the top"},
        {{0, 0, 1280, 1024}, -30, 10, 100, 100, 0, 10, "left of the screen"},
        {{0, 0, 1280, 1024}, 1250, 10, 100, 100, 1180, 10, "past the right edge"},
        {{0, 0, 1280, 1024}, 10, 1000, 100, 100, 10, 924, "past the bottom"},
        {{0, 0, 1280, 1024}, 50, 60, 2000, 2000, 0, 0, "larger than the area: top left inside"},
        {{0, 24, 1280, 1000}, 10, 0, 100, 100, 10, 24, "below a panel at the top"},
        {{1280, 0, 1024, 768}, 1200, 700, 300, 200, 1280, 568, "second monitor"},
    };
    // Worked case "second monitor": the area spans x 1280..2304 and y 0..768; x 1200 lies left of
    // it, so it becomes 1280; y 700 plus h 200 is 900, past 768, so y becomes 768 - 200 = 568.
    for (const auto& c : cases) {
        int x = c.x, y = c.y;
        // FitIntoArea moves x and y in place, so the test works on copies of the case's values.
        FitIntoArea(c.area, c.w, c.h, x, y);
        EXPECT_EQ(x, c.wantX) << c.why;
        EXPECT_EQ(y, c.wantY) << c.why;
    }
}

// Factorial calls itself first: its path fills every box and goes on.
std::unique_ptr<TMessTables> Recursive() {
    // Rows are indexed from 1, so Reserve(2) gives Rec(1) for Main and Rec(2) for Factorial. Each
    // row gets the same single callee, routine 2. Factorial then lists two callers: Main and
    // itself.
    auto t = std::make_unique<TMessTables>();
    t->Reserve(2);
    t->MethodCount = 2;
    t->CpuMHz = 1000;
    const char* names[] = {"Main", "Factorial"};
    for (std::int32_t i = 1; i <= 2; ++i) {
        TMessDaten& r = t->Rec(i);
        r.ColumnText(2) = "demo";
        r.ColumnText(3) = "---";
        r.ColumnText(4) = names[i - 1];
        r.CalleeCount = 1;
        r.CalleesList.Peers[0] = {2, 5, 100};
    }
    t->Rec(2).IsRecursive = true;
    t->Rec(2).CallerCount = 2;
    t->Rec(2).CallersList.Peers[0] = {1, 1, 100};
    t->Rec(2).CallersList.Peers[1] = {2, 4, 80};
    return t;
}

// The graph opens at the top of the screen; the path of a recursive routine beside it would
// start above the screen, and is moved down just onto it, above the graph.
TEST_F(GraphFormsTest, CriticalPathOfARecursiveRoutineStaysOnTheScreen) {
    std::unique_ptr<TMessTables> t = Recursive();
    CGForm->ShowGraphFor(*t, 2, "Run 1");
    ASSERT_TRUE(WaitFor([] { return Mapped(*CGForm); }));
    // Hidden first, so that the Mapped wait below sees the window the click opens and not one
    // already on screen.
    CritForm->hide();
    Pump();
    // A left click on the procedure row opens the path.
    Click(*CGForm->StringGridPlus1, 20, 10, 1);
    ASSERT_TRUE(WaitFor([] { return Mapped(*CritForm); }));
    const server::TGeometry graph = OnServer(*CGForm);
    int pw = 0, ph = 0;
    CritForm->get_size(pw, ph);
    // Works out the layout the path window gets when anchored 6 pixels inside the graph's right
    // edge and 2 below its top. The assertion below makes sure the layout alone would put it above
    // the screen, so the move onto the screen is really tested.
    const TCriticalPath asked = CriticalPathFrom(*t, 2, graph.x + graph.width - 6, graph.y + 2, CritForm->InitialHeight, pw);
    ASSERT_LT(asked.Top, 0);  // what the layout alone gives
    // Waits for the width the form reports and the client height the layout asked for, so the
    // geometry read is the settled one.
    const server::TGeometry path = Settled(*CritForm, pw, asked.ClientHeight);
    ExpectOnScreen(path, "critical path");
    // Moved down just to the top edge, and not moved sideways.
    EXPECT_EQ(path.y, 0);
    EXPECT_EQ(path.x, asked.Left);
    EXPECT_TRUE(realevents::StackedAbove(*CritForm, *CGForm));
    // A click on the graph raises it; the path stays above.
    Click(*CGForm->StringGridPlus1, 20, 10, 1);
    EXPECT_TRUE(realevents::StackedAbove(*CritForm, *CGForm));
}

// The call graph's notes at its top and bottom stand clear of the titles beside them.
TEST_F(GraphFormsTest, NotesOfTheCallGraphKeepClearOfTheTitles) {
    std::unique_ptr<TMessTables> t = Recursive();
    CGForm->ShowGraphFor(*t, 2, "Run 1");
    ASSERT_TRUE(WaitFor([] { return Mapped(*CGForm); }));
    // Searches depth first from the call graph form for a label with exactly this text, and
    // returns the first one found or nullptr.
    auto label = [](const std::string& text) -> Gtk::Label* {
        std::vector<Gtk::Widget*> todo{CGForm};
        while (!todo.empty()) {
            Gtk::Widget* w = todo.back();
            todo.pop_back();
            if (auto* l = dynamic_cast<Gtk::Label*>(w); l && l->get_text() == text) return l;
            if (auto* c = dynamic_cast<Gtk::Container*>(w))
                for (Gtk::Widget* k : c->get_children()) todo.push_back(k);
        }
        return nullptr;
    };
    // The text as drawn, not the label's allocation.
    auto inked = [](Gtk::Label* l) {
        int tw = 0, th = 0;
        l->get_layout()->get_pixel_size(tw, th);
        const Gtk::Allocation a = l->get_allocation();
        return Gdk::Rectangle(a.get_x(), a.get_y(), tw, th);
    };
    // Uses strict comparisons, so rectangles that only share an edge do not overlap.
    auto overlap = [](const Gdk::Rectangle& a, const Gdk::Rectangle& b) {
        return a.get_x() < b.get_x() + b.get_width() && b.get_x() < a.get_x() + a.get_width() &&
               a.get_y() < b.get_y() + b.get_height() && b.get_y() < a.get_y() + a.get_height();
    };
    const struct {
        const char* title;
        std::vector<const char*> notes;
    } sides[] = {
        {"Calling Procedures",
         {"Times only contain childtimes below this", "level until the end of the processed path !"}},
        {"Called Procedures",
         {"Times contain the runtime of the named", "procedure + childtimes below  this level",
          "until the end of the processed path !"}},
    };
    for (const auto& s : sides) {
        Gtk::Label* title = label(s.title);
        ASSERT_TRUE(title) << s.title;
        for (const char* n : s.notes) {
            Gtk::Label* note = label(n);
            ASSERT_TRUE(note) << n;
            EXPECT_FALSE(overlap(inked(title), inked(note))) << s.title << " / " << n;
            // Each note must also keep clear of the Back and Next buttons.
            for (Gtk::Widget* b : {static_cast<Gtk::Widget*>(CGForm->BackBut), static_cast<Gtk::Widget*>(CGForm->NextBut)}) {
                const Gtk::Allocation a = b->get_allocation();
                EXPECT_FALSE(overlap(Gdk::Rectangle(a.get_x(), a.get_y(), a.get_width(), a.get_height()), inked(note))) << n;
            }
        }
    }
    // When the variable is set, ImageMagick's import saves the whole screen to that path, and a
    // non-zero exit fails the test.
    if (const char* shot = std::getenv("KES_GUI_SCREENSHOT")) {
        std::string cmd = std::string("import -window root '") + shot + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    if (CGForm->OtherCallers) {
        // The callers' summary grows left up to the title, never over it.
        Gtk::Label* title = label("Calling Procedures");
        TMessDaten& r = t->Rec(2);
        // Sixteen callers: fifteen small ones and a sixteenth with very large values, so that the
        // summary text grows as wide as it can.
        r.CallerCount = 16;
        for (std::size_t k = 0; k < 15; ++k) r.CallersList.Peers[k] = {1, 1, 10};
        r.CallersList.Peers[15] = {1, 987654321, 98765432109876};
        CGForm->ShowGraphFor(*t, 2, "Run 1");
        // Waits until the summary is shown and laid out, with a width of more than 1, before its
        // allocation is compared.
        WaitFor([] { return CGForm->OtherCallers->get_visible() && CGForm->OtherCallers->get_allocation().get_width() > 1; });
        EXPECT_FALSE(overlap(inked(title), CGForm->OtherCallers->get_allocation()));
    }
}

}  // namespace
}  // namespace kes
