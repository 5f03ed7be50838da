/*
 * Tests TCallGraphModel, which turns the caller and callee lists of one table record into two rows
 * of display slots with texts, styles and a summary. It also keeps a back and forward history of
 * the routines shown. Most tests build a table by hand with TGraphTable, point the model at it,
 * and call CallGraphAnzeigen with a record number; the model holds only a pointer, so the table
 * must outlive it. The last test loads real result files, where peers are already table positions.
 * Slot placement is checked on its own through SlotGeometry.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "result_fixture.h"
#include "viewer/core/call_graph_model.h"
#include "viewer/core/time_format.h"

namespace kes {
namespace {

// A hand-made table: record i is routine "M<i>" of unit "U<i>".
struct TGraphTable {
    // Owns the table that the model reads. The unique_ptr keeps the table at one address, so the
    // pointer handed to the model stays valid while this struct lives.
    std::unique_ptr<TMessTables> t = std::make_unique<TMessTables>();
    explicit TGraphTable(std::int32_t n) {
        t->Reserve(n);
        t->MethodCount = n;
        // Clock rate that FormatTime uses for the time texts of the slots.
        t->CpuMHz = 1000;
        for (std::int32_t i = 1; i <= n; ++i) {
            TMessDaten& r = t->Rec(i);
            r.ColumnText(2) = "U" + std::to_string(i);
            r.ColumnText(3) = "C" + std::to_string(i);
            r.ColumnText(4) = "M" + std::to_string(i);
            // Columns 5 to 15 get placeholder texts so that every cell of the procedure row is
            // filled; ProcedureRow reads column 15 back as "t15".
            for (std::int32_t c = 5; c <= 15; ++c) r.ColumnText(c) = "t" + std::to_string(c);
        }
    }
    // Peers of record r: entries k = 0.. with peer procs[k], calls 100 + k, time 1000 * (k + 1).
    void Peers(std::int32_t r, bool callers, const std::vector<std::int32_t>& procs) {
        TMessDaten& rec = t->Rec(r);
        TCallDataA& list = callers ? rec.CallersList : rec.CalleesList;
        (callers ? rec.CallerCount : rec.CalleeCount) = static_cast<std::int32_t>(procs.size());
        // The count set above is the full list length, but at most 16 entries are stored, so a
        // longer list models a count beyond the stored entries.
        for (std::size_t k = 0; k < procs.size() && k < 16; ++k)
            list.Peers[k] = {procs[k], static_cast<std::int64_t>(100 + k), static_cast<std::int64_t>(1000 * (k + 1))};
    }
};

std::vector<std::int32_t> Range(std::int32_t from, std::int32_t count) {
    std::vector<std::int32_t> v;
    for (std::int32_t i = 0; i < count; ++i) v.push_back(from + i);
    return v;
}

// Returns the indices of the visible slots in ascending order, for comparison with an expected
// layout.
std::vector<std::int32_t> VisibleSlots(const TGraphSide& s) {
    std::vector<std::int32_t> v;
    for (std::int32_t k = 0; k < kGraphSlots; ++k)
        if (s.Slots[static_cast<std::size_t>(k)].Visible) v.push_back(k);
    return v;
}

TEST(CallGraphTest, EveryCountFillsTheRowsSymmetrically) {
    // For each peer count, this lists the visible slots on both sides. Odd counts fill outward
    // from the centre slot 0, and even counts start at slots 1 and 2, so 2 gives {1, 2} and 3
    // gives {0, 1, 2}. Counts 8 and 14 leave slot 0 empty, 15 fills every slot, and 16 adds the
    // summary.
    struct Case {
        std::int32_t n;
        std::vector<std::int32_t> slots;
        bool summary;
    } cases[] = {
        {0, {}, false},
        {1, {0}, false},
        {2, {1, 2}, false},
        {3, {0, 1, 2}, false},
        {7, Range(0, 7), false},
        {8, Range(1, 8), false},   // six inner, two outer next to the centre
        {14, Range(1, 14), false},
        {15, Range(0, 15), false},
        {16, Range(0, 15), true},
    };
    for (const Case& c : cases) {
        TGraphTable g(40);
        // Callers start at record 2 and callees at record 20, so each slot's MethodIndex shows
        // which entry landed there; 40 records cover 20 + 16.
        g.Peers(1, true, Range(2, c.n));
        g.Peers(1, false, Range(20, c.n));
        TCallGraphModel m(g.t.get());
        m.CallGraphAnzeigen(1);
        for (const TGraphSide* side : {&m.Callers, &m.Callees}) {
            EXPECT_EQ(VisibleSlots(*side), c.slots) << c.n;
            EXPECT_EQ(side->ConnectorVisible, c.n >= 1) << c.n;
            EXPECT_EQ(side->SummaryVisible, c.summary) << c.n;
        }
        if (c.n == 0) continue;
        // Entry 0 in the first slot, in the bright style; all others keep the slow one.
        const std::int32_t first = c.slots.front();
        EXPECT_EQ(m.Callers.Slots[static_cast<std::size_t>(first)].MethodIndex, 2);
        EXPECT_EQ(m.Callees.Slots[static_cast<std::size_t>(first)].MethodIndex, 20);
        for (std::int32_t k = 0; k < kGraphSlots; ++k) {
            const std::size_t i = static_cast<std::size_t>(k);
            EXPECT_EQ(m.Callers.Slots[i].Stil, k == first ? stCaller : stSlowCaller) << c.n << " slot " << k;
            EXPECT_EQ(m.Callees.Slots[i].Stil, k == first ? stCalled : stSlowCalled) << c.n << " slot " << k;
        }
    }
}

TEST(CallGraphTest, SlotTextsCallsAndTimes) {
    TGraphTable g(10);
    g.t->Rec(3).IsRecursive = true;
    g.Peers(1, true, {3, 4});
    // Entry 0 is record 3, marked recursive. With two entries it lands in slot 1, and entry 1
    // lands in slot 2.
    g.t->Rec(1).CallersList.Peers[0].PeerCalls = 1234567;
    TCallGraphModel m(g.t.get());
    m.CallGraphAnzeigen(1);
    const TGraphSlot& s = m.Callers.Slots[1];
    EXPECT_EQ(s.Unit, "U3");
    EXPECT_EQ(s.Class, "C3");
    EXPECT_EQ(s.Method, "M3");
    EXPECT_TRUE(s.Recursive);
    EXPECT_FALSE(m.Callers.Slots[2].Recursive);
    EXPECT_EQ(s.CallsText, "1234567");  // plain, no separators
    // Times come from each entry's time field, 1000 * (k + 1), formatted by FormatTime just as in
    // the table.
    EXPECT_EQ(s.TimeText, FormatTime(*g.t, 1000));
    EXPECT_EQ(m.Callers.Slots[2].TimeText, FormatTime(*g.t, 2000));
}

TEST(CallGraphTest, SixteenthEntryIsASummary) {
    for (bool cycles : {false, true}) {
        TGraphTable g(40);
        g.t->CyclesMode = cycles;
        g.Peers(1, true, Range(2, 16));
        // Entry 15 is overwritten as the aggregate. The summary text takes the count of other
        // procedures, 27, from its calls field and the summed time from its time field.
        g.t->Rec(1).CallersList.Peers[15] = {1, 27, 5000000};
        TCallGraphModel m(g.t.get());
        m.CallGraphAnzeigen(1);
        EXPECT_EQ(m.Callers.SummaryText, "+ 27 other procedures with " + FormatTime(*g.t, 5000000) +
                                             (cycles ? " Cycles" : ""));
        EXPECT_EQ(m.Callers.Slots[14].MethodIndex, 16);  // entries 0..14 fill slots 0..14
        if (cycles) {
            // In cycles mode the time is a plain number with thousands separators, followed by the
            // word Cycles.
            EXPECT_EQ(m.Callers.SummaryText, "+ 27 other procedures with 5,000,000 Cycles");
            EXPECT_EQ(m.Callers.Slots[0].TimeText, "1,000");  // cycle count without a unit
        }
    }
}

TEST(CallGraphTest, ACountBeyondTheListStopsAtSixteen) {
    TGraphTable g(40);
    g.Peers(1, false, Range(2, 16));
    // CalleeCount says 40 while only 16 entries exist; the layout must be the same as for 16.
    g.t->Rec(1).CalleeCount = 40;
    TCallGraphModel m(g.t.get());
    m.CallGraphAnzeigen(1);
    EXPECT_EQ(VisibleSlots(m.Callees), Range(0, 15));
    EXPECT_TRUE(m.Callees.SummaryVisible);
}

// PrepareGraph fills the procedure row from a record's columns, with RowTexts[0] holding the run
// text. A unit of "_Rest" disables the row. RowClickOpensPath also needs GraphMethodCount above
// zero and a false argument.
TEST(CallGraphTest, ProcedureRow) {
    TGraphTable g(3);
    g.t->Rec(2).ColumnText(2) = "_Rest";
    g.t->Rec(3).IsRecursive = true;
    TCallGraphModel m(g.t.get());
    m.GraphRunText = "Run 4";
    m.PrepareGraph(1);
    EXPECT_EQ(m.RowTexts[0], "Run 4");
    EXPECT_EQ(m.RowTexts[1], "U1");
    EXPECT_EQ(m.RowTexts[3], "M1");
    EXPECT_EQ(m.RowTexts[14], "t15");
    EXPECT_TRUE(m.RowEnabled);
    // RekuKenn follows the record's IsRecursive flag, as record 3 shows below.
    EXPECT_FALSE(m.RekuKenn);
    m.GraphMethodCount = 3;
    EXPECT_TRUE(m.RowClickOpensPath(false));
    EXPECT_FALSE(m.RowClickOpensPath(true));
    m.PrepareGraph(2);
    EXPECT_FALSE(m.RowEnabled);  // the rest opens no critical path
    EXPECT_FALSE(m.RowClickOpensPath(false));
    m.PrepareGraph(3);
    EXPECT_TRUE(m.RekuKenn);
    m.GraphMethodCount = 0;
    EXPECT_FALSE(m.RowClickOpensPath(false));
}

// Each CallGraphAnzeigen puts the routine shown before on the back list. Zurueck and Vorwaerts
// move between the two lists and return false without changing anything when their list is empty.
TEST(CallGraphTest, BackAndNext) {
    TGraphTable g(5);
    TCallGraphModel m(g.t.get());
    const std::int32_t A = 1, B = 2, C = 3, D = 4;
    m.CallGraphAnzeigen(A);
    EXPECT_FALSE(m.BackEnabled);
    EXPECT_FALSE(m.Zurueck());  // nothing before the first routine
    EXPECT_EQ(m.CurrentRecord, A);
    m.CallGraphAnzeigen(B);
    m.CallGraphAnzeigen(C);
    EXPECT_TRUE(m.BackEnabled);

    ASSERT_TRUE(m.Zurueck());
    EXPECT_EQ(m.CurrentRecord, B);
    EXPECT_EQ(m.RowTexts[1], "U2");
    EXPECT_TRUE(m.BackEnabled);
    EXPECT_TRUE(m.NextEnabled);
    ASSERT_TRUE(m.Zurueck());
    EXPECT_EQ(m.CurrentRecord, A);
    EXPECT_FALSE(m.BackEnabled);
    ASSERT_TRUE(m.Vorwaerts());
    EXPECT_EQ(m.CurrentRecord, B);
    EXPECT_TRUE(m.NextEnabled);
    ASSERT_TRUE(m.Vorwaerts());
    EXPECT_EQ(m.CurrentRecord, C);
    EXPECT_FALSE(m.NextEnabled);
    EXPECT_FALSE(m.Vorwaerts());
    EXPECT_EQ(m.CurrentRecord, C);

    // Showing another routine keeps the forward history.
    ASSERT_TRUE(m.Zurueck());
    EXPECT_EQ(m.CurrentRecord, B);
    // B goes onto the back list and D becomes current. Vorwaerts then returns to C, which is still
    // on the forward list.
    m.CallGraphAnzeigen(D);
    EXPECT_EQ(m.CurrentRecord, D);
    ASSERT_TRUE(m.Vorwaerts());
    EXPECT_EQ(m.CurrentRecord, C);

    // ResetHistory empties both lists and disables both buttons.
    m.ResetHistory();
    EXPECT_EQ(m.BackHistory.Count(), 0);
    EXPECT_EQ(m.ForwardHistory.Count(), 0);
    EXPECT_FALSE(m.BackEnabled);
    EXPECT_FALSE(m.NextEnabled);
    EXPECT_EQ(m.CurrentRecord, C);  // the contents stay
    EXPECT_EQ(m.RowTexts[1], "U3");
}

TEST(CallGraphTest, PeersWithoutARecord) {
    TGraphTable g(3);
    // PeerUnknown still takes a visible slot, with empty texts. PeerFilteredOut shows the texts of
    // its placeholder record.
    g.Peers(1, false, {PeerUnknown, PeerFilteredOut, 2});
    TCallGraphModel m(g.t.get());
    m.CallGraphAnzeigen(1);
    const TGraphSlot& unknown = m.Callees.Slots[0];
    EXPECT_TRUE(unknown.Visible);
    EXPECT_EQ(unknown.MethodIndex, PeerUnknown);
    EXPECT_EQ(unknown.Unit, "");
    const TGraphSlot& filtered = m.Callees.Slots[1];
    EXPECT_EQ(filtered.Unit + "/" + filtered.Class + "/" + filtered.Method, "-procedure/filtered/out");
    // A record outside the table shows empty texts, not another record.
    m.CallGraphAnzeigen(70000);
    EXPECT_EQ(m.RowTexts[1], "");
    EXPECT_TRUE(VisibleSlots(m.Callees).empty());
}

TEST(CallGraphTest, SlotGeometry) {
    // Slot 0 is the centre at 352. Slots 1 to 6 step outward by 96, alternating left and right
    // (256, 448, 160, ...). Slots 7 to 14 sit between them, offset by 48 (304, 400, 208, ...).
    const std::int32_t lefts[15] = {352, 256, 448, 160, 544, 64, 640, 304, 400, 208, 496, 112, 592, 16, 688};
    for (std::int32_t k = 0; k < kGraphSlots; ++k) {
        const TSlotGeometry& s = SlotGeometry(k);
        EXPECT_EQ(s.BoxLeft, lefts[k]);
        // Only slots 1 to 6 and 13 to 14 carry a bus segment.
        EXPECT_EQ(s.HasBus, k >= 1 && (k <= 6 || k >= 13)) << k;
        if (!s.HasBus) continue;
        // The segment joins the slot's line with the next one towards the centre.
        const std::int32_t line = s.BoxLeft + 40;
        // Either end of the segment may be the slot's connector line at BoxLeft + 40 or one more
        // than it.
        EXPECT_TRUE(s.BusFrom == line + 1 || s.BusTo == line + 1 || s.BusFrom == line || s.BusTo == line) << k;
    }
}

// The graph of a run loaded from files: peers are table positions after the load.
TEST(CallGraphTest, LoadedRun) {
    using namespace kes::test;
    TResultDir d("callgraph");
    TLine a = Routine("1", "UA", "---", "Main", 1, 9000, 2);
    TLine b = Routine("1", "UB", "TB", "Work", 3, 6000, 3);
    TLine c = Routine("1", "UC", "---", "Leaf", 5, 1000, 4);
    // Triples are (procedure, calls, time). Procedures 2, 3 and 4 are the routines' own numbers,
    // passed as the last argument to Routine, and 99 matches none of them.
    a.callees = {{3, 3, 6000}, {4, 1, 200}};
    b.callers = {{2, 3, 6000}};
    b.callees = {{4, 4, 800}, {99, 1, 5}};
    c.callers = {{3, 4, 800}, {2, 1, 200}};
    d.Set({Header("1")}, {a, b, c});
    TLoaded l(d);
    ASSERT_GE(l.Show(true), 0);
    const TMessTables& t = l.core.T;
    // Loading sorts the records, so Work is looked up by name instead of by an assumed position.
    const std::int32_t work = l.core.FindMeasuredRecord("UB", "TB", "Work");
    ASSERT_GT(work, 0);
    TCallGraphModel m(&t);
    m.GraphMethodCount = t.MethodCount;
    m.CallGraphAnzeigen(work);
    EXPECT_EQ(m.Callers.Slots[0].Method, "Main");
    EXPECT_EQ(m.Callers.Slots[0].CallsText, "3");
    EXPECT_EQ(m.Callees.Slots[1].Method, "Leaf");
    EXPECT_EQ(m.Callees.Slots[2].MethodIndex, PeerUnknown);  // procedure 99 has no record
    // Showing Leaf, whose two callers, Work and Main, fill slots 1 and 2.
    m.CallGraphAnzeigen(m.Callees.Slots[1].MethodIndex);
    EXPECT_EQ(m.RowTexts[3], "Leaf");
    EXPECT_EQ(VisibleSlots(m.Callers), (std::vector<std::int32_t>{1, 2}));
}

}  // namespace
}  // namespace kes
