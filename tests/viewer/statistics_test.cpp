/*
 * Tests the summary grids a load builds: top tables by runtime, calls and child runtime, unit and
 * class totals with their gauges, one-percent styling, and the row counts left by successive loads
 * on one core. Each test writes a result set through the fixture, calls Show and reads cells and
 * gauge values.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "result_fixture.h"

namespace kes::test {
namespace {

const std::string kMicro = " \xC2\xB5s";

TEST(StatisticsTest, TopTablesOfFiveRoutines) {
    TResultDir d("top5");
    std::vector<TLine> lines;
    for (int i = 1; i <= 5; ++i) {
        // Routine i has 6-i calls, a sum of i*1000 and i*5 percent. So m5 leads by runtime, while
        // m1 leads by calls and by child runtime ((6-i)*1000).
        TLine l = Routine("1", "U", "C", "m" + std::to_string(i), 6 - i, i * 1000, i + 1, std::to_string(i * 5) + ".00");
        l.sumC = (6 - i) * 1000;
        l.pctC = std::to_string((6 - i) * 5) + ".50";
        lines.push_back(l);
    }
    d.Set({Header("1")}, lines);
    TLoaded v(d);
    ASSERT_EQ(v.Show(), 0);
    const TViewerGrids& g = v.core.Grids;
    EXPECT_EQ(TLoaded::Ucm(g.StringGridRT, 1), "U/C/m5");
    // Five routines fill rows 1..5, and row 6 stays empty.
    EXPECT_EQ(g.StringGridRT.Cell(0, 5), "5");
    EXPECT_EQ(g.StringGridRT.Cell(0, 6), "");
    // 5000 cycles at the default 1000 MHz header clock are 5 microseconds.
    EXPECT_EQ(g.StringGridTTRT.Cell(4, 1), "5.000" + kMicro);
    EXPECT_EQ(g.StringGridTTRT.Cell(5, 1), "25.00");
    EXPECT_EQ(TLoaded::Ucm(g.StringGridCall, 1), "U/C/m1");
    EXPECT_EQ(g.StringGridTTCall.Cell(4, 1), "5");
    EXPECT_EQ(g.StringGridTTCall.Cell(5, 1), "5.00");
    EXPECT_EQ(TLoaded::Ucm(g.StringGridChild, 1), "U/C/m1");
    EXPECT_EQ(g.StringGridTTChild.Cell(5, 1), "25.50");
    EXPECT_TRUE(g.GaugesRT.HasData);
    EXPECT_EQ(g.GaugesRT.Values[1], 25);
    EXPECT_EQ(g.GaugesRT.Values[5], 5);
    EXPECT_EQ(g.GaugesRT.Values[6], 0);
    EXPECT_EQ(g.GaugesChild.Values[1], 26);  // 25.50 rounds to even
    EXPECT_EQ(g.GaugesChild.Values[2], 20);  // 20.50 too
}

TEST(StatisticsTest, UnitsAndClasses) {
    TResultDir d("groups");
    // "Big" and "BIG" form one unit: 1000+3000+500 = 4500. Small has 1500+4000 = 5500 of the 10000
    // total, which gives 55.00.
    d.Set({Header("1")}, {Routine("1", "Big", "TOne", "a", 1, 1000, 2), Routine("1", "Big", "TTwo", "b", 1, 3000, 3),
                          Routine("1", "BIG", "ttwo", "c", 1, 500, 4), Routine("1", "Small", "---", "d", 1, 1500, 5),
                          Routine("1", "Small", "---", "e", 1, 4000, 6)});
    TLoaded v(d);
    ASSERT_EQ(v.Show(), 0);
    const TViewerGrids& g = v.core.Grids;
    // Units: Small 5500, Big 4500 (letter case ignored); each shown by its largest routine.
    EXPECT_EQ(TLoaded::Ucm(g.StringGridUni, 1), "Small/---/e");
    EXPECT_EQ(g.StringGridUni.Cell(4, 1), "5.500" + kMicro);
    EXPECT_EQ(g.StringGridUni.Cell(5, 1), "55.00");
    EXPECT_EQ(TLoaded::Ucm(g.StringGridUni, 2), "Big/TTwo/b");
    EXPECT_EQ(g.StringGridUni.Cell(5, 2), "45.00");
    EXPECT_EQ(g.StringGridUni.Cell(0, 3), "");
    // Classes: routines outside a class form none.
    EXPECT_EQ(TLoaded::Ucm(g.StringGridObj, 1), "Big/TTwo/b");
    // TTwo and ttwo merge into one class of 3000+500 = 3500, shown by b. Small's "---" routines
    // form no class.
    EXPECT_EQ(g.StringGridObj.Cell(4, 1), "3.500" + kMicro);
    EXPECT_EQ(TLoaded::Ucm(g.StringGridObj, 2), "Big/TOne/a");
    EXPECT_EQ(g.StringGridObj.Cell(0, 3), "");
    EXPECT_EQ(g.GaugesUni.Values[1], 55);
}

TEST(StatisticsTest, NoClassesAndNoRuntime) {
    TResultDir d("noclass");
    d.Set({Header("1")}, {Routine("1", "A", "---", "a", 1, 0, 2), Routine("1", "B", "---", "b", 1, 0, 3)});
    TLoaded v(d);
    ASSERT_EQ(v.Show(), 0);
    const TViewerGrids& g = v.core.Grids;
    EXPECT_EQ(g.StringGridObj.Cell(0, 1), "");
    EXPECT_FALSE(g.GaugesOBJ.HasData);
    // With a total runtime of 0, every percent shows as the padded " 0.00" instead of dividing by
    // zero.
    EXPECT_EQ(g.StringGridUni.Cell(5, 1), " 0.00");
    EXPECT_EQ(g.StringGridUni.Cell(5, 2), " 0.00");
}

TEST(StatisticsTest, OnlyRepresentativesAreRanked) {
    // A unit whose sums are all 0 still has its one representative, and no member stands in for it.
    TResultDir d("zero");
    d.Set({Header("1")}, {Routine("1", "P", "C", "p1", 1, 10, 2), Routine("1", "P", "C", "p2", 1, 20, 3),
                          Routine("1", "N", "C", "n1", 1, 0, 4)});
    TLoaded v(d);
    ASSERT_EQ(v.Show(), 0);
    const TStringGridPlus& u = v.core.Grids.StringGridUni;
    // Unit P (30) ranks above N (0). N still appears through its one routine, and no third row
    // appears for a member.
    EXPECT_EQ(TLoaded::Ucm(u, 1), "P/C/p2");
    EXPECT_EQ(TLoaded::Ucm(u, 2), "N/C/n1");
    EXPECT_EQ(u.Cell(5, 2), " 0.00");
    EXPECT_EQ(u.Cell(0, 3), "");
}

TEST(StatisticsTest, OnePercentMarksTheMethodCell) {
    TResultDir d("onepct");
    d.Set({Header("1")}, {Routine("1", "U", "C", "a", 1, 10, 2, "1.00"), Routine("1", "U", "C", "b", 1, 10, 3, "0.99")});
    TLoaded v(d);
    ASSERT_EQ(v.Show(), 0);
    // "1.00" reaches the mark on the method cell, while "0.99" stays normal.
    EXPECT_EQ(v.Det().GetCellStyle(3, 1), sgOnePercent);
    EXPECT_EQ(v.Det().GetCellStyle(3, 2), sgNormal);
    // Without a history no row is coloured.
    EXPECT_EQ(v.Det().GetCellStyle(7, 1), sgNormal);
}

// One core, loads one after another: each leaves the rows of its own run and nothing below.
TEST(StatisticsTest, DetailsAndStartPointsHoldTheRowsOfTheirRunOnly) {
    TResultDir d("rows");
    TLoaded v(d);
    auto routines = [](int n, const char* startEvery3) {
        std::vector<TLine> lines;
        for (int i = 0; i < n; ++i)
            lines.push_back(Routine(i % 3 == 0 ? startEvery3 : "1", "U", "C", "m" + std::to_string(i), 1, 10 + i, i + 2));
        return lines;
    };
    const TStringGridPlus& start = v.core.Grids.StringGridStart;
    struct Step {
        const char* what;
        std::function<void()> files;
        std::int32_t result, detRows, startRows;
    } steps[] = {
        {"ten routines", [&] { d.Set({Header("1")}, routines(10, "1")); }, 0, 11, 1},
        {"forty with start points", [&] { d.Set({Header("1")}, routines(40, "+1")); }, 0, 41, 15},
        {"three", [&] { d.Set({Header("1")}, routines(3, "+1")); }, 0, 4, 2},
        {"no call graph", [&] { d.Set({Header("1", "1000", "MINMAXON", "CALLGRAPHOFF")}, routines(3, "+1")); }, 0, 4, 5},
        {"broken line", [&] { d.Write("demo.txt", {routines(1, "1")[0].Text(), "1;Unit;Class;MethodWithoutItsFields"}); },
         -1, 2, 1},
        {"no marker file", [&] {
             d.Set({Header("1")}, routines(3, "1"));
             std::filesystem::remove(d.Path("demo.tx3"));
         }, -1, 1, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.files();
        v.Show();
        // Only the sign of LoadResult is compared, so any refusal counts as -1.
        EXPECT_EQ(v.core.LoadResult < 0 ? -1 : 0, s.result);
        EXPECT_EQ(v.Det().RowCount(), s.detRows);
        EXPECT_EQ(start.RowCount(), s.startRows);
        // After a successful load, every data row must show a method name.
        for (std::int32_t r = 1; r < v.Det().RowCount() && s.result == 0; ++r)
            EXPECT_FALSE(v.Det().Cell(3, r).empty()) << r;
    }
    // The refusal's cells stand in the one row it keeps.
    d.Set({Header("1")}, {});
    d.Write("demo.txt", {"1;Unit;Class;MethodWithoutItsFields"});
    v.Show();
    ASSERT_EQ(v.Det().RowCount(), 2);
    EXPECT_EQ(TLoaded::Ucm(v.Det(), 1), "Error/at file/access");
    // The style room is every routine's, also when the first run had a few: row 35 of forty.
    d.Set({Header("1")}, routines(40, "1"));
    v.Show();
    EXPECT_EQ(v.Det().GetCellStyle(3, 35), sgOnePercent);
}

}  // namespace
}  // namespace kes::test
