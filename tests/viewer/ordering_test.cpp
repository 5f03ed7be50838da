/*
 * Tests how the viewer core orders routines in its details grid: numbered sort ids, header clicks,
 * change sorts that need a history file, and the index sort primitives behind them. The fixture
 * tests write a small result set to a temporary directory, load it through TLoaded and read the
 * method cell of each details row. The primitive tests fill a TMessTables by hand and compare each
 * fast sort with a literal pairwise Shell sort. Equal keys must land in exactly the positions that
 * reference gives them.
 */
#include <gtest/gtest.h>

#include "result_fixture.h"
#include "viewer/core/ordering.h"

namespace kes::test {
namespace {

// Unlike Routine, every numeric field is given directly here rather than derived from sum and
// calls. The process number is passed as an integer and stored as text.
TLine Values(std::string unit, std::string cls, std::string method, std::string pct, std::int64_t calls,
             std::int64_t minRT, std::int64_t av, std::int64_t maxRT, std::int64_t sum, std::int64_t minC,
             std::int64_t avC, std::int64_t maxC, std::int64_t sumC, std::string pctC, std::int64_t proc) {
    TLine l;
    l.unit = std::move(unit);
    l.cls = std::move(cls);
    l.method = std::move(method);
    l.pct = std::move(pct);
    l.calls = calls;
    l.minRT = minRT;
    l.avRT = av;
    l.maxRT = maxRT;
    l.sum = sum;
    l.minC = minC;
    l.avC = avC;
    l.maxC = maxC;
    l.sumC = sumC;
    l.pctC = std::move(pctC);
    l.proc = std::to_string(proc);
    return l;
}

// Four routines with ties in the first and in both keys of the value sorts. Loaded in
// cycles mode, so every value is the one written.
class SortIdTest : public ::testing::Test {
protected:
    // The lines are loaded in cycles mode, Show(true). A load failure is reported by the EXPECT in
    // this constructor, so it shows up in every test that uses the fixture.
    SortIdTest() : d("sortid"), v(d) {
        d.Set({Header("1")}, {Values("V", "A", "d", "5.00", 5, 2, 7, 9, 40, 2, 8, 9, 40, "10.00", 5),
                              Values("U", "C", "c", "30.00", 2, 3, 3, 3, 90, 3, 3, 3, 80, "40.00", 4),
                              Values("U", "B", "b", "10.00", 5, 2, 7, 9, 50, 2, 8, 9, 60, "20.00", 3),
                              Values("U", "A", "a", "10.00", 5, 2, 7, 9, 50, 2, 8, 9, 60, "20.00", 2)});
        EXPECT_EQ(v.Show(true), 0);
    }
    // Each row contributes its one-letter method name from column 3, so the string spells the
    // shown order; MethodCount bounds the loop, so a blank row would show up as a missing letter.
    std::string Order() const {
        std::string s;
        for (std::int32_t r = 1; r <= v.core.T.MethodCount; ++r) s += v.Det().Cell(3, r);
        return s;
    }
    TResultDir d;
    TLoaded v;
};

// The expected strings follow from the fixture's values. For instance "adbc" is the order by
// class: a and d share class A, and a comes first.
TEST_F(SortIdTest, EverySortIdWithItsTies) {
    struct {
        std::int32_t id;
        const char* order;
    } cases[] = {
        {2, "abcd"},  {3, "adbc"},  {4, "abcd"},  {5, "cbad"},  {6, "abdc"},  {7, "cabd"},
        {8, "abdc"},  {9, "abdc"},  {10, "cbad"}, {11, "cabd"}, {12, "abdc"}, {13, "abdc"},
        {14, "cbad"}, {15, "cbad"},
    };
    // Before any command the rows follow record order: unit U before V, then class A, B, C within
    // U.
    EXPECT_EQ(Order(), "abcd");
    for (const auto& c : cases) {
        // ApplySortId only rearranges the display; checking Rec(1) after every id shows the
        // records themselves keep their loaded order.
        v.core.ApplySortId(c.id);
        EXPECT_EQ(Order(), c.order) << "sort id " << c.id;
        EXPECT_EQ(v.core.SortId, c.id);
        // The record order itself never changes.
        EXPECT_EQ(v.core.T.Rec(1).Method(), "a");
    }
    // Ids without a command change nothing; 16 does not exist.
    v.core.ApplySortId(16);
    // SortId still holds the last valid id from the loop, so an unknown id is ignored rather than
    // resetting the state.
    EXPECT_EQ(v.core.SortId, 15);
}

TEST_F(SortIdTest, HeaderClicksToggleTheDirection) {
    v.core.DetailsHeaderClicked(5);  // Calls
    // Without ReverseOrder the largest count comes first: a, b and d have 5 calls and c has 2, so
    // c ends last and the tied three keep a, b, d.
    EXPECT_EQ(Order(), "abdc");
    EXPECT_FALSE(v.core.ReverseOrder);
    v.core.DetailsHeaderClicked(5);
    EXPECT_TRUE(v.core.ReverseOrder);
    // The second click on the same column sets ReverseOrder, and the result is the exact mirror of
    // "abdc", ties included.
    EXPECT_EQ(Order(), "cdba");
    v.core.DetailsHeaderClicked(6);  // MinRT keeps the reversed direction
    // MinRT is 3 for c and 2 for the others. The unreversed order would be c, a, b, d, and its
    // mirror is "dbac".
    EXPECT_EQ(Order(), "dbac");
    v.core.DetailsHeaderClicked(1);  // Unit, Z to A
    // Reversed unit order puts V (d) before U, and the U rows mirror to c, b, a.
    EXPECT_EQ(Order(), "dcba");
    v.core.DetailsHeaderClicked(0);  // column 0 sorts nothing
    // After these clicks SortId reads 2 and the shown order is untouched.
    EXPECT_EQ(v.core.SortId, 2);
    EXPECT_EQ(Order(), "dcba");
}

TEST_F(SortIdTest, ChangeSortsNeedTheHistory) {
    // Each history line holds unit, class, method, calls, RT sum and child RT sum, the six fields
    // ParseHistoryLine reads.
    d.Write("h.hst", {"U,A,a,5,50,60", "U,B,b,5,100,60", "U,C,c,2,90,160", "V,A,d,1,400,40"});
    v.core.HistoryFileName = d.Path("h.hst");
    v.core.CompareWithHistory = true;
    // The data is loaded again after the history fields are set, before any change sort is asked
    // for.
    ASSERT_EQ(v.Show(true), 0);
    // A marked row is set so the next check can see that ChangeSort clears the mark to -1.
    v.core.Grids.StringGridDet.SetMarkedRow(3);
    // Av. RT changes: a 0, b |7-20| = 13, c 0, d |7-400| = 393.
    v.core.ChangeSort();
    EXPECT_EQ(Order(), "dbca");
    // The change sorts use ids 17 and 18, outside the 2..15 range that ApplySortId cycles through
    // in the first test.
    EXPECT_EQ(v.core.SortId, 17);
    EXPECT_EQ(v.core.Grids.StringGridDet.MarkedRow, -1);
    // Av. RT * changes: c |3-80| = 77, the others 0 (equal RT-Sum *): then by RT-Sum *.
    v.core.ChangeSortCH();
    EXPECT_EQ(Order(), "cabd");
    EXPECT_EQ(v.core.SortId, 18);
    // A run change re-applies only the ids 2..15.
    v.core.RunNr("1");
    // Because 18 is not among the re-applied ids, SortId falls back to 2 and the rows return to
    // record order.
    EXPECT_EQ(v.core.SortId, 2);
    EXPECT_EQ(Order(), "abcd");
}

TEST(SortIdSmallTest, OneRecordLeavesEverythingAsItIs) {
    TResultDir d("onerec");
    d.Set({Header("1")}, {Routine("1", "U", "C", "only", 1, 10, 2)});
    TLoaded v(d);
    ASSERT_EQ(v.Show(), 0);
    // With one record, neither the column sorts 3 and 6 nor the change sorts 17 and 18 change
    // SortId or the shown row.
    for (std::int32_t id : {3, 6, 17, 18}) {
        v.core.SortCommand(id);
        EXPECT_EQ(v.core.SortId, 2);
        EXPECT_EQ(v.Det().Cell(3, 1), "only");
    }
}

TEST(TextSortTest, BytesAfterAsciiUpperCasing) {
    TResultDir d("textsort");
    d.Set({Header("1")}, {Routine("1", "U", "C", "_x", 1, 10, 2), Routine("1", "U", "C", "zeta", 1, 10, 3),
                          Routine("1", "U", "C", "9lives", 1, 10, 4), Routine("1", "U", "C", "\xC3\xA4rger", 1, 10, 5),
                          Routine("1", "U", "C", "Alpha", 1, 10, 6)});
    TLoaded v(d);
    ASSERT_EQ(v.Show(), 0);
    // Id 4 orders by method text, comparing bytes after upper-casing ASCII letters only. "9lives"
    // < "ALPHA" < "ZETA" < "_X", because '_' follows the upper-case letters. The name that starts
    // with a byte above 0x7F comes last.
    v.core.ApplySortId(4);
    std::string order;
    for (std::int32_t r = 1; r <= 5; ++r) order += v.Det().Cell(3, r) + " ";
    EXPECT_EQ(order, "9lives Alpha zeta _x \xC3\xA4rger ");
}

TEST(RecordOrderTest, LongUnitNamesDoNotInterleave) {
    // Padded keys would put the 40-letter unit between the two classes of the 41-letter one.
    const std::string u40(40, 'A');
    // u40 is a prefix of u41, so all of u40's records come first; u41's class A (m1) then precedes
    // class Z (m3).
    const std::string u41 = u40 + "Z";
    TResultDir d("longunit");
    d.Set({Header("1")}, {Routine("1", u41, "Z", "m3", 1, 10, 2), Routine("1", u40, "ZB", "m2", 1, 10, 3),
                          Routine("1", u41, "A", "m1", 1, 10, 4)});
    TLoaded v(d);
    ASSERT_EQ(v.Show(), 0);
    EXPECT_EQ(v.core.T.Rec(1).Method(), "m2");
    EXPECT_EQ(v.core.T.Rec(2).Method(), "m1");
    EXPECT_EQ(v.core.T.Rec(3).Method(), "m3");
}

// The table's Shell sort as the commands describe it, swapping pair by pair on the keys
// themselves: ties must come out of the fast sorts exactly as from this.
std::vector<std::int32_t> LiteralShellByCalls(TMessTables& t, std::int32_t lo, std::int32_t hi) {
    // The slice SortIndex(lo..hi) is copied into a 0-based vector, so idx[0] is the record at
    // position lo.
    std::vector<std::int32_t> idx;
    for (std::int32_t p = lo; p <= hi; ++p) idx.push_back(t.SortIndex(p));
    // A record belongs below another when its column 6 is smaller, or equal with a smaller column
    // 10: ascending by both keys.
    auto below = [&](std::int32_t a, std::int32_t b) {
        const TMessDaten &A = t.Rec(a), &B = t.Rec(b);
        return A.ColumnValue(6) < B.ColumnValue(6) ||
               (A.ColumnValue(6) == B.ColumnValue(6) && A.ColumnValue(10) < B.ColumnValue(10));
    };
    const std::int32_t n = hi - lo + 1;
    // The gaps run n/2, n/4, ... down to 1, with a gapped insertion at each step. Swaps happen
    // only while strictly below, so one pass never swaps equal keys. An earlier gap can still
    // carry a tied record past its twin, so the result is not stable, and the fast sorts must
    // reproduce it.
    for (std::int32_t gap = n / 2; gap > 0; gap /= 2)
        for (std::int32_t i = gap; i < n; ++i)
            for (std::int32_t j = i - gap; j >= 0 && below(idx[j + gap], idx[j]); j -= gap) std::swap(idx[j + gap], idx[j]);
    return idx;
}

TEST(PrimitiveSortTest, TiesFallAsInThePairwiseShellSort) {
    // The sizes include tiny ranges and ones that are not powers of two, such as 4099, so uneven
    // gap sequences are covered too.
    for (std::int32_t n : {2, 3, 17, 64, 1000, 4099}) {
        TMessTables t;
        t.Reserve(n);
        std::uint32_t seed = 12345u + static_cast<std::uint32_t>(n);
        for (std::int32_t i = 1; i <= n; ++i) {
            seed = seed * 1103515245u + 12345u;
            // The key takes only five values and the tie breaker three, so most records tie fully
            // with several others.
            t.Rec(i).ColumnValue(6) = static_cast<double>((seed >> 16) % 5);  // many ties
            t.Rec(i).ColumnValue(10) = static_cast<double>((seed >> 8) % 3);
        }
        // The reference is taken from the identity index first, because SortIndexByCalls rewrites
        // SortIndex in place.
        t.IdentitySortIndex(n);
        const std::vector<std::int32_t> want = LiteralShellByCalls(t, 1, n);
        SortIndexByCalls(t, 1, n);
        for (std::int32_t p = 1; p <= n; ++p) ASSERT_EQ(t.SortIndex(p), want[p - 1]) << "n " << n << " position " << p;
    }
}

// The pairwise Shell sort of SortIndex lo..hi with any "belongs below" test.
template <class Below>
std::vector<std::int32_t> LiteralShell(TMessTables& t, std::int32_t lo, std::int32_t hi, Below below) {
    // This is the same gapped insertion as LiteralShellByCalls, but the below test receives the
    // two records instead of their indices.
    std::vector<std::int32_t> idx;
    for (std::int32_t p = lo; p <= hi; ++p) idx.push_back(t.SortIndex(p));
    const std::int32_t n = hi - lo + 1;
    for (std::int32_t gap = n / 2; gap > 0; gap /= 2)
        for (std::int32_t i = gap; i < n; ++i)
            for (std::int32_t j = i - gap; j >= 0 && below(t.Rec(idx[j + gap]), t.Rec(idx[j])); j -= gap)
                std::swap(idx[j + gap], idx[j]);
    return idx;
}

TEST(PrimitiveSortTest, ShortCutsGiveWhatTheFullSortGives) {
    // Value spreads: all distinct, ties everywhere, ties only among the highest values.
    for (std::uint32_t spread : {1000000u, 7u, 0u}) {
        for (std::int32_t n : {13, 100, 3000}) {
            SCOPED_TRACE("spread " + std::to_string(spread) + ", n " + std::to_string(n));
            TMessTables t;
            t.Reserve(n);
            std::uint32_t seed = 99u + spread + static_cast<std::uint32_t>(n);
            std::vector<std::int32_t> starts;
            for (std::int32_t i = 1; i <= n; ++i) {
                seed = seed * 1103515245u + 12345u;
                TMessDaten& r = t.Rec(i);
                // With spread 0, odd records get 50..52 and even ones 0..39, so ties occur only
                // among the highest values.
                const std::uint32_t v = spread == 0 ? (i % 2 ? 50u + (seed >> 16) % 3 : (seed >> 8) % 40u)
                                                    : (seed >> 8) % spread;
                r.ColumnValue(6) = v;
                r.ColumnValue(10) = (seed >> 4) % 3;
                r.ColumnValue(14) = v;
                // The names come from five letters, with "x" appended unless i is a multiple of 3,
                // giving many equal names that fall back to column 10.
                r.SortName = std::string(1, static_cast<char>('A' + (seed >> 20) % 5)) + (i % 3 ? "x" : "");
                // Every fourth record is a start point, collected in record order.
                if (i % 4 == 0) starts.push_back(i);
            }
            auto byCalls = [](const TMessDaten& a, const TMessDaten& b) {
                return a.ColumnValue(6) < b.ColumnValue(6) ||
                       (a.ColumnValue(6) == b.ColumnValue(6) && a.ColumnValue(10) < b.ColumnValue(10));
            };
            auto byChild = [](const TMessDaten& a, const TMessDaten& b) { return a.ColumnValue(14) < b.ColumnValue(14); };
            auto byName = [](const TMessDaten& a, const TMessDaten& b) {
                return a.SortName < b.SortName || (a.SortName == b.SortName && a.ColumnValue(10) < b.ColumnValue(10));
            };
            // The top positions of a top-table sort.
            t.IdentitySortIndex(n);
            std::vector<std::int32_t> want = LiteralShell(t, 1, n, byCalls);
            // The extra argument 12 limits the checks to the top twelve positions, n-11..n, which
            // must match the full reference sort.
            SortIndexByCalls(t, 1, n, 12);
            for (std::int32_t p = n - 11; p <= n; ++p) ASSERT_EQ(t.SortIndex(p), want[p - 1]) << "position " << p;
            // The start points' order among all routines.
            t.IdentitySortIndex(n);
            want = LiteralShell(t, 1, n, byChild);
            std::vector<std::int32_t> wantStarts;
            for (std::int32_t rec : want)
                if (rec % 4 == 0) wantStarts.push_back(rec);
            std::vector<std::int32_t> got = starts;
            // OrderDistinctByRTSumChild may decline and return false. Then got must be left as
            // given; otherwise it must hold the start records in their order within the full
            // column-14 sort.
            if (OrderDistinctByRTSumChild(t, got))
                EXPECT_EQ(got, wantStarts);
            else
                EXPECT_EQ(got, starts);
            // Names ranked instead of compared.
            t.IdentitySortIndex(n);
            want = LiteralShell(t, 1, n, byName);
            // The fast name sort ranks the names and must place every position exactly as the full
            // string comparison does.
            SortIndexByNameThenRT(t, 1, n);
            for (std::int32_t p = 1; p <= n; ++p) ASSERT_EQ(t.SortIndex(p), want[p - 1]) << "position " << p;
        }
    }
}

TEST(PrimitiveSortTest, EmptyAndOneElementRangesAndGroups) {
    TMessTables t;
    t.Reserve(3);
    for (std::int32_t i = 1; i <= 3; ++i) {
        // Column 10 holds 9, 8 and 7 for records 1, 2 and 3.
        t.Rec(i).ColumnValue(10) = 10 - i;
        t.Rec(i).SortName = "X";
    }
    t.IdentitySortIndex(3);
    // The ranges 2..2 and 3..1 hold at most one element, so the identity index must survive both
    // calls.
    SortIndexByRTSum(t, 2, 2);
    SortIndexByRTSum(t, 3, 1);
    EXPECT_EQ(t.SortIndex(1), 1);
    EXPECT_EQ(t.SortIndex(2), 2);
    // An empty range, lo 3 above hi 2, forms no unit group.
    EXPECT_EQ(BuildUnitGroups(t, 3, 2), 0);
    SortIndexByRTSum(t, 1, 3);
    // The ascending RT-sum sort puts record 3 (7) first and record 1 (9) last.
    EXPECT_EQ(t.SortIndex(1), 3);
    EXPECT_EQ(t.SortIndex(3), 1);
    // One group: its total sits in the record at the highest position.
    EXPECT_EQ(BuildUnitGroups(t, 1, 3), 1);
    // All three share the name "X", so one group forms. Its total, 9+8+7 = 24, is stored in record
    // 1, which sits at position 3.
    EXPECT_EQ(t.Rec(1).GroupSum, 24);
    EXPECT_EQ(t.Rec(2).GroupSum, 0);
    EXPECT_EQ(t.SortIndex(3), 1);
    for (std::int32_t i = 1; i <= 3; ++i) t.Rec(i).SortName = "---";
    // Records named "---" stand outside any class, so no class group is formed.
    EXPECT_EQ(BuildClassGroups(t, 1, 3), 0);
}

}  // namespace
}  // namespace kes::test
