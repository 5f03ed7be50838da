#pragma once
// Model of the extended string grid: cells, cell and column styles, the marked row, hidden
// columns, width fitting and CSV export, and for every cell a plan of what to paint. No
// toolkit here: a widget keeps one of these, measures text through TTextMeasurer and paints
// the plans; OnInvalidate asks it to repaint.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kes {

enum TCellStyle : std::int32_t { sgNormal = 0, sgFaster = 1, sgSlower = 2, sgOnePercent = 3, sgNone = 4 };
enum TColStyle : std::int32_t { sgText = 0, sgTime = 1, sgChildTime = 2 };
enum TBGStyle : std::int32_t { sgBNormal = 0, sgBLight = 1, sgBHelp = 2 };
enum TJustStyle : std::int32_t { sgLeft = 0, sgCenter = 1, sgRight = 2 };
enum class TScrollBars : std::int32_t { ssNone, ssHorizontal, ssVertical, ssBoth, ssAutoHorizontal, ssAutoVertical, ssAutoBoth };

constexpr std::int32_t kGridMaxCols = 15;
constexpr std::int32_t kSmallStyleRows = 20;
constexpr std::int32_t kLargeStyleRows = 64001;

using THeadLine = std::array<std::string, kGridMaxCols>;
using TSpaltenBreiten = std::array<std::int32_t, kGridMaxCols>;
using TBoldOrNot = std::array<bool, kGridMaxCols>;

// Text widths in pixels of the grid's font (Arial), plain or bold.
class TTextMeasurer {
public:
    virtual ~TTextMeasurer() = default;
    virtual std::int32_t TextWidth(std::string_view text, bool bold) = 0;
};

// Every character (UTF-8 code point) the same width; bold ones a little wider. For tests and
// tools that run without a screen.
class TFixedWidthMeasurer : public TTextMeasurer {
public:
    explicit TFixedWidthMeasurer(std::int32_t charWidth = 7, std::int32_t boldExtra = 1)
        : charWidth_(charWidth), boldExtra_(boldExtra) {}
    std::int32_t TextWidth(std::string_view text, bool bold) override {
        std::int32_t n = 0;
        for (unsigned char ch : text)
            if ((ch & 0xC0) != 0x80) ++n;
        return n * (charWidth_ + (bold ? boldExtra_ : 0));
    }

private:
    std::int32_t charWidth_, boldExtra_;
};

// Widths as the sum of the widths of the characters, each measured once through another
// measurer: a table of 64,001 rows then costs a few table look-ups per cell instead of one
// layout each. Kerning between characters is left out, which the padding of a column covers.
class TCharWidthMeasurer : public TTextMeasurer {
public:
    explicit TCharWidthMeasurer(TTextMeasurer& base) : base_(base) { ascii_[0].fill(-1), ascii_[1].fill(-1); }
    std::int32_t TextWidth(std::string_view text, bool bold) override;
    void Clear();  // the font changed

private:
    TTextMeasurer& base_;
    std::array<std::array<std::int32_t, 128>, 2> ascii_;
    std::vector<std::pair<std::uint64_t, std::int32_t>> others_;  // (code point << 1 | bold), width; sorted
};

// A colour: either a fixed 0xRRGGBB or one of the desktop theme's.
enum class TSysColour : std::uint8_t { None, ButtonFace, Highlight, Shadow };
struct TPaintColour {
    TSysColour Sys = TSysColour::None;
    std::uint32_t Rgb = 0;
    bool operator==(const TPaintColour&) const = default;
};
constexpr TPaintColour Rgb(std::uint32_t v) { return {TSysColour::None, v}; }
constexpr TPaintColour SysColour(TSysColour s) { return {s, 0}; }

struct TGridRect {
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TGridRect&) const = default;
};

struct TCellPaintPlan {
    struct Line {
        std::int32_t X1, Y1, X2, Y2;
        TPaintColour Colour;
    };
    bool Paint = true;            // false: leave the area as it is
    TPaintColour Background;
    TPaintColour TextColour;
    bool Bold = false;
    std::string Text;             // possibly shortened with ".."; drawn clipped to the cell
    std::int32_t TextX = 0, TextY = 0;
    std::vector<Line> Lines;      // grid lines or header edges, in drawing order
    bool HasFrame = false;        // the comparison frame inside the grid line
    TPaintColour FrameColour;
    TGridRect FrameRect;
};

class TStringGridPlus {
public:
    TStringGridPlus(std::int32_t colCount = kGridMaxCols, std::int32_t rowCount = 2);

    // The platform grid's part.
    std::int32_t ColCount() const { return cols_; }
    std::int32_t RowCount() const { return rows_; }
    void SetColCount(std::int32_t n);
    void SetRowCount(std::int32_t n);
    const std::string& Cell(std::int32_t col, std::int32_t row) const;  // "" outside the grid
    void SetCell(std::int32_t col, std::int32_t row, std::string_view text);  // ignored outside
    TSpaltenBreiten ColWidths{};
    std::int32_t ClientWidth = 0;
    TScrollBars ScrollBars = TScrollBars::ssAutoBoth;

    // Fields of the extended grid, written directly by the viewer where it says so.
    std::int32_t MarkedRow = -1;
    TSpaltenBreiten CalcWidths{};
    std::array<bool, kGridMaxCols> ColVisible{};
    TBoldOrNot ColBold{};
    std::array<TColStyle, kGridMaxCols> ColStyles{};
    std::array<TBGStyle, kGridMaxCols> BGStyles{};
    std::array<TJustStyle, kGridMaxCols> JustStyles{};
    std::function<void()> OnInvalidate;

    void SetCellStyle(std::int32_t col, std::int32_t row, TCellStyle style);
    TCellStyle GetCellStyle(std::int32_t col, std::int32_t row) const;
    bool HasStyleMatrix() const { return !styles_.empty(); }
    std::int32_t StyleMatrixRows() const { return static_cast<std::int32_t>(styles_.size() / kGridMaxCols); }
    void SetMarkedRow(std::int32_t row);
    void SetHeadLine(const THeadLine& line);
    void HideColumn(std::int32_t col);
    void UnhideColumn(std::int32_t col);
    void FitColumnWidths(TTextMeasurer& m);
    void InvalidateTextWidths();  // the font changed: measure every text again
    // The header row and the rows down to the last one with text in a shown column.
    // 0 written; -1 the file could not be created; -2 a line could not be written.
    std::int32_t SaveToCSV(const std::string& fileName) const;
    TCellPaintPlan DrawCell(std::int32_t col, std::int32_t row, const TGridRect& rect, bool fixed,
                            TTextMeasurer& m);
    void ClearRows(std::int32_t fromRow, std::int32_t toRow);  // every cell text of these rows

    static TPaintColour ColStyleColour(TColStyle s);
    static TPaintColour BGStyleColour(TBGStyle s);
    static TPaintColour CellStyleColour(TCellStyle s);

private:
    std::int32_t CachedWidth(std::int32_t col, std::int32_t row, bool bold, TTextMeasurer& m);
    void Invalidate() {
        if (OnInvalidate) OnInvalidate();
    }

    std::int32_t cols_;
    std::int32_t rows_;
    std::vector<std::string> cells_;       // row-major, cols_ per row
    std::vector<TCellStyle> styles_;       // Row * 15 + Col; empty until first used
    std::vector<std::int32_t> widths_;     // cached (width << 1 | bold), -1 unknown
    const TTextMeasurer* widthsBy_ = nullptr;
};

}  // namespace kes
