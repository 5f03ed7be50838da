#pragma once
// What the viewer window decides without its widgets: which header column or data row a click
// hits, the column search of the details table and its paging keys, the record behind a row,
// the runtime-history texts and the extension rule of the save dialogs.
#include <cstdint>
#include <string>

#include "support/grid_model.h"
#include "viewer/core/mess_data.h"

namespace kes {

// The scrolled view of a grid: top data row, whole rows in view, rows of the grid.
struct TGridView {
    std::int32_t TopRow = 1;
    std::int32_t VisibleRows = 0;
    std::int32_t RowCount = 0;
};

// The header column under (X, Y), 0 for none (column 0, within 5 pixels of a border, right of
// the last column, or below the header row). X counts from the grid's unscrolled left edge.
std::int32_t HeaderColumnAt(const TStringGridPlus& grid, std::int32_t rowHeight, std::int32_t x, std::int32_t y);
// The grid row of the data row under Y, 0 for none (header, or a row whose column 1 is empty).
std::int32_t DataRowAt(const TStringGridPlus& grid, std::int32_t rowHeight, std::int32_t topRow, std::int32_t y);

// First row StartRow..MethodCount whose cell in column Column - 1 begins with Text (already
// upper-cased) after ASCII upper-casing; -1 when there is none. An empty Text is found nowhere.
std::int32_t FindInColumn(const TStringGridPlus& det, std::int32_t methodCount, const std::string& text,
                          std::int32_t column, std::int32_t startRow);
// Searches the edit's text in Column from StartRow; a hit is scrolled into view and marked.
// Returns the row, or 0 when nothing was found (the mark is then left alone).
std::int32_t SearchRow(TStringGridPlus& det, std::int32_t methodCount, TGridView& view, const std::string& editText,
                       std::int32_t column, std::int32_t startRow);

enum class TSearchKey : std::uint8_t { Other, PageUp, PageDown, F3, F9, Control };
// Paging keys of the search edits; True when the key was consumed. May move view.TopRow.
bool SearchNavigationKeys(TSearchKey key, bool ctrl, TGridView& view);
std::int32_t SearchStartRow(TSearchKey key, std::int32_t markedRow, const TGridView& view);
// The placeholder texts of the three edits.
inline constexpr const char* kSearchUnitText = "-Type unit to search";
inline constexpr const char* kSearchClassText = "-Type class to search";
inline constexpr const char* kSearchMethodText = "-Type method to search";
std::string SearchHint(const std::string& firstLine);

// The measured record 1..MethodCount whose unit, class and method are the texts of columns
// 1..3 of the row; 0 when none.
std::int32_t RecordOfRow(const TMessTables& t, const TStringGridPlus& grid, std::int32_t row);

// The two texts of the runtime-history popup for record Rec (0: no record): "???" without a
// record, "---" without history, else the history averages per call without and with children.
struct THistoryTexts {
    std::string A, B;
};
THistoryTexts RuntimeHistoryTexts(const TMessTables& t, std::int32_t rec);

// Name with Ext (".hst", ".csv") appended unless the first occurrence of Ext, upper-cased,
// begins at the fourth-last character.
std::string WithDefaultExtension(const std::string& name, const std::string& ext);

// The status text for a panel Width pixels wide: one line when it fits, else two, broken at
// the last blank that lets the first line fit (after a " /" when one does).
std::string StatusLines(const std::string& text, std::int32_t width, TTextMeasurer& m);
// The narrowest panel width at which StatusLines shows every line of the text whole, broken
// after " /" where the text has one.
std::int32_t StatusTwoLineWidth(const std::string& text, TTextMeasurer& m);

// The message of a click when the run has no call-graph data.
std::string NoCallGraphText();

}  // namespace kes

namespace kes {
// The browser's selection in the details table: the first unit row, then within it the class
// and the method when they are given (all upper-cased). Scrolls the row into view and marks it;
// returns it (-1 when the unit is not there: the mark is removed).
std::int32_t SelectMethodRowIn(TStringGridPlus& det, std::int32_t methodCount, TGridView& view,
                               const std::string& unitName, const std::string& className,
                               const std::string& methodName);
}  // namespace kes
