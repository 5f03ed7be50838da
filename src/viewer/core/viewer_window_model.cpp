/*
 * Holds the decisions of the viewer window, worked out without widgets. Grid clicks are hit-tested
 * by pixel arithmetic over column widths and row height. The details table has a prefix search
 * that scrolls through a TGridView, plus paging keys. A grid row is mapped back to its measured
 * record by its texts, and there are history popup texts, a save-name rule and a two-line status
 * layout measured through TTextMeasurer. The functions share no state; each reads or changes only
 * the grid or view passed in. A search runs SearchStartRow, then SearchRow (which calls
 * FindInColumn), and SelectMethodRowIn chains up to three FindInColumn calls.
 */
#include "viewer/core/viewer_window_model.h"

#include <algorithm>

#include "viewer/core/time_format.h"

namespace kes {

// Columns are laid out from the end of column 0, with a one-pixel line after each. A click counts
// only when it is at least 5 pixels inside both borders. Example: widths 20 and 50 put column 1 at
// 21..72, so x 26..67 gives 1 and x 24 gives 0. A y equal to rowHeight still counts as header.
std::int32_t HeaderColumnAt(const TStringGridPlus& grid, std::int32_t rowHeight, std::int32_t x, std::int32_t y) {
    if (y > rowHeight) return 0;
    // Columns past kGridMaxCols are never hit.
    const std::int32_t cols = std::min(grid.ColCount(), kGridMaxCols);
    std::int32_t start = grid.ColWidths[0] + 1;
    for (std::int32_t c = 1; c < cols; ++c) {
        // A hidden column has no room on the screen, so none here either.
        if (grid.ColWidths[c] <= 0) continue;
        const std::int32_t end = start + grid.ColWidths[c] + 1;
        if (start + 5 <= x && x <= end - 5) return c;
        start = end;
    }
    return 0;
}

// Slot i shows row topRow+i-1 and spans rowHeight pixels, with a one-pixel line between slots.
// Example: rowHeight 20 and topRow 5 give y 22..40 for row 5 and y 43..61 for row 6; the border
// pixels give 0. The first row with an empty column 1 ends the scan.
std::int32_t DataRowAt(const TStringGridPlus& grid, std::int32_t rowHeight, std::int32_t topRow, std::int32_t y) {
    if (y < rowHeight) return 0;
    std::int32_t begin = rowHeight + 1;
    // The slots show the rows from the top row on; the emptiness test is on the row shown there.
    for (std::int32_t i = 1; topRow + i - 1 < grid.RowCount(); ++i) {
        const std::int32_t row = topRow + i - 1;
        const std::int32_t end = begin + rowHeight;
        if (grid.Cell(1, row).empty()) return 0;
        if (begin < y && y < end) return row;
        if (y < begin) return 0;
        begin = end + 1;
    }
    return 0;
}

// Column is 1-based, so grid column column-1 is read over rows startRow (never below 0) through
// methodCount inclusive. Cells shorter than the text cannot match. Example: text "UNI" matches the
// cell "UnitA".
std::int32_t FindInColumn(const TStringGridPlus& det, std::int32_t methodCount, const std::string& text,
                          std::int32_t column, std::int32_t startRow) {
    if (text.empty()) return -1;
    for (std::int32_t r = std::max(startRow, 0); r <= methodCount; ++r) {
        const std::string& cell = det.Cell(column - 1, r);
        if (cell.size() < text.size()) continue;
        if (UpperAscii(cell.substr(0, text.size())) == text) return r;
    }
    return -1;
}

std::int32_t SearchRow(TStringGridPlus& det, std::int32_t methodCount, TGridView& view, const std::string& editText,
                       std::int32_t column, std::int32_t startRow) {
    const std::int32_t r = FindInColumn(det, methodCount, UpperAscii(editText), column, startRow);
    // A hit on the header row 0 also counts as not found.
    if (r <= 0) return 0;
    // Scrolls only when the hit is off screen, and then puts it at the top. Example: with TopRow
    // 10 and VisibleRows 20, rows 10..29 stay put, while row 30 becomes TopRow 30.
    if (r < view.TopRow || r > view.TopRow + view.VisibleRows - 1) view.TopRow = r;
    det.SetMarkedRow(r);
    return r;
}

bool SearchNavigationKeys(TSearchKey key, bool ctrl, TGridView& view) {
    switch (key) {
        case TSearchKey::PageUp:
            // The old top row becomes the bottom row. Example: TopRow 50 and VisibleRows 20 give
            // 31, never below 1.
            view.TopRow = ctrl ? 1 : std::max(view.TopRow - view.VisibleRows + 1, 1);
            return true;
        case TSearchKey::PageDown: {
            // Example: RowCount 100 and VisibleRows 20 give last 80, so TopRow 70 pages to 90 and
            // is clamped to 80.
            const std::int32_t last = view.RowCount - view.VisibleRows;
            std::int32_t n = ctrl ? last : view.TopRow + view.VisibleRows;
            if (n >= last) n = last;
            // Fewer rows than the view holds: the table stays at its start.
            view.TopRow = std::max(n, 1);
            return true;
        }
        case TSearchKey::F9:
        case TSearchKey::Control: return true;
        // Any other key is consumed only while Ctrl is held.
        default: return ctrl;
    }
}

// Keys other than F3 start from the marked row itself, or from row 1 when none is marked. F3 goes
// on after the mark while that row is in view (one row past the bottom included), and otherwise
// starts from TopRow. Example: mark 12 with TopRow 10 gives 13, while mark 5 gives 10.
std::int32_t SearchStartRow(TSearchKey key, std::int32_t markedRow, const TGridView& view) {
    if (key != TSearchKey::F3) return markedRow > 0 ? markedRow : 1;
    if (markedRow < 0) return view.TopRow;
    const std::int32_t next = markedRow + 1;
    if (next >= view.TopRow && next <= view.TopRow + view.VisibleRows) return next;
    return view.TopRow;
}

std::string SearchHint(const std::string& firstLine) {
    // The hint lines are separated by carriage returns.
    return firstLine + "\rF3 = Continue\rCtrl PageUp = Start\rCtrl PageDown = End\rPageUp, PageDown";
}

std::int32_t RecordOfRow(const TMessTables& t, const TStringGridPlus& grid, std::int32_t row) {
    const std::string& unit = grid.Cell(1, row);
    const std::string& cls = grid.Cell(2, row);
    const std::string& method = grid.Cell(3, row);
    // The loop is capped at Capacity so that Rec is never asked past its storage. The texts are
    // compared exactly, and the first matching record wins.
    const std::int32_t n = std::min(t.MethodCount, t.Capacity());
    for (std::int32_t i = 1; i <= n; ++i) {
        const TMessDaten& r = t.Rec(i);
        if (r.Unit() == unit && r.Class() == cls && r.Method() == method) return i;
    }
    return 0;
}

THistoryTexts RuntimeHistoryTexts(const TMessTables& t, std::int32_t rec) {
    if (rec <= 0) return {"???", "???"};
    const TMessDaten& r = t.Rec(rec);
    if (!r.InHistory) return {"---", "---"};
    // A history line with no calls has no average.
    if (r.HistCalls == 0) return {"---", "---"};
    // Both averages divide in double, after the zero-calls case has returned.
    const double calls = static_cast<double>(r.HistCalls);
    return {FormatTime(t, static_cast<double>(r.HistRTSum) / calls),
            FormatTime(t, static_cast<double>(r.HistRTSumChild) / calls)};
}

// Example: "run.HST" has ".hst" at 3 = 7-4 and stays as it is. "data" has no occurrence and
// becomes "data.csv". A name shorter than 4 always gets the extension.
std::string WithDefaultExtension(const std::string& name, const std::string& ext) {
    const std::string upper = UpperAscii(name);
    const std::size_t at = upper.find(UpperAscii(ext));
    if (at == std::string::npos || name.size() < 4 || at != name.size() - 4) return name + ext;
    return name;
}

// Tries each blank from index 1 on and stops at the first whose first line would be too wide. It
// keeps the last blank that fits, and separately the last such blank right after a '/'. The chosen
// blank is replaced by a newline. When no blank qualifies, the text is returned whole even if too
// wide.
std::string StatusLines(const std::string& text, std::int32_t width, TTextMeasurer& m) {
    if (m.TextWidth(text, false) <= width) return text;
    std::size_t best = std::string::npos, afterSlash = std::string::npos;
    for (std::size_t at = text.find(' ', 1); at != std::string::npos; at = text.find(' ', at + 1)) {
        if (m.TextWidth(std::string_view(text).substr(0, at), false) > width) break;
        // A break there would leave an empty second line.
        if (text.find_first_not_of(' ', at) == std::string::npos) break;  // nothing after it
        // Leading blanks are the panel's margin, not a place to break.
        if (text.find_first_not_of(' ') > at) continue;
        best = at;
        if (text[at - 1] == '/') afterSlash = at;
    }
    // A fitting break after '/' wins over a later plain blank.
    const std::size_t cut = afterSlash != std::string::npos ? afterSlash : best;
    if (cut == std::string::npos) return text;
    return text.substr(0, cut) + "\n" + text.substr(cut + 1);
}

std::int32_t StatusTwoLineWidth(const std::string& text, TTextMeasurer& m) {
    // Re-runs StatusLines at the width and checks every shown line, not just the first.
    auto fits = [&](std::int32_t width) {
        const std::string shown = StatusLines(text, width, m);
        for (std::size_t from = 0; from <= shown.size();) {
            std::size_t to = shown.find('\n', from);
            if (to == std::string::npos) to = shown.size();
            if (m.TextWidth(std::string_view(shown).substr(from, to - from), false) > width) return false;
            from = to + 1;
        }
        return true;
    };
    // Starts from the one-line width. Each blank offers the wider of its two halves, e.g. halves
    // of 40 and 25 pixels offer 40.
    std::int32_t best = m.TextWidth(text, false);
    // Only the widths of the two lines at a break can be the narrowest; the break after " /"
    // is the one meant, so it alone counts where the text has it.
    bool slashSeen = false;
    for (std::size_t at = text.find(' ', 1); at != std::string::npos; at = text.find(' ', at + 1)) {
        // A slash blank needs text after it, the same rule as in StatusLines.
        const bool slash = text[at - 1] == '/' && text.find_first_not_of(' ', at) != std::string::npos;
        if (slashSeen && !slash) continue;
        const std::int32_t w = std::max(m.TextWidth(std::string_view(text).substr(0, at), false),
                                        m.TextWidth(std::string_view(text).substr(at + 1), false));
        // The first fitting slash break is taken even when wider than best; after it, only
        // narrower slash breaks can replace it.
        if (slash && !slashSeen && fits(w)) {
            slashSeen = true;
            best = w;
        } else if (w < best && fits(w)) {
            best = w;
        }
    }
    return best;
}

std::string NoCallGraphText() {
    return "No data for CallGraph generated,\rEnable CallGraph data generation\rand run application again !";
}

}  // namespace kes

namespace kes {
// The names must already be upper-cased, since the cell checks compare them exactly with the
// upper-cased cells. The unit is searched from row 1 in grid column 1. The class search starts at
// that row in column 2, and the method search starts at the class row in column 3, each only when
// the current row's cell differs.
std::int32_t SelectMethodRowIn(TStringGridPlus& det, std::int32_t methodCount, TGridView& view,
                               const std::string& unitName, const std::string& className,
                               const std::string& methodName) {
    std::int32_t r = FindInColumn(det, methodCount, unitName, 2, 1);
    if (r > 0 && !className.empty() && UpperAscii(det.Cell(2, r)) != className)
        r = FindInColumn(det, methodCount, className, 3, r);
    if (r > 0 && !methodName.empty() && UpperAscii(det.Cell(3, r)) != methodName)
        r = FindInColumn(det, methodCount, methodName, 4, r);
    if (r > 0 && (r < view.TopRow || r > view.TopRow + view.VisibleRows - 1)) view.TopRow = r;
    // A failed search leaves -1, which removes the mark.
    det.SetMarkedRow(r > 0 ? r : -1);
    return r;
}
}  // namespace kes
