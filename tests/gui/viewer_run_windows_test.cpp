// What the viewer's windows show around the tables, driven by events as the user makes them: the
// call graph and never-called windows after a new load and a run change; the page keys from
// the bottom panels; the smallest window; the folder of the save dialogs and the box of a
// failed export.
#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/main.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/file_size_limit.h"
#include "common/test_files.h"
#include "gui/real_events.h"
#include "gui/viewer_fixture.h"
#include "viewer/browser_tree_window.h"
#include "viewer/call_graph_window.h"
#include "viewer/critical_path_window.h"
#include "viewer/history_value_window.h"
#include "viewer/never_called_tree_window.h"
#include "viewer/time_stamp_warning_window.h"
#include "viewer/viewer_window.h"

namespace kes {
namespace {

using realevents::Settle;
using testfiles::Exists;
using testfiles::GetFile;

class ViewerRunWindowsTest : public ViewerSandboxTest {
protected:
    void SetUp() override {
        ViewerSandboxTest::SetUp();
        if (HasFatalFailure()) return;
        v = MakeViewerWindows(true);
        ASSERT_TRUE(v);
        realMessages = v->MessageHandler;
        v->MessageHandler = [this](const std::string& t) { messages.push_back(t); };
        v->AskYesNo = [](const std::string&) { return true; };
        v->ResultsFileName = root + "/demo.txt";
        realevents::ShowAndWait(*v);
    }

    void TearDown() override {
        DeleteViewerWindows();
        ViewerSandboxTest::TearDown();
    }

    void Load(bool cycles = false) {
        v->ShowData(cycles, false, 0);
        Settle();
    }

    // A click on the details row of the routine, as the mouse makes it.
    void ClickRowOf(const std::string& method) {
        TStringGridPlusWidget& g = *v->GridOfPage(0);
        const TStringGridPlus& d = g.Model();
        for (std::int32_t r = 1; r <= v->Core.T.MethodCount; ++r)
            if (d.Cell(3, r) == method) {
                realevents::Click(g, 50, (r - g.TopRow() + 1) * g.Geometry.Pitch() + g.Geometry.Pitch() / 2);
                Settle();
                return;
            }
        ADD_FAILURE() << "no row of " << method;
    }

    // A button pressed from the keyboard.
    void Press(Gtk::Button& b) {
        b.grab_focus();
        realevents::Key(*v, GDK_space);
        Settle();
    }

    // What the user did in a save dialog and saw after it.
    struct TSaveRun {
        std::string folder;        // where the dialog opened
        bool typed = false;        // the name was typed
        bool refused = false;      // the dialog refused the name, or never closed
        std::vector<std::string> boxes;  // the texts of the viewer's boxes after it
        bool closedByKey = true;   // every such box closed by its button, pressed with Enter
    };

    // The button pressed while the program stands in Cwd with the home folder Home; in its
    // save dialog the user types a bare name and presses Enter, and closes any box of the
    // viewer that follows with Enter on its button.
    TSaveRun RunSaveDialogIn(const std::string& cwd, const std::string& home, Gtk::Button& button,
                             const std::string& title, const std::string& typed) {
        TSaveRun run;
        gchar* oldCwd = g_get_current_dir();
        const std::string oldHome = Glib::getenv("HOME");
        EXPECT_EQ(g_chdir(cwd.c_str()), 0);
        g_setenv("HOME", home.c_str(), TRUE);
        Gtk::MessageDialog* seen = nullptr;
        const gint64 end = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
        sigc::connection user = Glib::signal_timeout().connect(
            [&] {
                Gtk::FileChooserDialog* d = nullptr;
                Gtk::MessageDialog* box = nullptr;
                for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
                    if (!w->get_visible()) continue;
                    if (w->get_title() == title) d = dynamic_cast<Gtk::FileChooserDialog*>(w);
                    if (auto* m = dynamic_cast<Gtk::MessageDialog*>(w)) box = m;
                }
                if (d) {
                    if (!realevents::Mapped(*d)) return true;
                    if (!run.typed) {
                        if (d->get_current_folder().empty() && g_get_monotonic_time() < end) return true;
                        run.folder = d->get_current_folder();
                        for (char ch : typed) realevents::Key(*d, static_cast<guint>(ch));
                        realevents::Key(*d, GDK_Return);
                        run.typed = true;
                        return true;
                    }
                    // The chooser looks at the name before it closes; a box of its own refuses it.
                    if (box) {
                        run.refused = true;
                        box->response(Gtk::RESPONSE_OK);
                    } else if (run.refused || g_get_monotonic_time() > end) {
                        run.refused = true;
                        d->response(Gtk::RESPONSE_CANCEL);
                    }
                    return true;
                }
                if (!box || !realevents::Mapped(*box)) return true;
                if (box == seen) {
                    // Still up a round later: the key did not close it, and the test must not
                    // hang on it.
                    run.closedByKey = false;
                    box->response(Gtk::RESPONSE_OK);
                    return true;
                }
                seen = box;
                run.boxes.push_back(box->property_text().get_value());
                Gtk::Button* ok = nullptr;
                for (Gtk::Widget* w : box->get_action_area()->get_children())
                    if (auto* b = dynamic_cast<Gtk::Button*>(w)) ok = b;
                if (ok) {
                    ok->grab_focus();
                    realevents::Key(*box, GDK_Return);
                }
                return true;
            },
            20);
        button.clicked();
        user.disconnect();
        EXPECT_EQ(g_chdir(oldCwd), 0);
        g_free(oldCwd);
        if (oldHome.empty())
            g_unsetenv("HOME");
        else
            g_setenv("HOME", oldHome.c_str(), TRUE);
        return run;
    }

    // A run number typed into the run edit and Enter pressed.
    void TypeRun(const std::string& run) {
        v->RunEdit->grab_focus();
        v->RunEdit->set_text("");
        for (char ch : run) realevents::Key(*v, static_cast<guint>(ch));
        realevents::Key(*v, GDK_Return);
        Settle();
    }

    // The graph shows the routine of the loaded run: its procedure row holds that record's
    // texts, in the time unit the run was loaded with.
    void ExpectGraphOf(const std::string& method) {
        ASSERT_TRUE(CGForm->get_visible());
        const TMessTables& t = v->Core.T;
        std::int32_t rec = 0;
        for (std::int32_t i = 1; i <= t.MethodCount; ++i)
            if (t.Rec(i).Method() == method) rec = i;
        ASSERT_GT(rec, 0) << method;
        EXPECT_EQ(CGForm->CurrentRecord(), rec);
        EXPECT_EQ(CGForm->GridModel.Cell(0, 1), v->Core.RunText);
        for (std::int32_t c = 1; c < 15; ++c)
            EXPECT_EQ(CGForm->GridModel.Cell(c, 1), t.Rec(rec).ColumnText(c + 1)) << "column " << c;
        EXPECT_FALSE(CGForm->BackBut->get_sensitive());
    }

    static std::string GraphRow() {
        std::string row;
        for (std::int32_t c = 0; c < 15; ++c) row += CGForm->GridModel.Cell(c, 1) + "|";
        return row;
    }

    TViewForm* v = nullptr;
    std::vector<std::string> messages;
    std::function<void(const std::string&)> realMessages;  // the window's own boxes
};

// The windows opened on run 1 follow each change of what the viewer shows. Run 2 has no
// call-graph data, run 5 has "Run" but not "GetValue".
TEST_F(ViewerRunWindowsTest, CallGraphAndNeverCalledWindowsFollowTheRunShown) {
    Load();
    ASSERT_EQ(v->RunEdit->get_text(), "1");
    ClickRowOf("GetValue");
    ClickRowOf("Run");  // Back is enabled now: a new run starts the history again
    ASSERT_TRUE(CGForm->BackBut->get_sensitive());
    ASSERT_TRUE(CritForm->get_visible());
    v->NotCalledBut->clicked();
    Settle();
    ASSERT_TRUE(BTFormN->get_visible());
    ASSERT_FALSE(BTFormN->VisibleLines().empty());
    const std::string microseconds = GraphRow();

    // A new load in cycles: the same routine, its times in cycles.
    Load(true);
    ExpectGraphOf("Run");
    EXPECT_NE(GraphRow(), microseconds);
    EXPECT_TRUE(CritForm->get_visible());
    EXPECT_TRUE(BTFormN->get_visible());
    EXPECT_FALSE(BTFormN->VisibleLines().empty());

    // No call-graph data: the graph closes with its path.
    ASSERT_TRUE(v->NextBut->get_sensitive());
    Press(*v->NextBut);
    ASSERT_EQ(v->RunEdit->get_text(), "2");
    EXPECT_FALSE(CGForm->get_visible());
    EXPECT_FALSE(CritForm->get_visible());

    // A run without the routine closes the graph; one with it shows that run's figures.
    struct Case {
        const char* method;
        bool shown;
    } cases[] = {{"GetValue", false}, {"Run", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        TypeRun("1");
        ClickRowOf(c.method);
        ASSERT_TRUE(CGForm->get_visible());
        TypeRun("5");
        ASSERT_EQ(v->RunEdit->get_text(), "5");
        if (c.shown)
            ExpectGraphOf(c.method);
        else
            EXPECT_FALSE(CGForm->get_visible());
    }

    // A load the loader refuses (the results are gone): nothing of the run before stays.
    v->NotCalledBut->clicked();
    Settle();
    ASSERT_TRUE(BTFormN->get_visible());
    for (const char* ext : {"txt", "tx2", "tx3", "nev"}) std::remove((root + "/demo." + ext).c_str());
    Load(true);
    ASSERT_EQ(v->Core.T.MethodCount, 0);
    EXPECT_FALSE(CGForm->get_visible());
    EXPECT_FALSE(CritForm->get_visible());
    EXPECT_FALSE(BTFormN->get_visible());
}

// The notebook pages with these keys only while the focus is inside it; the bottom panels are
// outside.
TEST_F(ViewerRunWindowsTest, CtrlPagingKeysSwitchPagesFromTheBottomPanels) {
    Load();
    TypeRun("2");  // Prev and Next both enabled
    ASSERT_EQ(v->RunEdit->get_text(), "2");
    Gtk::Notebook& nb = *v->PageControl1;
    struct Case {
        const char* what;
        Gtk::Widget* focus;
    } cases[] = {{"run number", v->RunEdit}, {"Exp", v->Button1},  {"<", v->PrevBut},
                 {">", v->NextBut},          {"Save as History", v->HistBut}, {"tabs", &nb}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.focus->get_sensitive());
        nb.set_current_page(0);
        c.focus->grab_focus();
        Settle();
        ASSERT_TRUE(c.focus->has_focus());
        // The hidden "-T" pages are passed over, one page a key.
        for (guint key : {GDK_Page_Down, GDK_KP_Page_Down}) {
            realevents::Key(*v, key, GDK_CONTROL_MASK);
            Settle();
        }
        EXPECT_EQ(nb.get_current_page(), 4);
        realevents::Key(*v, GDK_Page_Up, GDK_CONTROL_MASK);
        Settle();
        EXPECT_EQ(nb.get_current_page(), 2);
        // Without Ctrl the key is not a page change.
        realevents::Key(*v, GDK_Page_Up);
        Settle();
        EXPECT_EQ(nb.get_current_page(), 2);
        EXPECT_EQ(v->RunEdit->get_text(), "2");
    }
}

// The same keys from the X server, as a keyboard sends them (xdotool, through XTEST).
TEST_F(ViewerRunWindowsTest, CtrlPagingKeysFromTheKeyboardSwitchPagesFromTheRunNumber) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is missing";
    Load();
    v->get_window()->focus(GDK_CURRENT_TIME);
    ASSERT_TRUE(realevents::WaitFor([&] { return v->property_has_toplevel_focus().get_value(); }));
    v->RunEdit->grab_focus();
    Settle();
    struct Case {
        const char* keys;
        int page;
    } cases[] = {{"ctrl+Next", 2}, {"ctrl+Next", 4}, {"ctrl+Prior", 2}, {"Prior", 2}, {"ctrl+Next", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ASSERT_EQ(std::system((std::string("xdotool key ") + c.keys).c_str()), 0);
        EXPECT_TRUE(realevents::WaitFor([&] { return v->PageControl1->get_current_page() == c.page; }))
            << v->PageControl1->get_current_page();
    }
    EXPECT_EQ(v->RunEdit->get_text(), "1");
}

// Every control of the window on screen, at least as large as it asks to be.
void ExpectControlsFit(Gtk::Widget& w, const Gtk::Allocation& win, std::vector<std::string>& seen) {
    if (!w.get_visible() || !w.get_child_visible()) return;
    if (dynamic_cast<Gtk::Button*>(&w) || dynamic_cast<Gtk::Entry*>(&w)) {
        const Gtk::Allocation a = w.get_allocation();
        const Gtk::Requisition r = w.size_request();
        const std::string name = dynamic_cast<Gtk::Button*>(&w) ? std::string(static_cast<Gtk::Button&>(w).get_label())
                                                                 : std::string(w.get_name());
        seen.push_back(name);
        EXPECT_LE(a.get_x() + a.get_width(), win.get_width()) << name;
        EXPECT_LE(a.get_y() + a.get_height(), win.get_height()) << name;
        EXPECT_GE(a.get_width(), r.width) << name;
        EXPECT_GE(a.get_height(), r.height) << name;
        return;
    }
    if (auto* nb = dynamic_cast<Gtk::Notebook*>(&w)) {  // the page shown
        if (Gtk::Widget* p = nb->get_nth_page(nb->get_current_page())) ExpectControlsFit(*p, win, seen);
        return;
    }
    if (auto* c = dynamic_cast<Gtk::Container*>(&w))
        for (Gtk::Widget* child : c->get_children()) ExpectControlsFit(*child, win, seen);
}

TEST_F(ViewerRunWindowsTest, AtTheSmallestSizeEveryControlAndTheWrappedStatusFit) {
    Load(true);
    v->DetBut->set_active(true);
    v->move(0, 0);
    for (const char* status : {"", "  CPU: 2096 MHz / Total RT: 9,912,345,708,049 CPU-cycles "}) {
        const std::string shown = *status ? status : v->Core.SummaryText;
        SCOPED_TRACE(shown);
        if (*status) v->StatusChanged(status);
        v->resize(300, 200);  // the smallest the window lets itself be
        ASSERT_TRUE(realevents::WaitFor([&] {
            int w = 0, h = 0;
            v->get_size(w, h);
            return w < 795 && h < 483 && v->get_allocation().get_width() == w;
        }));
        Settle();
        std::vector<std::string> seen;
        ExpectControlsFit(*v->get_child(), v->get_allocation(), seen);
        for (const char* label : {"Browser", "Details", "Save as History", "Exp", "Not called Methods"})
            EXPECT_NE(std::find(seen.begin(), seen.end(), label), seen.end()) << label;
        // The status whole, on two lines where one is too short.
        EXPECT_FALSE(v->RTLabel->get_layout()->is_ellipsized());
        std::string text = v->RTLabel->get_text();
        std::replace(text.begin(), text.end(), '\n', ' ');
        EXPECT_EQ(text, shown);
        int tw = 0, th = 0;
        v->RTLabel->get_layout()->get_pixel_size(tw, th);
        const Gtk::Allocation a = v->RTLabel->get_allocation();
        EXPECT_LE(th, a.get_height());
        EXPECT_LE(a.get_x() + a.get_width(), v->get_allocation().get_width());
        // KES_MIN_SHOT=/tmp/min takes a picture for a look by eye.
        if (const char* shot = std::getenv("KES_MIN_SHOT")) {
            const std::string cmd = std::string("import -window root ") + shot + (*status ? "1" : "0") + ".png";
            EXPECT_EQ(std::system(cmd.c_str()), 0);
        }
    }
}

// The real dialog, run by the button; the user types a bare file name and presses Enter. A
// history does not go where Clean deletes it: into the working directory, or the home folder
// when the program was started in the output directory. A table goes where the results are.
TEST_F(ViewerRunWindowsTest, SaveDialogsOpenWhereTheFileIsKept) {
    Load();
    const std::string work = root + "/work", home = root + "/home";
    ASSERT_EQ(g_mkdir(work.c_str(), 0755), 0);
    ASSERT_EQ(g_mkdir(home.c_str(), 0755), 0);
    struct Case {
        const char* what;
        Gtk::Button* button;
        const char* title;
        std::string cwd, folder;
        const char* typed;
        const char* written;
    } cases[] = {{"table", v->Button1, "Select file", work, root, "table", "table.csv"},
                 {"history", v->HistBut, "Select history file", work, work, "saved", "saved.hst"},
                 {"history started in the output directory", v->HistBut, "Select history file", root, home,
                  "saved", "saved.hst"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TSaveRun run = RunSaveDialogIn(c.cwd, home, *c.button, c.title, c.typed);
        EXPECT_TRUE(run.typed);
        EXPECT_FALSE(run.refused);
        EXPECT_EQ(run.folder, c.folder);
        EXPECT_TRUE(Exists(c.folder + "/" + c.written));
        EXPECT_TRUE(run.boxes.empty());
    }
    EXPECT_FALSE(Exists(root + "/saved.hst"));
}

// A table that cannot be written says so in the viewer's box, as a history does; the user
// reads it and closes it with the keyboard.
TEST_F(ViewerRunWindowsTest, CsvExportThatCannotBeWrittenShowsABox) {
    Load();
    v->MessageHandler = realMessages;
    ASSERT_EQ(g_mkdir((root + "/folder.csv").c_str(), 0755), 0);
    struct Case {
        const char* what;
        const char* typed;
        bool full;
    } cases[] = {{"the name is a folder", "folder", false}, {"the disk is full", "full", true}};
    const auto dialog = v->ChooseSaveFile;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The disk is full from the moment the dialog has closed: the dialog itself keeps
        // files of its own.
        std::unique_ptr<testfiles::TFileSizeLimit> full;
        v->ChooseSaveFile = [&](bool history) {
            std::string name = dialog(history);
            if (c.full) full = std::make_unique<testfiles::TFileSizeLimit>(16);
            return name;
        };
        const TSaveRun run = RunSaveDialogIn(root, root, *v->Button1, "Select file", c.typed);
        full.reset();
        EXPECT_TRUE(run.typed);
        EXPECT_FALSE(run.refused);
        EXPECT_EQ(run.boxes, std::vector<std::string>{"Cannot write " + root + "/" + c.typed + ".csv"});
        EXPECT_TRUE(run.closedByKey);
    }
    v->ChooseSaveFile = dialog;
    EXPECT_TRUE(Glib::file_test(root + "/folder.csv", Glib::FILE_TEST_IS_DIR));
    EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace kes
