#pragma once
// The sandbox of a viewer window test: a directory holding the small result set of
// tests/data/viewer, the window layouts and settings files of its own. The windows are the
// test's: it deletes them before this tear-down runs.
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/test_files.h"
#include "gui/real_events.h"
#include "support/ini_tools.h"
#include "support/windows/ui_layout.h"
#include "viewer/browser_tree_window.h"
#include "viewer/call_graph_window.h"
#include "viewer/critical_path_window.h"
#include "viewer/history_value_window.h"
#include "viewer/never_called_tree_window.h"
#include "viewer/time_stamp_warning_window.h"
#include "viewer/viewer_window.h"

namespace kes {

class ViewerSandboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = testfiles::MakeTempPath("kes_viewer");
        for (const char* ext : {"txt", "tx2", "tx3", "nev"}) {
            const std::string from = std::string(KES_TEST_DATA) + "/viewer/demo." + ext;
            std::ofstream(root + "/demo." + ext, std::ios::binary) << testfiles::GetFile(from);
        }
        SetLayoutDirectory(std::string(KES_BIN_DIR) + "/ui");
        SetAppSettingsFile(root + "/Kestrin.ini");
        SetProjectSettingsFile(root + "/Tallyrun.ini");
    }

    void TearDown() override {
        realevents::Pump();
        SetLayoutDirectory("");
        SetAppSettingsFile("");
        SetProjectSettingsFile("");
        if (root.empty()) return;
        const std::string cmd = "rm -rf '" + root + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    // The viewer with the windows it opens, as the program makes them (the critical path's only
    // when asked); the time-stamp warning is answered OK. DeleteViewerWindows undoes it.
    TViewForm* MakeViewerWindows(bool criticalPath) {
        TTSWarnForm::ModalHook = [](TTSWarnForm& f) { f.WarnOKClick(); };
        HistForm = THistForm::Create();
        BTForm = TBTForm::Create();
        BTFormN = TBTFormN::Create();
        TSWarnForm = TTSWarnForm::Create();
        if (criticalPath) CritForm = TCritForm::Create();
        CGForm = TCGForm::Create();
        ViewForm = TViewForm::Create();
        const bool all = HistForm && BTForm && BTFormN && TSWarnForm && CGForm && (!criticalPath || CritForm);
        return all ? ViewForm : nullptr;
    }
    void DeleteViewerWindows() {
        for (Gtk::Window* w : std::vector<Gtk::Window*>{ViewForm, CGForm, CritForm, TSWarnForm, BTFormN, BTForm, HistForm})
            delete w;
        ViewForm = nullptr;
        CGForm = nullptr;
        CritForm = nullptr;
        TSWarnForm = nullptr;
        BTFormN = nullptr;
        BTForm = nullptr;
        HistForm = nullptr;
        TTSWarnForm::ModalHook = nullptr;
    }

    std::string root;
};

}  // namespace kes
