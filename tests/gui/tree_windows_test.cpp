// The browser and never-called windows: the unit level from the table, expansion and collapse
// through the viewer's procedures, selection handed to the viewer (refused in the never-called
// tree), and the geometry kept in the application settings.
#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <gtkmm/main.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_files.h"
#include "gui/real_events.h"
#include "support/ini_tools.h"
#include "support/windows/ui_layout.h"
#include "viewer/browser_tree_window.h"
#include "viewer/never_called_tree_window.h"

namespace kes {
namespace {

using testfiles::GetFile;

// Runs main-loop iterations without blocking until nothing is pending; unlike realevents::Settle
// it never waits for the X server, so an answer the server owes (a resize) can still be
// outstanding afterwards.
void Pump() {
    while (Gtk::Main::events_pending()) Gtk::Main::iteration(false);
}

// Pumps until the window has the size (the server answers a resize a little later).
bool WaitForSize(Gtk::Window& win, int w, int h) {
    // Each round of realevents::WaitFor settles first and then compares the toolkit's own idea of
    // the size; false comes back only after its minute runs out.
    return realevents::WaitFor([&] {
        int cw, ch;
        win.get_size(cw, ch);
        return cw == w && ch == h;
    });
}

// What the viewer window's procedures would work on.
TMessTables* table = nullptr;
// Handed to BTFormN's ExpandFromTable and FillFromTable; SetUp sets it to 2.
std::int32_t neverCalled = 0;
// One entry per select callback, "unit|class|method"; the expected strings in the tests are upper
// case, so that is the case the form passes on.
std::vector<std::string> selections;

// Both forward to the global forms with the fixture's table, so they may run only between SetUp
// and TearDown, which clears table.
void ExpandBrowser(const std::string& unit) { BTForm->ExpandFromTable(*table, unit); }
void ExpandNever(const std::string& unit) { BTFormN->ExpandFromTable(*table, neverCalled, unit); }
void Select(const std::string& u, const std::string& c, const std::string& m) {
    selections.push_back(u + "|" + c + "|" + m);
}

class TreesTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = testfiles::MakeTempPath("kes_trees");
        SetLayoutDirectory(std::string(KES_BIN_DIR) + "/ui");
        SetAppSettingsFile(root + "/app.ini");
        BTForm = TBTForm::Create();
        BTFormN = TBTFormN::Create();
        ASSERT_TRUE(BTForm && BTFormN);
        BrowserExpandCallback = ExpandBrowser;
        BrowserSelectCallback = Select;
        NeverCalledExpandCallback = ExpandNever;
        selections.clear();

        // Columns 2 to 4 of records 1 to 6 get unit, class and method; "---" puts a routine
        // straight under its unit, as Init shows up after expanding Alpha.
        const char* rows[][3] = {{"Alpha", "---", "Init"}, {"Alpha", "TFoo", "Create"},
                                 {"alpha", "TFoo", "Run"},  {"Beta", "---", "Main"},
                                 {"Alpha", "TFoo", "Unused"}, {"Delta", "---", "Dead"}};
        // Records are numbered from 1, so six reserved records are Rec(1) to Rec(6).
        t.Reserve(6);
        for (int i = 0; i < 6; ++i)
            for (int c = 0; c < 3; ++c) t.Rec(i + 1).ColumnText(c + 2) = rows[i][c];
        // With 4, records 5 and 6 stay out of the browser: Delta never shows there, and TFoo lists
        // only Create and Run, not Unused.
        t.MethodCount = 4;
        t.IdentitySortIndex(4);
        table = &t;
        neverCalled = 2;
    }
    // Deleting a shown form stores its geometry (see the last test), so the forms go while the
    // settings file is still set, and it is cleared only afterwards.
    void TearDown() override {
        delete BTFormN;
        delete BTForm;
        BTForm = nullptr;
        BTFormN = nullptr;
        BrowserExpandCallback = nullptr;
        BrowserSelectCallback = nullptr;
        NeverCalledExpandCallback = nullptr;
        table = nullptr;
        Pump();
        SetAppSettingsFile("");
        // g_rmdir removes only an empty directory, so any other file left behind keeps root on
        // disk.
        g_unlink((root + "/app.ini").c_str());
        g_rmdir(root.c_str());
    }
    std::string root;
    TMessTables t;
};

using Lines = std::vector<std::string>;

TEST_F(TreesTest, BrowserExpandsCollapsesAndSelects) {
    EXPECT_FALSE(BrowserShown);
    EXPECT_EQ(BTForm->get_title(), "Kestrinor - Browser");
    BTForm->show();
    Pump();
    EXPECT_TRUE(BrowserShown);
    BTForm->FillFromTable(t);
    Pump();
    // "Alpha" and "alpha" give one line, and Beta comes from record 4.
    EXPECT_EQ(BTForm->VisibleLines(), (Lines{"Alpha", "Beta"}));

    ASSERT_TRUE(BTForm->ExpandUnit("Alpha"));
    Pump();
    EXPECT_EQ(BTForm->VisibleLines(), (Lines{"Alpha", "  Init", "  TFoo", "Beta"}));
    // Class nodes expand without asking the viewer: their methods are there.
    EXPECT_EQ(BTForm->Tree.Node(BTForm->Tree.Node(BTForm->Tree.Roots()[0])->Children[1])->Children.size(), 2u);

    ASSERT_TRUE(BTForm->SelectPath("Alpha", "TFoo", "Run"));  // opens TFoo to show the row
    ASSERT_TRUE(BTForm->SelectPath("Alpha", "Init"));
    ASSERT_TRUE(BTForm->SelectPath("Alpha", "TFoo"));
    ASSERT_TRUE(BTForm->SelectPath("Beta"));
    // A "---" class gives an empty middle field, and a class or unit selection leaves the fields
    // after it empty.
    EXPECT_EQ(selections, (Lines{"ALPHA|TFOO|RUN", "ALPHA||INIT", "ALPHA|TFOO|", "BETA||"}));

    // Collapsing drops the unit's nodes; expanding rebuilds them once.
    ASSERT_TRUE(BTForm->CollapseUnit("Alpha"));
    Pump();
    EXPECT_EQ(BTForm->VisibleLines(), (Lines{"Alpha", "Beta"}));
    // Only the two unit roots remain once Alpha's children are dropped.
    EXPECT_EQ(BTForm->Tree.NodeCount(), 2);
    ASSERT_TRUE(BTForm->ExpandUnit("Alpha"));
    Pump();
    EXPECT_EQ(BTForm->VisibleLines(), (Lines{"Alpha", "  Init", "  TFoo", "Beta"}));

    // Hiding empties the tree; a new fill works.
    BTForm->hide();
    Pump();
    EXPECT_FALSE(BrowserShown);
    EXPECT_TRUE(BTForm->VisibleLines().empty());
    BTForm->show();
    BTForm->FillFromTable(t);
    EXPECT_EQ(BTForm->VisibleLines(), (Lines{"Alpha", "Beta"}));
    BTForm->hide();
}

TEST_F(TreesTest, NeverCalledTreeRefusesSelection) {
    EXPECT_EQ(BTFormN->get_title(), "Kestrinor - Never called functions");
    BTFormN->show();
    BTFormN->FillFromTable(t, neverCalled);
    Pump();
    // These match records 5 and 6, the two after MethodCount 4: Alpha with TFoo::Unused, and
    // Delta.
    EXPECT_EQ(BTFormN->VisibleLines(), (Lines{"Alpha", "Delta"}));
    ASSERT_TRUE(BTFormN->ExpandUnit("Alpha"));
    Pump();
    EXPECT_EQ(BTFormN->VisibleLines(), (Lines{"Alpha", "  TFoo", "Delta"}));
    Glib::RefPtr<Gtk::TreeSelection> sel = BTFormN->TreeViewN->get_selection();
    // Selection made in code, not by a click, is refused as well: no row is selected and no
    // callback runs.
    sel->select(Gtk::TreeModel::Path("0"));
    EXPECT_EQ(sel->count_selected_rows(), 0);
    EXPECT_TRUE(selections.empty());
    ASSERT_TRUE(BTFormN->CollapseUnit("Alpha"));
    EXPECT_EQ(BTFormN->VisibleLines(), (Lines{"Alpha", "Delta"}));

    // No run loaded: empty even with a never-called count left over.
    t.MethodCount = 0;
    BTFormN->FillFromTable(t, neverCalled);
    EXPECT_TRUE(BTFormN->VisibleLines().empty());
    BTFormN->hide();
}

TEST_F(TreesTest, GeometrySavedWhenHiddenAndReadWhenShown) {
    struct Case {
        TTreeFormBase* w;
        const char* prefix;
    } cases[] = {{BTForm, "BROW"}, {BTFormN, "NEV"}};
    for (const Case& k : cases) {
        const std::string p = k.prefix;
        k.w->show();
        Pump();
        k.w->move(120, 130);
        k.w->resize(300, 310);
        // The resize is answered by the server later, so this waits before reading position and
        // size back.
        ASSERT_TRUE(WaitForSize(*k.w, 300, 310)) << p;
        int x, y, w, h;
        k.w->get_position(x, y);
        k.w->get_size(w, h);
        k.w->hide();
        Pump();
        // The default of -1 tells a missing key apart from a stored value.
        EXPECT_EQ(ReadAppSettingInt(p + "LEFT", -1), x) << p;
        EXPECT_EQ(ReadAppSettingInt(p + "TOP", -1), y) << p;
        EXPECT_EQ(ReadAppSettingInt(p + "WIDTH", -1), w) << p;
        EXPECT_EQ(ReadAppSettingInt(p + "HEIGHT", -1), h) << p;

        // Written while the window is hidden, these are read at the next show, so the size waited
        // for next is 260 by 270.
        WriteAppSetting(p + "LEFT", "40");
        WriteAppSetting(p + "TOP", "50");
        WriteAppSetting(p + "WIDTH", "260");
        WriteAppSetting(p + "HEIGHT", "270");
        k.w->show();
        EXPECT_TRUE(WaitForSize(*k.w, 260, 270)) << p;
        k.w->get_position(x, y);
        EXPECT_EQ(x, 40) << p;
        EXPECT_EQ(y, 50) << p;
        k.w->hide();
        Pump();
        // Checks the file on disk, not only the values in memory, after the hide stored them
        // again.
        EXPECT_NE(GetFile(root + "/app.ini").find(p + "WIDTH=260"), std::string::npos);
    }
}

// A place saved on a larger screen (or another monitor) is moved just onto this one.
TEST_F(TreesTest, APlaceSavedOffTheScreenIsMovedJustOntoIt) {
    // Worked: a left of -500 becomes 0; sw+100 becomes sw-260, so the 260-wide window ends at the
    // right edge; a top of -30 becomes 0.
    Glib::RefPtr<Gdk::Screen> screen = Gdk::Screen::get_default();
    const int sw = screen->get_width(), sh = screen->get_height();
    const struct {
        int left, top, wantLeft, wantTop;
    } cases[] = {
        {-500, 40, 0, 40},
        {sw + 100, sh + 100, sw - 260, sh - 270},
        {60, -30, 60, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        WriteAppSetting("BROWLEFT", std::to_string(c.left));
        WriteAppSetting("BROWTOP", std::to_string(c.top));
        WriteAppSetting("BROWWIDTH", "260");
        WriteAppSetting("BROWHEIGHT", "270");
        BTForm->show();
        ASSERT_TRUE(WaitForSize(*BTForm, 260, 270));
        int x = -1, y = -1;
        // The root origin is read only once the window is mapped, since a matching size alone does
        // not prove it.
        ASSERT_TRUE(realevents::WaitFor([&] { return realevents::Mapped(*BTForm); }));
        BTForm->get_window()->get_root_origin(x, y);
        EXPECT_EQ(x, c.wantLeft);
        EXPECT_EQ(y, c.wantTop);
        BTForm->hide();
        Pump();
    }
}

TEST_F(TreesTest, AShownWindowDestroyedKeepsItsGeometry) {
    BTForm->show();
    BTForm->FillFromTable(t);
    Pump();
    // BTForm is nulled right after, so TearDown's delete does nothing.
    delete BTForm;  // as at program end, while shown
    BTForm = nullptr;
    EXPECT_FALSE(BrowserShown);
    EXPECT_GT(ReadAppSettingInt("BROWWIDTH", -1), 0);
}

}  // namespace
}  // namespace kes
