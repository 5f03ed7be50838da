/*
 * Sorts the details grid and refills it from a command table: each sort id picks no sort, a text
 * sort or a value sort on two key columns, plus the direction the sorted index is read. Header
 * clicks go through ApplySortId to SortCommand and one of the two fill methods, which record the
 * sort id so a second click on the same column reverses the rows. Also writes the history file,
 * exports a grid page as CSV, finds measured records by exact names with their history averages,
 * and frees the per-record texts.
 */
#include <algorithm>

#include "support/utf8_stream.h"
#include "viewer/core/ordering.h"
#include "viewer/core/result_files.h"
#include "viewer/core/time_format.h"
#include "viewer/core/viewer_core.h"

namespace kes {

namespace {
struct TSortCommand {
    std::int32_t id;
    // None keeps the identity order, Texts sorts through SortIndexByTexts and Values through
    // SortIndexByValues, each given k1 and k2 as its key columns.
    enum { None, Texts, Values } kind;
    std::int32_t k1, k2;
    bool ascending;
};
// Sort id, keys and the direction of the fill.
constexpr TSortCommand kCommands[] = {
    {2, TSortCommand::None, 0, 0, true},      {3, TSortCommand::Texts, 3, 4, true},
    {4, TSortCommand::Texts, 4, 3, true},     {5, TSortCommand::Values, 5, 16, false},
    {6, TSortCommand::Values, 6, 10, false},  {7, TSortCommand::Values, 7, 10, false},
    {8, TSortCommand::Values, 8, 10, false},  {9, TSortCommand::Values, 9, 10, false},
    {10, TSortCommand::Values, 10, 16, false}, {11, TSortCommand::Values, 11, 14, false},
    {12, TSortCommand::Values, 12, 14, false}, {13, TSortCommand::Values, 13, 14, false},
    {14, TSortCommand::Values, 14, 16, false}, {15, TSortCommand::Values, 15, 16, false},
    {17, TSortCommand::Values, 17, 10, false}, {18, TSortCommand::Values, 18, 14, false},
};
}  // namespace

void TViewerCore::SortCommand(std::int32_t id) {
    const TSortCommand* cmd = nullptr;
    // A linear search of the table; ids not in it, such as 1 or 16, do nothing.
    for (const TSortCommand& c : kCommands)
        if (c.id == id) cmd = &c;
    // With no record or a single one there is nothing to order.
    if (!cmd || T.MethodCount <= 1) return;
    // Ids 17 and 18 also drop the marked row and hide the history and BT forms.
    const bool change = id == 17 || id == 18;
    if (change) Grids.StringGridDet.SetMarkedRow(-1);
    // The index starts from identity each time, so id 2 shows the records in table order.
    T.IdentitySortIndex(T.MethodCount);
    if (cmd->kind == TSortCommand::Texts) SortIndexByTexts(T, 1, T.MethodCount, cmd->k1, cmd->k2);
    if (cmd->kind == TSortCommand::Values) SortIndexByValues(T, 1, T.MethodCount, cmd->k1, cmd->k2);
    if (cmd->ascending)
        FillDetailsAscending(id);
    else
        FillDetailsDescending(id);
    if (change) {
        host_->HideHistForm();
        host_->HideBTForm();
    }
}

void TViewerCore::ApplySortId(std::int32_t id) {
    host_->HideHistForm();
    host_->HideBTForm();
    Grids.StringGridDet.SetMarkedRow(-1);
    // From here only ids 2..15 are sorted; 17 and 18 are applied only by direct calls to
    // SortCommand.
    if (id >= 2 && id <= 15) SortCommand(id);
}

void TViewerCore::DetailsHeaderClicked(std::int32_t col) {
    if (col < 1 || col >= Grids.StringGridDet.ColCount()) return;
    // The sort id is one more than the grid column: clicking column 4 sorts by id 5, and clicking
    // it again reverses the rows.
    if (col + 1 == SortId) ReverseOrder = !ReverseOrder;
    ApplySortId(col + 1);
}

namespace {
template <class Core, class Next>
void FillRows(Core& core, TStringGridPlus& det, std::int32_t n, bool reverse, Next position) {
    // Reverse writes from the bottom row upwards, so a descending fill with ReverseOrder shows
    // ascending rows.
    std::int32_t row = reverse ? n : 1;
    for (std::int32_t k = 1; k <= n; ++k) {
        // position maps the k-th row to a place in the sort index: k itself for ascending, n-k+1
        // for descending.
        const std::int32_t rec = core.T.SortIndex(position(k));
        const TMessDaten& r = core.T.Rec(rec);
        // Record columns 2..15 fill grid columns 1..14.
        for (std::int32_t c = 2; c <= 15; ++c) det.SetCell(c - 1, row, r.ColumnText(c));
        // Grid column 3 is styled sgOnePercent when column value 5 is at least 1.
        det.SetCellStyle(3, row, r.ColumnValue(5) >= 1 ? sgOnePercent : sgNormal);
        core.ColourHistoryCells(rec, row, det);
        row += reverse ? -1 : 1;
    }
}
}  // namespace

void TViewerCore::FillDetailsAscending(std::int32_t id) {
    const std::int32_t n = T.MethodCount;
    FillRows(*this, Grids.StringGridDet, n, ReverseOrder, [](std::int32_t k) { return k; });
    // SortId is kept so that DetailsHeaderClicked can tell a second click on the same column.
    SortId = id;
}

void TViewerCore::FillDetailsDescending(std::int32_t id) {
    const std::int32_t n = T.MethodCount;
    FillRows(*this, Grids.StringGridDet, n, ReverseOrder, [n](std::int32_t k) { return n - k + 1; });
    SortId = id;
}

std::int32_t TViewerCore::WriteHistoryFile(const std::string& fileName) {
    // Nothing is written before a run has been loaded.
    if (!runLoaded_) return kNoRunLoaded;
    try {
        // All lines first: a failure on the way must not leave a writer that saves half a file.
        std::string text;
        for (std::int32_t i = 1; i <= T.MethodCount; ++i) {
            const TMessDaten& r = T.Rec(i);
            text += FormatHistoryLine(r.Unit(), r.Class(), r.Method(), r.RunCalls, r.RunRTSum, r.RunRTSumChild);
            // Each line ends in CR LF.
            text += "\r\n";
        }
        TUTF8Stream w(fileName, kUtf8Write);
        w.Write(text);
        return w.Save();
    } catch (...) {
        // Any exception while building or saving gives -1.
        return -1;
    }
}

std::int32_t TViewerCore::ExportPage(std::int32_t page, const std::string& fileName) {
    if (!runLoaded_) return kNoRunLoaded;
    TStringGridPlus* g = Grids.GridOfPage(page);
    // An unknown page gives -1.
    return g ? g->SaveToCSV(fileName) : -1;
}

std::int32_t TViewerCore::FindMeasuredRecord(const std::string& unit, const std::string& cls,
                                             const std::string& method) const {
    // Only measured records are searched, comparing the exact, case-sensitive names; records start
    // at 1, so 0 means not found.
    for (std::int32_t i = 1; i <= T.MethodCount; ++i) {
        const TMessDaten& r = T.Rec(i);
        if (r.Unit() == unit && r.Class() == cls && r.Method() == method) return i;
    }
    return 0;
}

void TViewerCore::RuntimeHistoryTexts(const std::string& unit, const std::string& cls, const std::string& method,
                                      std::string& plain, std::string& child) const {
    const std::int32_t i = FindMeasuredRecord(unit, cls, method);
    if (i == 0) {
        plain = child = "???";
        return;
    }
    const TMessDaten& r = T.Rec(i);
    // A routine with no history or no calls in it shows "---", which also keeps the averages below
    // from dividing by zero.
    if (!r.InHistory || r.HistCalls == 0) {
        plain = child = "---";
        return;
    }
    // Both texts are averages per call: the plain sum and the sum with children, each divided by
    // HistCalls.
    plain = FormatTime(T, static_cast<double>(r.HistRTSum) / static_cast<double>(r.HistCalls));
    child = FormatTime(T, static_cast<double>(r.HistRTSumChild) / static_cast<double>(r.HistCalls));
}

void TViewerCore::ReleaseTexts() {
    // Measured and never-called records are covered, but never more than the table holds.
    const std::int32_t n = std::min(T.MethodCount + NeverCalledCount, T.Capacity());
    for (std::int32_t i = 1; i <= n; ++i) {
        TMessDaten& r = T.Rec(i);
        // Swapping with an empty temporary frees each string's buffer, which clear would keep.
        std::string().swap(r.SortName);
        for (std::int32_t c = 2; c <= 15; ++c) std::string().swap(r.ColumnText(c));
    }
}

}  // namespace kes
