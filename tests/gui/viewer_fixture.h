#pragma once
// The sandbox of a viewer window test: a directory holding the small result set of
// tests/data/viewer, the window layouts and settings files of its own. The windows are the
// test's: it deletes them before this tear-down runs.
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "common/test_files.h"
#include "gui/real_events.h"
#include "support/ini_tools.h"
#include "support/windows/ui_layout.h"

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

    std::string root;
};

}  // namespace kes
