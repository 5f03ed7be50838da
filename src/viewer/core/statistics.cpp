/*
 * Fills the result pages of a loaded run from the measurement table T: it clears them, builds the
 * unit and class sum lists and the three top lists with their bar charts, fills the details table,
 * appends the never-called routines after the measured records and lists the start points. The
 * fills order records through T's SortIndex and read it from its end, so the first grid row gets
 * the last sorted position. FillTopTables and FillStartPoints reset SortIndex to identity when
 * they finish; FillGroups leaves its class ordering in place. FillStartPoints copies its cells
 * from the details grid, so it needs FillDetails to have run first.
 */
#include <algorithm>
#include <memory>

#include "support/utf8_stream.h"
#include "support/utf8_text.h"
#include "viewer/core/ordering.h"
#include "viewer/core/result_files.h"
#include "viewer/core/time_format.h"
#include "viewer/core/viewer_core.h"

namespace kes {

// Styles cells 7 and 11 of a grid row from the record's ChangeFlag and ChangeFlagChild. Without a
// history comparison both cells are set to normal, which also removes any colours left from an
// earlier run.
void TViewerCore::ColourHistoryCells(std::int32_t record, std::int32_t row, TStringGridPlus& grid) {
    const TMessDaten& r = T.Rec(record);
    auto style = [&](TVergleich flag) {
        if (!HistoryCompared) return sgNormal;
        switch (flag) {
            case TVergleich::ergSchneller: return sgFaster;
            case TVergleich::ergLangsamer: return sgSlower;
            default: return sgNormal;
        }
    };
    grid.SetCellStyle(7, row, style(r.ChangeFlag));
    grid.SetCellStyle(11, row, style(r.ChangeFlagChild));
}

void TViewerCore::RelayoutResultGrids() {
    for (TStringGridPlus* g : {&Grids.StringGridDet, &Grids.StringGridRT, &Grids.StringGridCall,
                               &Grids.StringGridChild, &Grids.StringGridStart})
        g->FitColumnWidths(*measurer_);
}

// Resets every result page. Grid rows whose number is above T.Capacity() have no record behind
// them, so only their cells are cleared; for the other rows, columns 5 to 15 of the record are set
// to 0.
void TViewerCore::ClearPages() {
    TStringGridPlus& det = Grids.StringGridDet;
    det.SetMarkedRow(-1);
    for (TPaintBoxG* b : {&Grids.GaugesRT, &Grids.GaugesCALL, &Grids.GaugesChild, &Grids.GaugesOBJ, &Grids.GaugesUni})
        b->ClearValues();
    for (std::int32_t r = 1; r < det.RowCount(); ++r) {
        for (std::int32_t c : {3, 7, 11}) det.SetCellStyle(c, r, sgNormal);
        for (std::int32_t c = 0; c < 15; ++c) det.SetCell(c, r, std::string());
        if (r <= T.Capacity())
            for (std::int32_t c = 5; c <= 15; ++c) T.Rec(r).ColumnValue(c) = 0;
    }
    // The table holds the rows of the run it shows, nothing below them.
    det.SetRowCount(1);
    // The top and sum grids keep rows 1 to 12 and are emptied without shrinking. The top text
    // grids use 15 columns; the graph and sum grids use 6.
    for (std::int32_t r = 1; r <= 12; ++r) {
        for (TStringGridPlus* g : {&Grids.StringGridRT, &Grids.StringGridCall, &Grids.StringGridChild}) {
            g->SetCellStyle(7, r, sgNormal);
            g->SetCellStyle(11, r, sgNormal);
            for (std::int32_t c = 0; c < 15; ++c) g->SetCell(c, r, std::string());
        }
        for (TStringGridPlus* g : {&Grids.StringGridTTRT, &Grids.StringGridTTCall, &Grids.StringGridTTChild,
                                   &Grids.StringGridObj, &Grids.StringGridUni})
            for (std::int32_t c = 0; c < 6; ++c) g->SetCell(c, r, std::string());
    }
    RelayoutResultGrids();
    host_->GridsRepaint();
}

void TViewerCore::FillGroups() {
    const std::int32_t n = T.MethodCount;
    auto fill = [&](std::int32_t groups, TStringGridPlus& grid, TPaintBoxG& bars) {
        if (groups <= 0) return;
        // At most TopCount rows are shown. Row r takes the record at sort position n-r+1, so row 1
        // shows the group that was sorted last.
        const std::int32_t rows = std::min(groups, TopCount);
        for (std::int32_t r = 1; r <= rows; ++r) {
            const TMessDaten& rec = T.Rec(T.SortIndex(n - r + 1));
            grid.SetCell(0, r, IntText(r));
            grid.SetCell(1, r, rec.Unit());
            grid.SetCell(2, r, rec.Class());
            grid.SetCell(3, r, rec.Method());
            // A group's share of TotalRT, clamped to 0..100; for example a GroupSum of 250 with a
            // TotalRT of 1000 gives 25.00 and a bar of 25. A TotalRT of 0 gives 0 and avoids the
            // division.
            const double p =
                TotalRT == 0 ? 0.0 : ClampPercent(static_cast<double>(rec.GroupSum) * 100.0 / static_cast<double>(TotalRT));
            grid.SetCell(5, r, PaddedPercent(p));
            grid.SetCell(4, r, FormatCycles(T, rec.GroupSum));
            bars.Values[r] = BarValue(p);
        }
        bars.ShowValues();
    };
    // The keys are written into the records' own buffers: no allocation per routine.
    for (std::int32_t i = 1; i <= n; ++i) {
        TMessDaten& r = T.Rec(i);
        r.SortName.assign(r.Unit());
        UpperAsciiInPlace(r.SortName);
        T.SortIndex(i) = i;
    }
    // When TopCount is 1 or less there is no sort, and the index stays as it was just set, in
    // record order.
    if (TopCount > 1) SortIndexByNameThenRT(T, 1, n);
    fill(BuildUnitGroups(T, 1, n), Grids.StringGridUni, Grids.GaugesUni);

    for (std::int32_t i = 1; i <= n; ++i) {
        TMessDaten& r = T.Rec(i);
        // Every record whose class is "---" gets the same key, whatever its unit.
        if (r.Class() == "---") {
            r.SortName.assign("---");
        } else {
            r.SortName.assign(r.Unit()).append(r.Class());
            UpperAsciiInPlace(r.SortName);
        }
        T.SortIndex(i) = i;
    }
    if (TopCount > 1) SortIndexByNameThenRT(T, 1, n);
    fill(BuildClassGroups(T, 1, n), Grids.StringGridObj, Grids.GaugesOBJ);
}

void TViewerCore::FillTopTables() {
    const std::int32_t n = T.MethodCount;
    // Each entry pairs one sort with its grids. textCol is the record column whose text goes into
    // column 4 of the graph grid; valueCol is the record value that gives both the percent text
    // and the bar.
    struct TTop {
        void (*sort)(TMessTables&, std::int32_t, std::int32_t, std::int32_t);
        TStringGridPlus* text;
        TStringGridPlus* graph;
        TPaintBoxG* bars;
        std::int32_t textCol, valueCol;
    };
    const TTop tops[3] = {
        {SortIndexByRTSum, &Grids.StringGridRT, &Grids.StringGridTTRT, &Grids.GaugesRT, 10, 5},
        {SortIndexByCalls, &Grids.StringGridCall, &Grids.StringGridTTCall, &Grids.GaugesCALL, 6, 5},
        {SortIndexByRTSumChild, &Grids.StringGridChild, &Grids.StringGridTTChild, &Grids.GaugesChild, 14, 15},
    };
    for (const TTop& top : tops) {
        // Each list starts from record order, so the ordering of one list cannot affect the next.
        T.IdentitySortIndex(n);
        if (TopCount > 1) top.sort(T, 1, n, TopCount);
        // With n = 100, row 1 shows sort position 100 and row 3 shows position 98.
        for (std::int32_t r = 1; r <= TopCount; ++r) {
            const std::int32_t idx = T.SortIndex(n - r + 1);
            const TMessDaten& rec = T.Rec(idx);
            top.text->SetCell(0, r, IntText(r));
            // Record columns 2 to 15 go into grid columns 1 to 14; column 0 holds the rank.
            for (std::int32_t c = 2; c <= 15; ++c) top.text->SetCell(c - 1, r, rec.ColumnText(c));
            top.graph->SetCell(0, r, IntText(r));
            top.graph->SetCell(1, r, rec.Unit());
            top.graph->SetCell(2, r, rec.Class());
            top.graph->SetCell(3, r, rec.Method());
            top.graph->SetCell(4, r, rec.ColumnText(top.textCol));
            top.graph->SetCell(5, r, PlainPercent(rec.ColumnValue(top.valueCol)));
            top.bars->Values[r] = BarValue(rec.ColumnValue(top.valueCol));
            ColourHistoryCells(idx, r, *top.text);
        }
        top.bars->ShowValues();
    }
    T.IdentitySortIndex(n);
}

// Row i of the details grid shows record i, and the record's value 16 keeps that row number. With
// no measured records the grid is left as it is.
void TViewerCore::FillDetails() {
    const std::int32_t n = T.MethodCount;
    if (n <= 0) return;
    TStringGridPlus& det = Grids.StringGridDet;
    det.SetRowCount(n + 1);
    Status(" Preparing tables");
    for (std::int32_t i = 1; i <= n; ++i) {
        TMessDaten& r = T.Rec(i);
        r.ColumnValue(16) = i;
        det.SetCell(0, i, RunText);
        // Column 3 gets the one-percent style when the record's value 5 is at least 1.0.
        det.SetCellStyle(3, i, r.ColumnValue(5) >= 1.0 ? sgOnePercent : sgNormal);
        for (std::int32_t c = 2; c <= 15; ++c) det.SetCell(c - 1, i, r.ColumnText(c));
        ColourHistoryCells(i, i, det);
    }
}

// Appends one record for each line of the never-called file, placed after the measured records. If
// the stream cannot be opened (its constructor throws or its Status is above 0), none are added
// and NotCalledBut stays false.
void TViewerCore::ReadNeverCalled() {
    Controls.NotCalledBut = false;
    NeverCalledCount = 0;
    std::unique_ptr<TUTF8Stream> s;
    try {
        s = std::make_unique<TUTF8Stream>(NeverCalledFileName(ResultsFileName), kUtf8Read);
    } catch (...) {
        return;
    }
    if (s->Status > 0) return;
    Status("Preparing tables ...");
    const std::int32_t first = T.MethodCount + 1;
    std::string line;
    while (!s->Eof()) {
        s->ReadLn(line);
        // A read error or an empty line ends the list.
        if (s->Status > 0 || line.empty()) break;
        // Measured and never-called routines share the table's 64001 positions.
        if (T.MethodCount + NeverCalledCount >= kMaxRecords) break;
        ++NeverCalledCount;
        const std::int32_t pos = T.MethodCount + NeverCalledCount;
        // The table is grown to position pos before the record is reached through Rec.
        T.Reserve(pos);
        TMessDaten& r = T.Rec(pos);
        r.Reset();
        // The first two fields go to columns 2 and 3. Everything after them goes to column 4
        // unsplit, so a method text may contain the separator.
        TFieldSplitter sp(line);
        r.ColumnText(2) = std::string(sp.Next());
        r.ColumnText(3) = std::string(sp.Next());
        r.ColumnText(4) = std::string(sp.Rest());
        for (std::int32_t c = 2; c <= 4; ++c) MakeValidUtf8(r.ColumnText(c));
        // The sort key is built only after the three texts have been made valid UTF-8.
        MakeSortNameInto(r.SortName, r.Unit(), r.Class(), r.Method());
    }
    if (NeverCalledCount > 0) {
        Status("Sorting ...");
        Controls.NotCalledBut = true;
        // Only the appended range, from first to the end, is sorted; the measured records keep
        // their positions.
        SortRecordsByName(T, first, T.MethodCount + NeverCalledCount);
    }
}

void TViewerCore::ClearStartPoints() {
    TStringGridPlus& g = Grids.StringGridStart;
    g.ClearRows(1, g.RowCount() - 1);
    g.SetRowCount(1);
}

// When there is no call graph, a notice is shown instead of a list. Otherwise it lists the records
// marked IsStartPoint, with the record sorted last first.
void TViewerCore::FillStartPoints() {
    TStringGridPlus& g = Grids.StringGridStart;
    const std::int32_t n = T.MethodCount;
    std::int32_t count = 0;
    if (!T.CallGraphPresent) {
        ClearStartPoints();
        g.SetRowCount(5);  // the notice takes rows 2 and 4
        g.SetCell(1, 2, "Function");
        g.SetCell(2, 2, "not");
        g.SetCell(3, 2, "availlable !!!");
        g.SetCell(1, 4, "CallGraph");
        g.SetCell(2, 4, "data");
        g.SetCell(3, 4, "necessary !!!");
    } else {
        if (n > 0) {
            // Only the start points' order matters: without ties among them it needs no sort
            // of all routines.
            std::vector<std::int32_t> starts;
            for (std::int32_t i = 1; i <= n; ++i)
                if (T.Rec(i).IsStartPoint) starts.push_back(i);
            T.IdentitySortIndex(n);
            // If OrderDistinctByRTSumChild returns true, the start points stay in record order. If
            // it returns false, all routines are sorted and the start points are collected again
            // in sorted order.
            if (TopCount > 1 && !OrderDistinctByRTSumChild(T, starts)) {
                SortIndexByRTSumChild(T, 1, n);
                starts.clear();
                for (std::int32_t pos = 1; pos <= n; ++pos)
                    if (T.Rec(T.SortIndex(pos)).IsStartPoint) starts.push_back(T.SortIndex(pos));
            }
            const TStringGridPlus& det = Grids.StringGridDet;
            // The vector is read backwards so the highest sort position fills row 1. Each row
            // copies the 15 cells of details row rec.
            for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
                const std::int32_t rec = *it;
                ++count;
                if (g.RowCount() <= count) g.SetRowCount(count + 1);
                for (std::int32_t c = 0; c < 15; ++c) g.SetCell(c, count, det.Cell(c, rec));
            }
            T.IdentitySortIndex(n);
        }
        // The grid is cut back to count+1 rows, so no rows remain from a longer earlier list; with
        // no start points only the header row is left.
        g.SetRowCount(count + 1);
    }
}

}  // namespace kes
