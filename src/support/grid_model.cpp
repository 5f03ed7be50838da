/*
 * Keeps a string grid's cells, column settings and per-cell styles as plain data, and turns them
 * into column widths and paint plans without any toolkit. Cell texts live row-major in cells_,
 * beside a parallel cache widths_ of measured widths. SetCell, SetColCount and a change of
 * measurer clear that cache. FitColumnWidths reads the cache through CachedWidth to compute
 * CalcWidths, then ColWidths. DrawCell shortens texts against the current ColWidths, so fitting
 * first makes the cuts match the fitted columns. TCharWidthMeasurer can sit between the grid and a
 * slower measurer, caching widths per character.
 */
#include "support/grid_model.h"
#include "support/safe_save.h"
#include "support/utf8_stream.h"
#include "support/utf8_text.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace kes {

namespace {
// Returned for cells outside the grid, so Cell can hand out a reference in every case.
const std::string kEmpty;
}

// Sums per-character widths, measuring each distinct character through base_ once per boldness.
// ASCII widths sit in a direct table; all others sit in a sorted vector searched by binary search.
std::int32_t TCharWidthMeasurer::TextWidth(std::string_view text, bool bold) {
    std::int32_t total = 0;
    const int b = bold ? 1 : 0;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        // Bytes below 0x80 are one-byte characters; -1 in the table marks a width not yet
        // measured.
        if (ch < 0x80) {
            std::int32_t& w = ascii_[b][ch];
            if (w < 0) w = base_.TextWidth(text.substr(i, 1), bold);
            total += w;
            ++i;
            continue;
        }
        // One UTF-8 sequence: the lead byte and its continuation bytes.
        std::size_t len = 1;
        while (i + len < text.size() && (static_cast<unsigned char>(text[i + len]) & 0xC0) == 0x80 && len < 4) ++len;
        // The key packs the sequence's raw bytes, first byte highest, then adds the bold flag as
        // the lowest bit. For example, é (C3 A9) plain gives 0xC3A9 << 1 = 0x18752, and bold gives
        // 0x18753.
        std::uint64_t key = 0;
        for (std::size_t k = 0; k < len; ++k) key = key << 8 | static_cast<unsigned char>(text[i + k]);
        key = key << 1 | static_cast<std::uint64_t>(b);
        // Pairing the key with INT32_MIN makes lower_bound land on the entry with this key,
        // whatever its width, or on the place it belongs; inserting there keeps the vector sorted.
        auto it = std::lower_bound(others_.begin(), others_.end(), std::make_pair(key, INT32_MIN));
        if (it == others_.end() || it->first != key)
            it = others_.insert(it, {key, base_.TextWidth(text.substr(i, len), bold)});
        total += it->second;
        i += len;
    }
    return total;
}

// Needed whenever base_ would now give other widths; the next TextWidth measures every character
// again.
void TCharWidthMeasurer::Clear() {
    ascii_[0].fill(-1);
    ascii_[1].fill(-1);
    others_.clear();
}

// The column count is clamped to 1..kGridMaxCols and the row count to at least 1, so cells_ is
// never empty; every width starts unknown (-1).
TStringGridPlus::TStringGridPlus(std::int32_t colCount, std::int32_t rowCount)
    : cols_(std::clamp<std::int32_t>(colCount, 1, kGridMaxCols)), rows_(std::max<std::int32_t>(rowCount, 1)) {
    cells_.resize(static_cast<std::size_t>(cols_) * rows_);
    widths_.assign(cells_.size(), -1);
    // The per-column arrays always cover all kGridMaxCols columns, even past cols_, so SetColCount
    // never has to reset them.
    for (std::int32_t c = 0; c < kGridMaxCols; ++c) {
        ColBold[c] = false;
        ColVisible[c] = true;
        BGStyles[c] = sgBNormal;
        JustStyles[c] = sgRight;
        ColStyles[c] = sgTime;
    }
    // Column 0 is text on a light background, and 1 to 3 are left-justified text. The rest show
    // right-justified times, with 10 to 14 in the child-time colour. Columns 6, 8, 10 and 12 start
    // hidden.
    ColStyles[0] = sgText;
    BGStyles[0] = sgBLight;
    for (std::int32_t c = 1; c <= 3; ++c) {
        ColStyles[c] = sgText;
        JustStyles[c] = sgLeft;
    }
    for (std::int32_t c : {6, 8}) ColVisible[c] = false;
    for (std::int32_t c = 10; c <= 14; ++c) ColStyles[c] = sgChildTime;
    for (std::int32_t c : {10, 12}) ColVisible[c] = false;
    for (std::int32_t c = 0; c < kGridMaxCols; ++c) ColWidths[c] = 64;
}

// Rebuilds cells_ for the new row length, moving over the texts of the columns both layouts share.
// For example, going from 3 to 2 columns moves cell (1,1) from index 4 to index 3 and drops column
// 2. Every cached width is reset, because each index now points at another cell.
void TStringGridPlus::SetColCount(std::int32_t n) {
    n = std::clamp<std::int32_t>(n, 1, kGridMaxCols);
    if (n == cols_) return;
    std::vector<std::string> cells(static_cast<std::size_t>(n) * rows_);
    for (std::int32_t r = 0; r < rows_; ++r)
        for (std::int32_t c = 0; c < std::min(n, cols_); ++c)
            cells[static_cast<std::size_t>(r) * n + c] = std::move(cells_[static_cast<std::size_t>(r) * cols_ + c]);
    cells_ = std::move(cells);
    cols_ = n;
    widths_.assign(cells_.size(), -1);
}

// Rows are appended or dropped at the end of the row-major vector, so kept cells keep their index
// and their cached width; new cells start empty and unmeasured. The style matrix is not resized.
void TStringGridPlus::SetRowCount(std::int32_t n) {
    n = std::max<std::int32_t>(n, 1);
    if (n == rows_) return;
    rows_ = n;
    cells_.resize(static_cast<std::size_t>(cols_) * rows_);
    widths_.resize(cells_.size(), -1);
}

// The returned reference stays valid only until the row or column count changes.
const std::string& TStringGridPlus::Cell(std::int32_t col, std::int32_t row) const {
    if (col < 0 || col >= cols_ || row < 0 || row >= rows_) return kEmpty;
    return cells_[static_cast<std::size_t>(row) * cols_ + col];
}

void TStringGridPlus::SetCell(std::int32_t col, std::int32_t row, std::string_view text) {
    if (col < 0 || col >= cols_ || row < 0 || row >= rows_) return;
    const std::size_t k = static_cast<std::size_t>(row) * cols_ + col;
    // Writing the same text again keeps its cached width.
    if (cells_[k] == text) return;
    cells_[k].assign(text);
    widths_[k] = -1;
}

// The range is inclusive and clamped to the grid; a fromRow greater than toRow clears nothing. It
// goes through SetCell, so only cells that change lose their cached width.
void TStringGridPlus::ClearRows(std::int32_t fromRow, std::int32_t toRow) {
    fromRow = std::max<std::int32_t>(fromRow, 0);
    toRow = std::min<std::int32_t>(toRow, rows_ - 1);
    for (std::int32_t r = fromRow; r <= toRow; ++r)
        for (std::int32_t c = 0; c < cols_; ++c) SetCell(c, r, std::string_view());
}

// The matrix is allocated on first use. It has room for 20 rows when the grid has at most 20 rows
// at that moment, otherwise 64,001, and each row is kGridMaxCols wide whatever cols_ is. It is
// allocated even when the given cell is out of range.
void TStringGridPlus::SetCellStyle(std::int32_t col, std::int32_t row, TCellStyle style) {
    if (styles_.empty()) {
        const std::int32_t n = rows_ <= kSmallStyleRows ? kSmallStyleRows : kLargeStyleRows;
        styles_.assign(static_cast<std::size_t>(n) * kGridMaxCols, sgNormal);
    }
    // The matrix never grows: a style beyond its room is not kept.
    if (col < 0 || col >= kGridMaxCols || row < 0) return;
    // Rows past the allocated room fall outside styles_ and are dropped. For example, with room
    // for 20 rows, row 20 in column 0 gives k = 300, which equals the size, so nothing is stored.
    const std::size_t k = static_cast<std::size_t>(row) * kGridMaxCols + col;
    if (k < styles_.size()) styles_[k] = style;
}

// Cells without a stored style, and every cell before the matrix exists, read as sgNormal.
TCellStyle TStringGridPlus::GetCellStyle(std::int32_t col, std::int32_t row) const {
    if (col < 0 || col >= kGridMaxCols || row < 0) return sgNormal;
    const std::size_t k = static_cast<std::size_t>(row) * kGridMaxCols + col;
    return k < styles_.size() ? styles_[k] : sgNormal;
}

// Repaints only on a real change, through OnInvalidate when one is set.
void TStringGridPlus::SetMarkedRow(std::int32_t row) {
    if (row == MarkedRow) return;
    MarkedRow = row;
    Invalidate();
}

// Only the first cols_ entries of the line are used; row 0 is the header row.
void TStringGridPlus::SetHeadLine(const THeadLine& line) {
    for (std::int32_t c = 0; c < cols_; ++c) SetCell(c, 0, line[c]);
}

void TStringGridPlus::HideColumn(std::int32_t col) {
    if (col >= 0 && col < kGridMaxCols) ColVisible[col] = false;
}

void TStringGridPlus::UnhideColumn(std::int32_t col) {
    if (col >= 0 && col < kGridMaxCols) ColVisible[col] = true;
}

void TStringGridPlus::InvalidateTextWidths() { std::fill(widths_.begin(), widths_.end(), -1); }

// The caller must pass a cell inside the grid, since there is no range check. A cached entry
// counts only if its low bit matches the wanted boldness. For example, width 37 bold is stored as
// 75; a plain request then sees bit 1, measures again and overwrites the entry. Empty text is 0
// without calling the measurer, and a negative measurement is stored as 0.
std::int32_t TStringGridPlus::CachedWidth(std::int32_t col, std::int32_t row, bool bold, TTextMeasurer& m) {
    const std::size_t k = static_cast<std::size_t>(row) * cols_ + col;
    const std::int32_t cached = widths_[k];
    if (cached >= 0 && (cached & 1) == (bold ? 1 : 0)) return cached >> 1;
    const std::string& text = cells_[k];
    const std::int32_t w = text.empty() ? 0 : std::max<std::int32_t>(0, m.TextWidth(text, bold));
    widths_[k] = (w << 1) | (bold ? 1 : 0);
    return w;
}

// Computes each visible column's natural width and squeezes or spreads the widths toward the
// client width. It then copies the result into ColWidths for visible columns.
void TStringGridPlus::FitColumnWidths(TTextMeasurer& m) {
    // Cached widths belong to the measurer that took them; another measurer could give other
    // widths, so all are dropped.
    if (widthsBy_ != &m) {
        InvalidateTextWidths();
        widthsBy_ = &m;
    }
    // The space to fill is the client width plus 6 pixels, with 2 more when ScrollBars is
    // ssHorizontal or ssBoth.
    std::int32_t available = ClientWidth + 6;
    if (ScrollBars == TScrollBars::ssHorizontal || ScrollBars == TScrollBars::ssBoth) available += 2;

    for (std::int32_t c = cols_ - 1; c >= 0; --c) {
        if (!ColVisible[c]) {
            ColWidths[c] = 0;
            CalcWidths[c] = 0;
            continue;
        }
        std::int32_t widest = 0;
        // Row 0 is always measured bold, as the header; the widest text plus 4 pixels of padding
        // gives the natural width.
        for (std::int32_t r = rows_ - 1; r >= 0; --r)
            widest = std::max(widest, CachedWidth(c, r, ColBold[c] || r == 0, m));
        CalcWidths[c] = widest + 4;
    }
    // Columns beyond cols_ add nothing to the sums below.
    for (std::int32_t c = cols_; c < kGridMaxCols; ++c) CalcWidths[c] = 0;

    // Adds one pixel of grid line between visible columns: three visible columns of 50, 60 and 70
    // total 180 + 2 = 182. Hidden columns add their CalcWidths of 0.
    auto totalWidth = [&]() {
        std::int64_t t = 0;
        std::int32_t vis = 0;
        for (std::int32_t c = 0; c < cols_; ++c) {
            if (ColVisible[c]) ++vis;
            t += CalcWidths[c];
        }
        return t + vis - 1;
    };
    std::int32_t visCount = 0;
    std::int32_t leftEnd = 0;
    for (std::int32_t c = 0; c < cols_; ++c) {
        if (ColVisible[c]) ++visCount;
        // leftEnd ends up one past the last left-justified column; it bounds the columns that the
        // last shrink step takes from.
        if (JustStyles[c] == sgLeft) leftEnd = c + 1;
    }
    std::int64_t total = totalWidth();
    // A grid that scrolls sideways keeps its texts whole: it gets wider than its view instead.
    const bool sideways = ScrollBars == TScrollBars::ssHorizontal || ScrollBars == TScrollBars::ssBoth ||
                          ScrollBars == TScrollBars::ssAutoHorizontal || ScrollBars == TScrollBars::ssAutoBoth;

    // As a first squeeze, columns 1 to 3 together give up the excess in proportion, but only if
    // they would keep at least 61 pixels together. For example, widths summing to 300 with an
    // excess of 60 scale by 0.8, so 100 becomes 81 after the +1.
    if (total > available && cols_ > 3 && !sideways) {
        const std::int64_t excess = total - available;
        const std::int64_t s = static_cast<std::int64_t>(CalcWidths[1]) + CalcWidths[2] + CalcWidths[3];
        if (s > excess && s - excess >= 61) {
            const double ratio = static_cast<double>(s - excess) / static_cast<double>(s);
            for (std::int32_t c = 1; c <= 3; ++c)
                CalcWidths[c] = static_cast<std::int32_t>(CalcWidths[c] * ratio + 1);
            total = totalWidth();
        }
    }

    // Spare room goes to the visible columns from 1 on, while column 0 keeps its width. Example: a
    // spare of 50 with 4 visible columns including column 0 gives each = 50/4 - 1 = 11. Three
    // columns get 11, and the remaining 17 pixels are handed out one at a time as 6, 6 and 5.
    if (total < available) {
        std::int64_t spare = available - total;
        const std::int64_t each = visCount > 0 ? spare / visCount - 1 : 0;
        bool anyShown = false;
        for (std::int32_t c = 1; c < cols_; ++c) anyShown = anyShown || ColVisible[c];
        if (each > 0) {
            for (std::int32_t c = 1; c < cols_; ++c)
                if (ColVisible[c]) CalcWidths[c] += static_cast<std::int32_t>(each);
            spare -= static_cast<std::int64_t>(visCount - 1) * each;
        }
        std::int32_t c = 1;
        // anyShown keeps this loop from running forever when no column from 1 on is visible.
        while (spare >= 1 && anyShown) {
            if (c >= cols_) c = 1;
            if (ColVisible[c]) {
                ++CalcWidths[c];
                --spare;
            }
            ++c;
        }
    } else if (total > available && !sideways) {
        // As a last resort, pixels are taken one by one, round robin, from columns 1 up to the
        // last left-justified column (or column 1 alone). A column gives a pixel only while its
        // width is at least cols_. The loop stops when no column from the current one to the last
        // is wider than 16, or when a full round took nothing.
        std::int64_t over = total - available;
        const std::int32_t last = leftEnd <= 1 ? 1 : std::min(leftEnd - 1, cols_ - 1);
        std::int32_t c = 1;
        bool tookInRound = false;
        while (over > 0 && last >= 1 && cols_ > 1) {
            const std::int32_t w = CalcWidths[c];
            if (w >= 1 && w >= cols_) {
                --CalcWidths[c];
                --over;
                tookInRound = true;
            } else if (w >= 1) {
                bool wider = false;
                for (std::int32_t k = c; k <= last; ++k) wider = wider || CalcWidths[k] > 16;
                if (!wider) break;
            }
            if (++c > last) {
                // A whole round without a pixel to take would never end.
                if (!tookInRound) break;
                tookInRound = false;
                c = 1;
            }
        }
    }

    // Hidden columns already got 0 above; visible ones take their computed width.
    for (std::int32_t c = 0; c < cols_; ++c)
        if (ColVisible[c] && ColWidths[c] != CalcWidths[c]) ColWidths[c] = CalcWidths[c];
}

// Lines are the shown columns joined without quoting; a failing final close also counts as -2.
std::int32_t TStringGridPlus::SaveToCSV(const std::string& fileName) const {
    // A pipe or a device is not created as a file: nothing is written to it.
    const int fd = OpenRegularFile(fileName, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0) return -1;
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        ::close(fd);
        return -1;
    }
    // Rows below the last one with any text are room, not data.
    std::int32_t end = rows_;
    // A row counts as blank when every shown column is empty, so hidden texts do not keep a row.
    // Row 0 is always written, even when blank.
    auto blank = [&](std::int32_t r) {
        for (std::int32_t c = 0; c < cols_; ++c)
            if (ColVisible[c] && !Cell(c, r).empty()) return false;
        return true;
    };
    while (end > 1 && blank(end - 1)) --end;
    std::string line;
    for (std::int32_t r = 0; r < end; ++r) {
        line.clear();
        for (std::int32_t c = 0; c < cols_; ++c) {
            if (!ColVisible[c]) continue;
            line += Cell(c, r);
            // A separator follows every shown column except the grid's last column.
            if (c < cols_ - 1) line += ';';
        }
        std::string out;
        out.reserve(line.size() + 1);
        // The two-byte UTF-8 micro sign (U+00B5) is written as the ASCII letter u; every other
        // byte is copied as is.
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (static_cast<unsigned char>(line[i]) == 0xC2 && i + 1 < line.size() &&
                static_cast<unsigned char>(line[i + 1]) == 0xB5) {
                out += 'u';
                ++i;
            } else {
                out += line[i];
            }
        }
        out += '\n';
        // A short write closes the stream and returns -2; lines already written stay in the file.
        if (std::fwrite(out.data(), 1, out.size(), f) != out.size()) {
            std::fclose(f);
            return -2;
        }
    }
    // Buffered bytes are flushed at close, so a failing close is also a failed write.
    if (std::fclose(f) != 0) return -2;
    return 0;
}

// Each style maps to a fixed RGB colour; sgText and any other value fall back to black.
TPaintColour TStringGridPlus::ColStyleColour(TColStyle s) {
    switch (s) {
        case sgTime: return Rgb(0x800000);
        case sgChildTime: return Rgb(0x000080);
        default: return Rgb(0x000000);
    }
}

// sgBHelp follows the theme's button face; sgBNormal and unknown values are white.
TPaintColour TStringGridPlus::BGStyleColour(TBGStyle s) {
    switch (s) {
        case sgBLight: return Rgb(0xFFFBF0);
        case sgBHelp: return SysColour(TSysColour::ButtonFace);
        default: return Rgb(0xFFFFFF);
    }
}

// The three comparison styles get their frame colours; sgNormal and sgNone fall back to black.
TPaintColour TStringGridPlus::CellStyleColour(TCellStyle s) {
    switch (s) {
        case sgFaster: return Rgb(0x008000);
        case sgSlower: return Rgb(0xFF0000);
        case sgOnePercent: return Rgb(0x800080);
        default: return Rgb(0x000000);
    }
}

// Header cells (fixed) get a raised edge and centred text. Other cells get a marked, striped or
// styled background, grid lines and, for comparison styles, an inner frame.
TCellPaintPlan TStringGridPlus::DrawCell(std::int32_t col, std::int32_t row, const TGridRect& rect, bool fixed,
                                         TTextMeasurer& m) {
    TCellPaintPlan plan;
    // Forces the style matrix into existence, so its size is fixed by the row count at the first
    // paint.
    if (styles_.empty()) SetCellStyle(0, 0, sgNormal);
    const TCellStyle style = GetCellStyle(col, row);
    // sgNone leaves the cell area untouched.
    if (style == sgNone) {
        plan.Paint = false;
        return plan;
    }
    // Column arrays are read at a clamped index so that an out-of-range col cannot index past
    // them; that cell's text is then empty.
    const std::int32_t c = std::clamp<std::int32_t>(col, 0, kGridMaxCols - 1);
    const std::string& full = Cell(col, row);
    plan.Bold = ColBold[c];
    plan.Text = full;
    std::int32_t tw = full.empty() ? 0 : m.TextWidth(full, plan.Bold);
    // Texts that are not right-justified are shortened with ".." until they fit the column width
    // less 4 pixels; right-justified ones are drawn whole.
    if (JustStyles[c] != sgRight) {
        // Cuts fall between characters only; the shortest keeps the first two bytes, or the
        // whole character that the second byte belongs to.
        std::size_t shortest = std::min<std::size_t>(2, full.size());
        while (!IsUtf8CharStart(full, shortest)) ++shortest;
        // Each pass steps back one whole UTF-8 character and measures again, stopping at the
        // shortest cut even if the text is still too wide. For example, "éa" (C3 A9 61) has a
        // character start at byte 2, so its shortest form is "é..".
        std::size_t cut = full.size();
        while (ColWidths[c] - 4 < tw && cut > shortest) {
            do --cut;
            while (cut > shortest && !IsUtf8CharStart(full, cut));
            plan.Text = full.substr(0, cut) + "..";
            tw = m.TextWidth(plan.Text, plan.Bold);
        }
    }
    const std::int32_t width = rect.Right - rect.Left;
    plan.TextColour = ColStyleColour(ColStyles[c]);
    plan.TextY = rect.Top + 3;
    // Header cells get the theme's button face and centred text. Edges are highlight on the left
    // and top, black on the right and bottom, plus a shadow line one pixel inside those. The
    // method returns before the marked-row colour and the frame.
    if (fixed) {
        plan.Background = SysColour(TSysColour::ButtonFace);
        plan.TextX = rect.Left + (width - 3 - tw) / 2 + 2;
        const TPaintColour hi = SysColour(TSysColour::Highlight), black = Rgb(0), sh = SysColour(TSysColour::Shadow);
        plan.Lines = {{rect.Left, rect.Bottom, rect.Left, rect.Top, hi},
                      {rect.Left, rect.Top, rect.Right, rect.Top, hi},
                      {rect.Right, rect.Top, rect.Right, rect.Bottom, black},
                      {rect.Right, rect.Bottom, rect.Left, rect.Bottom, black},
                      {rect.Right - 1, rect.Top - 1, rect.Right - 1, rect.Bottom - 1, sh},
                      {rect.Right - 1, rect.Bottom - 1, rect.Left + 1, rect.Bottom - 1, sh}};
        return plan;
    }
    // The marked row wins over striping, except in column 0. Data columns on even rows get a light
    // grey stripe, and the rest get the column's background style.
    if (row == MarkedRow && col != 0)
        plan.Background = Rgb(0xA6CAF0);
    else if (col > 0 && row % 2 == 0)
        plan.Background = Rgb(0xF7F7F7);
    else
        plan.Background = BGStyleColour(BGStyles[c]);
    // sgCenter centres the text in the width less 2 pixels; left and right keep 2 pixels from
    // their edge.
    switch (JustStyles[c]) {
        case sgLeft: plan.TextX = rect.Left + 2; break;
        case sgRight: plan.TextX = rect.Left + width - 2 - tw; break;
        case sgCenter: plan.TextX = rect.Left + (width - 2 - tw) / 2; break;
    }
    const TPaintColour silver = Rgb(0xC0C0C0);
    plan.Lines = {{rect.Left, rect.Top, rect.Right, rect.Top, silver},
                  {rect.Right, rect.Top, rect.Right, rect.Bottom, silver},
                  {rect.Right, rect.Bottom, rect.Left, rect.Bottom, silver},
                  {rect.Left, rect.Bottom, rect.Left, rect.Top, silver}};
    // The frame sits one pixel inside the grid line, in the style's colour.
    if (style == sgFaster || style == sgSlower || style == sgOnePercent) {
        plan.HasFrame = true;
        plan.FrameColour = CellStyleColour(style);
        plan.FrameRect = {rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1};
    }
    return plan;
}

}  // namespace kes
