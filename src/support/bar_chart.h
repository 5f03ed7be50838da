#pragma once
// Model of the twelve-bar percentage chart: values, layout and what to paint. A widget owns one,
// sets Width/Height from its allocation and paints the plan; OnInvalidate asks it to repaint.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace kes {

struct TBarRect {
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Colours are 0xRRGGBB.
struct TBarChartPlan {
    struct Line {
        std::int32_t X1, Y1, X2, Y2;
        std::uint32_t Colour;
    };
    struct Bar {
        TBarRect Rect;
        std::uint32_t Fill;     // outline is black
    };
    std::uint32_t Background = 0xFFFFFF;
    std::vector<Line> Lines;    // the black left edge first
    std::vector<Bar> Bars;
};

class TPaintBoxG {
public:
    TPaintBoxG() { ClearValues(); }

    std::int32_t Width = 0;
    std::int32_t Height = 0;
    bool HasData = false;
    std::array<std::int32_t, 13> Values{};   // 1..12 used
    std::int32_t RowHeight = 0;
    std::array<TBarRect, 13> BarRects{};     // 1..12 used
    std::function<void()> OnInvalidate;

    void ShowValues();   // HasData, lay out, repaint now
    void ClearValues();  // no data, values 0; no repaint
    void Layout();
    TBarChartPlan Paint();  // clear, and the bars when HasData

    static std::uint32_t BarColour(std::int32_t row);  // row 1..12
};

}  // namespace kes
