/*
 * Lays out and plans the painting of twelve horizontal percentage bars, one per row. ShowValues
 * marks data present, lays the bars out and asks for a repaint. Paint always returns the black
 * left edge, and with data it lays out again and adds each bar and a grey line under every row but
 * the last.
 */
#include "support/bar_chart.h"

namespace kes {

namespace {
constexpr std::uint32_t kColours[12] = {0x800000, 0xFF0000, 0x800080, 0xFF00FF, 0x000080, 0x0000FF,
                                        0x00FFFF, 0x008000, 0x00FF00, 0xFFFF00, 0x008080, 0x808000};
}

// Rows outside 1..12 get black.
std::uint32_t TPaintBoxG::BarColour(std::int32_t row) {
    return row >= 1 && row <= 12 ? kColours[row - 1] : 0x000000;
}

void TPaintBoxG::ShowValues() {
    HasData = true;
    Layout();
    if (OnInvalidate) OnInvalidate();
}

void TPaintBoxG::ClearValues() {
    HasData = false;
    Values.fill(0);
}

void TPaintBoxG::Layout() {
    RowHeight = Height / 12;
    const std::int32_t barHeight = RowHeight * 4 / 5;
    const std::int32_t gap = RowHeight - barHeight;
    // With Height 120: RowHeight 10, barHeight 8, gap 2, y0 = (120-2-120)/2+2 = 1.
    const std::int32_t y0 = (Height - gap - 12 * RowHeight) / 2 + gap;
    for (std::int32_t i = 1; i <= 12; ++i) {
        TBarRect& r = BarRects[i];
        r.Top = (i - 1) * RowHeight + y0;
        r.Bottom = r.Top + barHeight;
        r.Left = 2;
        // A negative share draws nothing rather than a bar to the left of the edge.
        const std::int64_t v = Values[i] < 0 ? 0 : Values[i];
        // A share of 100 or more reaches Width-2; with Width 104 and 50, Right = 2+98*50/100 = 51.
        if (v < 100)
            r.Right = r.Left + static_cast<std::int32_t>(static_cast<std::int64_t>(Width - 4 - r.Left) * v / 100);
        else
            r.Right = Width - 2;
    }
}

TBarChartPlan TPaintBoxG::Paint() {
    TBarChartPlan plan;
    plan.Lines.push_back({0, 0, 0, Height, 0x000000});
    if (!HasData) return plan;
    // Laid out again so a changed Width or Height since ShowValues is used.
    Layout();
    for (std::int32_t i = 1; i <= 12; ++i) {
        plan.Bars.push_back({BarRects[i], BarColour(i)});
        if (i <= 11) plan.Lines.push_back({1, i * RowHeight, Width - 1, i * RowHeight, 0xC0C0C0});
    }
    return plan;
}

}  // namespace kes
