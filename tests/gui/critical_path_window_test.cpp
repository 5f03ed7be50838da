#include <gtest/gtest.h>
#include <gtkmm/main.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gui/graph_windows_fixture.h"
#include "support/windows/ui_layout.h"
#include "viewer/call_graph_window.h"
#include "viewer/critical_path_window.h"

namespace kes {
namespace {

// Record i calls callees[i - 1] (entry 0 first).
std::unique_ptr<TMessTables> Chain(const std::vector<std::vector<std::int32_t>>& callees) {
    auto t = std::make_unique<TMessTables>();
    const std::int32_t n = static_cast<std::int32_t>(callees.size());
    t->Reserve(n);
    t->MethodCount = n;
    for (std::int32_t i = 1; i <= n; ++i) {
        TMessDaten& r = t->Rec(i);
        r.ColumnText(2) = "Unit" + std::to_string(i);
        r.ColumnText(3) = "---";
        r.ColumnText(4) = "Proc" + std::to_string(i);
        const auto& c = callees[static_cast<std::size_t>(i - 1)];
        r.CalleeCount = static_cast<std::int32_t>(c.size());
        for (std::size_t k = 0; k < c.size(); ++k) r.CalleesList.Peers[k] = {c[k], 1, 10};
    }
    return t;
}

class CritFormTest : public GraphFormsTest {
protected:
    void SetUp() override {
        GraphFormsTest::SetUp();
        if (HasFatalFailure()) return;
        c = CritForm;
    }
    TCritForm* c = nullptr;
};

TEST_F(CritFormTest, DesignedWindow) {
    EXPECT_EQ(c->get_title(), "Critical Path");
    EXPECT_EQ(c->InitialHeight, 618);
    EXPECT_FALSE(c->get_visible());
    EXPECT_EQ(c->PathBox(0).Model.Stil(), stSlowCalled);
    c->PathBox(0).SetData("U", "C", "M", false);
    EXPECT_EQ(c->PathBox(0).Model.LineWidth, 106);
}

TEST_F(CritFormTest, ShowsOnlyTheRowsOfThePath) {
    // 1 -> 2 -> 3 (no callees); 4 calls itself first; 5 calls nothing.
    auto t = Chain({{2, 5}, {3}, {}, {4, 1}, {}});
    c->SetTables(t.get());
    c->KritischenPfadAnzeigen(1, 600, 100);
    Settle();
    ASSERT_TRUE(c->get_visible());
    for (std::int32_t k = 0; k < kPathBoxes; ++k) EXPECT_EQ(c->PathBox(k).get_visible(), k < 3) << k;
    EXPECT_EQ(c->PathBox(2).Model.FullTexts[2], "Proc3");
    EXPECT_EQ(c->PathBox(1).MethodIndex(), 2);
    EXPECT_FALSE(c->etcLab->get_visible());
    int w = 0, h = 0, x = 0, y = 0;
    c->get_size(w, h);
    EXPECT_EQ(h, 3 * 56 + 6);
    // Three rows of a routine with two callees: moved left by its width and 40 down.
    c->get_window()->get_root_origin(x, y);
    EXPECT_EQ(x, 600 - 146);
    EXPECT_EQ(y, 100 + 299 + 40);

    // A routine calling itself first fills every row with itself and goes on.
    c->KritischenPfadAnzeigen(4, 600, 100);
    Settle();
    for (std::int32_t k = 0; k < kPathBoxes; ++k) {
        EXPECT_TRUE(c->PathBox(k).get_visible()) << k;
        EXPECT_EQ(c->PathBox(k).MethodIndex(), 4);
    }
    EXPECT_TRUE(c->etcLab->get_visible());
    c->get_size(w, h);
    EXPECT_EQ(h, 622);
    if (const char* shot = std::getenv("KES_GUI_SCREENSHOT")) {
        std::string cmd = std::string("import -window root '") + shot + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }

    // Record 0 changes nothing; a routine without callees hides the path.
    c->KritischenPfadAnzeigen(0, 0, 0);
    EXPECT_TRUE(c->get_visible());
    c->KritischenPfadAnzeigen(5, 600, 100);
    EXPECT_FALSE(c->get_visible());
}

TEST_F(CritFormTest, BoxClickShowsTheRoutineInTheCallGraph) {
    auto t = Chain({{2}, {3}, {}});
    CGForm->ShowGraphFor(*t, 1, "Run 1");
    Settle();
    ASSERT_TRUE(c->get_visible());
    c->NeueDatenAnzeigen(c->PathBox(2));
    EXPECT_EQ(CGForm->CurrentRecord(), 3);
    EXPECT_EQ(c->LastPath().Records[0], 1);  // the path itself is not refilled
    // The graph asks for the path just inside its right edge, widened to 790.
    int w = 0, h = 0;
    CGForm->get_size(w, h);
    EXPECT_EQ(w, 790);
}

}  // namespace
}  // namespace kes
