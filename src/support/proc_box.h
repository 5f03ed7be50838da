#pragma once
// The procedure box without a toolkit: a rounded box for one routine with three centred text
// lines (unit, class, routine) shortened with ".." to fit, an outline colour for its role, a
// hint with the full texts, and the table position of the routine it shows. The GTK widget
// (support/widgets/ext_shape.h) keeps one of these, measures through TTextMeasurer and draws
// the paint plan.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "support/grid_model.h"

namespace kes {

enum TShapeStil : std::int32_t { stSlowCaller = 0, stCaller = 1, stCalled = 2, stSlowCalled = 3 };

inline constexpr std::uint32_t kBoxTextColour = 0x000000;
inline constexpr std::uint32_t kBoxRecursiveColour = 0x800000;  // maroon
inline constexpr const char* kBoxFontFace = "Arial";
inline constexpr std::int32_t kBoxFontPixels = 12;
inline constexpr const char* kBoxHintEnabled = "Left click selects times of: ";
inline constexpr const char* kBoxHintRecursive = "(Called recursive) ";

std::uint32_t StilColour(TShapeStil s);

struct TBoxPaintPlan {
    std::uint32_t Outline = 0;
    std::int32_t PenWidth = 2;
    std::int32_t Width = 0, Height = 0;
    bool HasText = false;  // false until the layout is computed
    struct Line {
        std::string Text;
        std::int32_t X = 0, Y = 0;
        std::uint32_t Colour = kBoxTextColour;
    };
    std::array<Line, 3> Lines;
};

class TExtShapeModel {
public:
    // Width, height and outline width are those of the window layouts' boxes.
    TExtShapeModel(std::int32_t width = 81, std::int32_t height = 49, std::int32_t penWidth = 2,
                   TShapeStil stil = stCaller);

    // Size as laid out; the text layout is computed once, at the first text.
    std::int32_t Width, Height, PenWidth;
    bool Enabled = true;
    std::string Hint;
    std::int32_t Tag = 1;
    std::int32_t MethodIndex = 0;  // position of the shown routine in the measurement table
    bool Recursive = false;
    std::array<std::string, 3> FullTexts;
    std::array<std::string, 3> ShortTexts;
    std::int32_t TextLeft = 0;
    std::int32_t LineWidth = 0;
    std::array<std::int32_t, 3> LineTops{};

    TShapeStil Stil() const { return stil_; }
    std::uint32_t OutlineColour() const { return StilColour(stil_); }
    void SetStil(TShapeStil value);

    // Text widths in the box font; without one every character is 7 pixels wide.
    void SetMeasurer(TTextMeasurer* m) { measurer_ = m ? m : &fixed_; }
    void SetData(const std::string& unitText, const std::string& classText, const std::string& methodText,
                 bool recursive);
    void Clear();
    void SetLine(std::int32_t k, const std::string& text);  // k 0..2
    std::string Shorten(const std::string& s);

    TBoxPaintPlan Paint();
    std::function<void()> OnInvalidate;  // a repaint is due

private:
    void ComputeLayout();
    void Invalidate() {
        if (OnInvalidate) OnInvalidate();
    }
    std::int32_t TextWidth(std::string_view s) { return measurer_->TextWidth(s, false); }

    TShapeStil stil_;
    TFixedWidthMeasurer fixed_;
    TTextMeasurer* measurer_ = &fixed_;
};

}  // namespace kes
