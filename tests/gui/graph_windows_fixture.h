#pragma once
// The call graph and critical path windows, built from their layouts for each test and dropped
// after it (each window reaches the other, so they come and go together).
#include <glib.h>
#include <gtest/gtest.h>
#include <gtkmm/main.h>

#include <string>

#include "viewer/call_graph_window.h"
#include "viewer/critical_path_window.h"
#include "viewer/ui_layout.h"

namespace kes {

class GraphFormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetLayoutDirectory(std::string(KES_BIN_DIR) + "/ui");
        CritForm = TCritForm::Create();
        CGForm = TCGForm::Create();
        ASSERT_TRUE(CritForm && CGForm);
    }
    void TearDown() override {
        delete CGForm;
        delete CritForm;
        CGForm = nullptr;
        CritForm = nullptr;
        Settle();
        SetLayoutDirectory("");
    }
    // Lets the toolkit finish what is pending, timers a few milliseconds away included.
    static void Settle() {
        for (int i = 0; i < 20; ++i) {
            while (Gtk::Main::events_pending()) Gtk::Main::iteration(false);
            g_usleep(5000);
        }
    }
};

}  // namespace kes
