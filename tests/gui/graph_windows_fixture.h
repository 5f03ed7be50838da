#pragma once
// The call graph and critical path windows, built from their layouts for each test and dropped
// after it (each window reaches the other, so they come and go together).
#include <glib.h>
#include <gtest/gtest.h>
#include <gtkmm/main.h>

#include <string>

#include "gui/real_events.h"
#include "support/windows/ui_layout.h"
#include "viewer/call_graph_window.h"
#include "viewer/critical_path_window.h"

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
    // Lets the toolkit and the X server finish what is pending (sizes and places included).
    static void Settle() { realevents::Settle(); }
};

}  // namespace kes
