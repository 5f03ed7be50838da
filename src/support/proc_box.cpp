/*
 * Lays out and paints one procedure box: SetLine computes the layout on its first call, then
 * stores each full text and its shortened form; SetData adds the enabled state and hint, and Paint
 * turns the stored state into a plan of centred lines. Changes are reported through Invalidate to
 * OnInvalidate.
 */
#include "support/proc_box.h"

namespace kes {

std::uint32_t StilColour(TShapeStil s) {
    switch (s) {
        case stSlowCaller: return 0x008000;  // green
        case stCaller: return 0x00FF00;      // lime
        case stCalled: return 0x0000FF;      // blue
        case stSlowCalled: return 0x000080;  // navy
    }
    return 0x000000;
}

TExtShapeModel::TExtShapeModel(std::int32_t width, std::int32_t height, std::int32_t penWidth, TShapeStil stil)
    : Width(width), Height(height), PenWidth(penWidth), stil_(stil) {}

void TExtShapeModel::SetStil(TShapeStil value) {
    if (value == stil_) return;
    stil_ = value;
    Invalidate();
}

void TExtShapeModel::ComputeLayout() {
    const std::int32_t p = PenWidth;
    // With the default 81 by 49 box and pen width 2: LineWidth 74, third 14, TextLeft 4, and line
    // tops 4, 18 and 32.
    LineWidth = Width - 2 * p - 3;
    const std::int32_t third = (Height - 3 * p) / 3;
    TextLeft = p + 2;
    LineTops = {p + 2, p + 2 + third, p + 2 + 2 * third};
}

namespace {
// A cut after n bytes must not split a UTF-8 sequence.
bool IsCharStart(const std::string& s, std::size_t n) {
    return n >= s.size() || (static_cast<unsigned char>(s[n]) & 0xC0) != 0x80;
}
}  // namespace

std::string TExtShapeModel::Shorten(const std::string& s) {
    if (TextWidth(s) < LineWidth) return s;
    std::string t;
    // Tries cuts after n bytes, from the longest down. At 7 pixels per character, an 11-character
    // ASCII text (77 pixels) becomes 8 characters plus ".." (70 < 74). At n == 3 the loop stops
    // whatever the width.
    for (std::size_t n = s.size() > 0 ? s.size() - 1 : 0; n >= 3; --n) {
        if (!IsCharStart(s, n) && n > 3) continue;
        std::size_t cut = n;
        while (cut > 0 && !IsCharStart(s, cut)) --cut;  // only at n == 3
        t.assign(s, 0, cut);
        t += "..";
        if (TextWidth(t) < LineWidth || n == 3) break;
    }
    return t;
}

void TExtShapeModel::SetLine(std::int32_t k, const std::string& text) {
    if (k < 0 || k > 2) return;
    // A LineWidth of 0 means the layout has not been computed yet.
    if (LineWidth == 0) ComputeLayout();
    FullTexts[k] = text;
    ShortTexts[k] = Shorten(text);
    Invalidate();
}

void TExtShapeModel::SetData(const std::string& unitText, const std::string& classText,
                             const std::string& methodText, bool recursive) {
    SetLine(0, unitText);
    SetLine(1, classText);
    SetLine(2, methodText);
    Recursive = recursive;
    // The hint follows the state the new texts give, so it never offers a click the box refuses.
    Enabled = FullTexts[0].empty() || FullTexts[0][0] != '-';
    Hint.clear();
    if (Enabled) Hint = std::string(kBoxHintEnabled) + "\n";
    Hint += " " + FullTexts[0] + " \n " + FullTexts[1] + " \n " + FullTexts[2] + " ";
    if (Recursive) Hint += kBoxHintRecursive;
    Invalidate();
}

void TExtShapeModel::Clear() {
    for (auto& s : FullTexts) s.clear();
    for (auto& s : ShortTexts) s.clear();
    Hint.clear();
    Invalidate();
}

TBoxPaintPlan TExtShapeModel::Paint() {
    TBoxPaintPlan plan;
    plan.Outline = OutlineColour();
    plan.PenWidth = PenWidth;
    plan.Width = Width;
    plan.Height = Height;
    // Before any text is set, the plan carries only the outline and size.
    if (LineWidth == 0) return plan;
    plan.HasText = true;
    for (std::int32_t k = 0; k < 3; ++k) {
        auto& l = plan.Lines[k];
        l.Text = ShortTexts[k];
        // Centred in the line: a 70-pixel text gives X = (74 - 70) / 2 + 4 = 6.
        l.X = (LineWidth - TextWidth(l.Text)) / 2 + TextLeft;
        l.Y = LineTops[k];
        l.Colour = (k == 2 && Recursive) ? kBoxRecursiveColour : kBoxTextColour;
    }
    return plan;
}

}  // namespace kes
