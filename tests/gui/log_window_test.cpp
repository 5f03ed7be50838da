// The log window as the engine fills it: the last line in view and the scrollbar telling so.
#include <gdk/gdk.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/main.h>
#include <gtkmm/scrollbar.h>
#include <gtkmm/scrolledwindow.h>

#include <cstdlib>
#include <string>

#include "gui/real_events.h"
#include "support/windows/log_window.h"
#include "support/windows/ui_layout.h"

namespace kes {
namespace {

using realevents::Mapped;
using realevents::WaitFor;
using realevents::Pump;

// Builds the log window from its layout for each test and deletes it afterwards, pumping so its
// destruction finishes before the layout directory is reset.
class LogFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetLayoutDirectory(std::string(KES_BIN_DIR) + "/ui");
        LogForm = log = TLogForm::Create();
        ASSERT_TRUE(log);
    }
    void TearDown() override {
        delete log;
        LogForm = nullptr;
        Pump();
        SetLayoutDirectory("");
    }
    // The vertical adjustment of the scrolled window that holds the list view.
    Gtk::Adjustment& V() { return *dynamic_cast<Gtk::ScrolledWindow*>(log->ListBox1.View()->get_parent())->get_vadjustment(); }
    // The rows the view shows, as far as whole or partial.
    void Shown(int& first, int& last) {
        // Sets first and last to the indexes of the first and last rows at least partly in view,
        // or -1 when the view has no visible range yet.
        Gtk::TreeModel::Path a, b;
        first = last = -1;
        if (log->ListBox1.View()->get_visible_range(a, b)) {
            first = a[0];
            last = b[0];
        }
    }
    Gtk::Scrollbar* Bar() {
        return dynamic_cast<Gtk::ScrolledWindow*>(log->ListBox1.View()->get_parent())->get_vscrollbar();
    }
    TLogForm* log = nullptr;
};

// A wheel step over the list, as the server delivers it.
void Wheel(Gtk::TreeView& v, GdkScrollDirection d) { realevents::Wheel(v.get_bin_window()->gobj(), d); }

TEST_F(LogFormTest, TheScrollbarShowsTheLastLineInView) {
    // Each case fills the log differently: before or after the window shows, closed and reopened
    // with fewer lines, or grown by a long run once the first lines are in view. A positive
    // closeThenLines closes after the first fill and counts lines from 0 again. A negative one
    // adds its magnitude, so -200 adds 200 more lines.
    const struct {
        const char* what;
        bool showFirst;
        int lines;
        int closeThenLines;  // 0: not closed
    } cases[] = {
        {"lines while shown", true, 40, 0},
        {"lines before the window shows", false, 40, 0},
        {"closed and opened again with fewer lines", true, 100, 20},
        {"a few lines, then a long run", true, 20, -200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log->ClearLog();
        int n = 0;
        auto add = [&](int k) {
            for (int i = 0; i < k; ++i) log->Add("line " + std::to_string(n++));
        };
        if (c.showFirst) log->Show();
        add(c.lines);
        log->Show();
        ASSERT_TRUE(WaitFor([this] { return Mapped(*log); }));
        if (c.closeThenLines > 0) {
            ASSERT_TRUE(WaitFor([&] { int f, l; Shown(f, l); return l == n - 1; }));
            log->Schliessen();
            Pump();
            n = 0;
            log->Show();
            add(c.closeThenLines);
        } else if (c.closeThenLines < 0) {
            ASSERT_TRUE(WaitFor([&] { int f, l; Shown(f, l); return l == n - 1; }));
            add(-c.closeThenLines);
        }
        Gtk::Adjustment& a = V();
        // The view is at the end when the value equals upper minus page size, the largest value
        // the adjustment allows.
        auto atEnd = [&] { return a.get_value() == a.get_upper() - a.get_page_size(); };
        int first = -1, last = -1;
        EXPECT_TRUE(WaitFor([&] { Shown(first, last); return last == n - 1 && atEnd(); }))
            << "rows " << first << ".." << last << " of " << n << "; value " << a.get_value() << " of "
            << a.get_upper() << " - " << a.get_page_size();
        Gtk::Scrollbar* bar = Bar();
        ASSERT_TRUE(bar);
        // The content must be taller than one page for the scrollbar to show, and the scrollbar
        // must share the adjustment's value.
        EXPECT_GT(a.get_upper(), a.get_page_size());
        EXPECT_TRUE(bar->get_visible());
        EXPECT_EQ(bar->get_adjustment()->get_value(), a.get_value());
        if (c.lines == 40 && c.showFirst && std::getenv("KES_GUI_SCREENSHOT")) {
            std::string cmd = std::string("import -window root '") + std::getenv("KES_GUI_SCREENSHOT") + "'";
            EXPECT_EQ(std::system(cmd.c_str()), 0);
        }
        // A wheel step up moves the view and the thumb; the scrollbar stays.
        const double end = a.get_value();
        // A wheel step up must move the value below the end and leave the last line out of view,
        // while the scrollbar stays shown.
        Wheel(*log->ListBox1.View(), GDK_SCROLL_UP);
        EXPECT_TRUE(WaitFor([&] { return a.get_value() < end; }));
        EXPECT_TRUE(bar->get_visible());
        Shown(first, last);
        EXPECT_LT(last, n - 1);
        // Left there while nothing comes; a new line brings the end back.
        const double up = a.get_value();
        // Pumping with no new lines must leave the view where the wheel put it; only the line
        // added next brings it back to the end.
        Pump();
        EXPECT_EQ(a.get_value(), up);
        add(1);
        EXPECT_TRUE(WaitFor([&] { Shown(first, last); return last == n - 1 && atEnd(); }));
    }
}

}  // namespace
}  // namespace kes
