/*
 * Checks the bar chart's layout and its paint plan: where each bar ends for a given value, how the
 * rows are spaced, and what a cleared chart still draws.
 */
#include <gtest/gtest.h>

#include "support/bar_chart.h"

namespace kes {
namespace {

TEST(BarChartTest, LayoutOfTheBars) {
    TPaintBoxG b;
    b.Width = 201;
    b.Height = 245;
    b.Values[1] = 50;
    b.Values[2] = 100;
    // 250 stops at 199 just like 100, so no bar runs past the right edge.
    b.Values[3] = 250;
    b.Values[4] = 0;
    b.Values[5] = -20;
    int repaints = 0;
    b.OnInvalidate = [&] { ++repaints; };
    b.ShowValues();
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(b.RowHeight, 20);
    EXPECT_EQ(b.BarRects[1].Left, 2);
    EXPECT_EQ(b.BarRects[1].Right, 99);
    EXPECT_EQ(b.BarRects[2].Right, 199);
    EXPECT_EQ(b.BarRects[3].Right, 199);
    EXPECT_EQ(b.BarRects[4].Right, 2);
    EXPECT_EQ(b.BarRects[5].Right, 2);  // a negative share draws no bar
    for (int i = 1; i <= 12; ++i) {
        // Each of the 12 rows starts 20 below the one before; its bar is inset 4 from the row's
        // top and is 16 high.
        EXPECT_EQ(b.BarRects[i].Top, 4 + (i - 1) * 20) << i;
        EXPECT_EQ(b.BarRects[i].Bottom - b.BarRects[i].Top, 16) << i;
    }
    const TBarChartPlan plan = b.Paint();
    ASSERT_EQ(plan.Bars.size(), 12u);
    EXPECT_EQ(plan.Bars[0].Fill, 0x800000u);
    EXPECT_EQ(plan.Bars[11].Fill, 0x808000u);
    ASSERT_EQ(plan.Lines.size(), 12u);  // the left edge and 11 separators
    EXPECT_EQ(plan.Lines[1].Y1, 20);
    EXPECT_EQ(plan.Lines[1].Colour, 0xC0C0C0u);
}

TEST(BarChartTest, ClearedChartShowsOnlyTheEdge) {
    TPaintBoxG b;
    b.Width = 100;
    b.Height = 245;
    b.Values[1] = 70;
    b.ShowValues();
    // ClearValues zeroes the values and HasData, and Paint then draws no bar, only the full-height
    // left edge.
    b.ClearValues();
    EXPECT_FALSE(b.HasData);
    EXPECT_EQ(b.Values[1], 0);
    const TBarChartPlan plan = b.Paint();
    EXPECT_TRUE(plan.Bars.empty());
    ASSERT_EQ(plan.Lines.size(), 1u);
    EXPECT_EQ(plan.Lines[0].X1, 0);
    EXPECT_EQ(plan.Lines[0].Y2, 245);
    EXPECT_EQ(plan.Background, 0xFFFFFFu);
}

}  // namespace
}  // namespace kes
