// The popups of the viewer above it on a screen without a window manager: the history-value
// popup after a Ctrl+click on a row, the time-stamp warning during a load.
#include <gdk/gdk.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtkmm/main.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/test_files.h"
#include "gui/real_events.h"
#include "gui/viewer_fixture.h"
#include "gui/server_geometry.h"
#include "support/ini_tools.h"
#include "support/windows/ui_layout.h"
#include "viewer/history_value_window.h"
#include "viewer/time_stamp_warning_window.h"
#include "viewer/viewer_window.h"

namespace kes {
namespace {

using realevents::Click;
using realevents::Mapped;
using realevents::WaitFor;
using realevents::Pump;
using realevents::StackedAbove;

// Opens the viewer over the ViewerSandboxTest sandbox, together with the history and time-stamp
// warning windows. It silences the viewer's messages, answers its save dialog with root/hist, and
// waits until the viewer is mapped before each test.
class PopupsTest : public ViewerSandboxTest {
protected:
    void SetUp() override {
        ViewerSandboxTest::SetUp();
        if (HasFatalFailure()) return;
        HistForm = THistForm::Create();
        TSWarnForm = TTSWarnForm::Create();
        ViewForm = v = TViewForm::Create();
        ASSERT_TRUE(v && HistForm && TSWarnForm);
        v->MessageHandler = [](const std::string&) {};
        v->ChooseSaveFile = [this](bool) { return root + "/hist"; };
        v->ResultsFileName = root + "/demo.txt";
        v->show();
        ASSERT_TRUE(WaitFor([this] { return Mapped(*v); }));
    }
    void TearDown() override {
        // Deletes the three windows and clears the globals pointing at them, plus the modal hook,
        // so a later test sees none of them.
        for (Gtk::Window* w : std::vector<Gtk::Window*>{v, TSWarnForm, HistForm}) delete w;
        ViewForm = nullptr;
        TSWarnForm = nullptr;
        HistForm = nullptr;
        TTSWarnForm::ModalHook = nullptr;
        ViewerSandboxTest::TearDown();
    }
    // Loads the viewer's results file and pumps, so the grids are filled and drawn before the
    // checks.
    void Load() {
        v->ShowData(false, false, 0);
        Pump();
    }
    TViewForm* v = nullptr;
};

TEST_F(PopupsTest, HistoryValuesOpenAboveTheViewer) {
    Load();
    v->HistBut->clicked();
    Pump();
    // The history button wrote the current run to root/hist with '.hst' added. That file is then
    // set as the history to compare with, and the run is loaded again.
    ASSERT_TRUE(testfiles::Exists(root + "/hist.hst"));
    v->HistoryFileName = root + "/hist.hst";
    v->CompareWithHistory = true;
    Load();
    ASSERT_TRUE(v->Core.HistoryCompared);
    TStringGridPlusWidget& g = *v->GridOfPage(0);
    // Each round Ctrl+clicks one row pitch plus 10 pixels below the grid's top. It checks that the
    // popup is mapped, stacked above and transient for the viewer, and lies vertically inside it.
    // It then raises the viewer, so the second round starts with the popup below it.
    for (int round = 0; round < 2; ++round) {  // the second time over a popup already shown
        SCOPED_TRACE(round);
        Click(g, 50, g.Geometry.Pitch() + 10, 1, GDK_CONTROL_MASK);
        ASSERT_TRUE(WaitFor([] { return Mapped(*HistForm); }));
        EXPECT_TRUE(WaitFor([this] { return StackedAbove(*HistForm, *v); }));
        EXPECT_EQ(HistForm->get_transient_for(), v);
        server::TGeometry pop, view;
        ASSERT_TRUE(server::Geometry(HistForm->get_window()->gobj(), pop));
        ASSERT_TRUE(server::Geometry(v->get_window()->gobj(), view));
        // Over the viewer's table, just above the clicked row.
        EXPECT_GT(pop.y, view.y);
        EXPECT_LT(pop.y, view.y + view.height);
        if (round == 0 && std::getenv("KES_GUI_SCREENSHOT")) {
            std::string cmd = std::string("import -window root '") + std::getenv("KES_GUI_SCREENSHOT") + "'";
            EXPECT_EQ(std::system(cmd.c_str()), 0);
        }
        v->get_window()->raise();
        Pump();
    }
}

TEST_F(PopupsTest, TimeStampWarningOpensAboveTheViewer) {
    // A demo.tx2 with a header line makes the load show the time-stamp warning. The hook runs
    // while that window is modal, records whether it was mapped and above the viewer, and closes
    // it with OK so the load can finish.
    std::ofstream(root + "/demo.tx2", std::ios::binary) << "+1;2000;;MINMAXON;CALLGRAPHON;first run\r\n";
    bool above = false, seen = false;
    TTSWarnForm::ModalHook = [&](TTSWarnForm& f) {
        seen = true;
        above = WaitFor([&] { return Mapped(f) && StackedAbove(f, *v); });
        f.WarnOKClick();
    };
    Load();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(above);
    EXPECT_EQ(TSWarnForm->get_transient_for(), v);
}

}  // namespace
}  // namespace kes
