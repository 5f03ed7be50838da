/*
 * Tests CriticalPathFrom, which follows entry 0 of each record's callee list from a start record.
 * It returns the records visited, together with the size and place of the window that shows them.
 * Tables are built by Chain and Straight, and the last test loads real result files. X and Y are
 * the position passed in, and expected places are written relative to them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "result_fixture.h"
#include "viewer/core/critical_path.h"

namespace kes {
namespace {

// Record i calls the records next[i] (entry 0 first), or nothing.
std::unique_ptr<TMessTables> Chain(std::int32_t n, const std::vector<std::vector<std::int32_t>>& callees) {
    auto t = std::make_unique<TMessTables>();
    t->Reserve(n);
    t->MethodCount = n;
    for (std::int32_t i = 1; i <= n; ++i) {
        TMessDaten& r = t->Rec(i);
        r.ColumnText(2) = "U" + std::to_string(i);
        const auto& c = callees[static_cast<std::size_t>(i - 1)];
        r.CalleeCount = static_cast<std::int32_t>(c.size());
        // Every callee gets 1 call and time 10; only the order of the entries matters for the
        // path.
        for (std::size_t k = 0; k < c.size(); ++k) r.CalleesList.Peers[k] = {c[k], 1, 10};
    }
    return t;
}

// A straight chain 1 -> 2 -> ... -> n, the start routine with `startCount` callees.
std::unique_ptr<TMessTables> Straight(std::int32_t n, std::int32_t startCount = 1) {
    std::vector<std::vector<std::int32_t>> c(static_cast<std::size_t>(n));
    for (std::int32_t i = 1; i < n; ++i) c[static_cast<std::size_t>(i - 1)] = {i + 1};
    // The extra start callees all point at n. They lengthen the start record's list, not the path.
    for (std::int32_t k = 1; k < startCount; ++k) c[0].push_back(n);
    return Chain(n, c);
}

constexpr std::int32_t X = 500, Y = 100;

// Each row adds 56 to the height, from 118 for two rows up to 566 for ten. Past ten the path stops
// at ten boxes and an eleventh row shows Etc, giving 622. From six rows on, the top moves up by 56
// per row: Y + 233 for six and Y + 9 for ten. In these cases, a window placed at X - 146 has its
// top 40 lower than one placed at X.
TEST(CriticalPathTest, LengthsHeightsAndPlaces) {
    struct Case {
        const char* name;
        std::int32_t chain, startCount;
        std::int32_t filled, rows, height, left, top;
        bool etc;
    } cases[] = {
        {"two rows, few callees", 2, 1, 2, 2, 118, X - 146, Y + 299 + 40, false},
        {"two rows, six callees", 2, 6, 2, 2, 118, X, Y + 299, false},
        {"four rows", 4, 5, 4, 4, 230, X - 146, Y + 339, false},
        {"five rows stay at X", 5, 1, 5, 5, 286, X, Y + 299, false},
        {"six rows", 6, 1, 6, 6, 342, X, Y + 309 - 20 - 56, false},
        {"exactly ten", 10, 1, 10, 10, 566, X, Y + 9, false},
        {"eleven", 11, 1, 10, 11, 622, X, Y - 47, true},
        {"thirty", 30, 1, 10, 11, 622, X, Y - 47, true},
    };
    for (const Case& c : cases) {
        auto t = Straight(c.chain, c.startCount);
        const TCriticalPath p = CriticalPathFrom(*t, 1, X, Y);
        EXPECT_TRUE(p.Changed) << c.name;
        EXPECT_TRUE(p.Visible) << c.name;
        EXPECT_EQ(p.Filled, c.filled) << c.name;
        EXPECT_EQ(p.Rows, c.rows) << c.name;
        EXPECT_EQ(p.ClientHeight, c.height) << c.name;
        EXPECT_EQ(p.Left, c.left) << c.name;
        EXPECT_EQ(p.Top, c.top) << c.name;
        EXPECT_EQ(p.Etc, c.etc) << c.name;
        // Straight chains visit records 1, 2, 3, ... in order.
        for (std::int32_t k = 0; k < p.Filled; ++k) EXPECT_EQ(p.Records[static_cast<std::size_t>(k)], k + 1) << c.name;
    }
}

TEST(CriticalPathTest, NothingToShow) {
    auto t = Straight(3);
    EXPECT_FALSE(CriticalPathFrom(*t, 0, X, Y).Changed);  // record 0: the window stays as it is
    const TCriticalPath leaf = CriticalPathFrom(*t, 3, X, Y);
    EXPECT_TRUE(leaf.Changed);
    EXPECT_FALSE(leaf.Visible);  // no callees: the window is hidden
}

TEST(CriticalPathTest, CyclesEndAtTenBoxes) {
    // 1 calls itself first; 2 and 3 call each other first.
    auto t = Chain(3, {{1, 2}, {3}, {2}});
    // A self call repeats record 1 in all ten boxes, and the pair alternates 2, 3, 2, .... Both
    // stop at the ten-box limit with Etc set.
    const TCriticalPath self = CriticalPathFrom(*t, 1, X, Y);
    EXPECT_EQ(self.Filled, 10);
    EXPECT_TRUE(self.Etc);
    for (std::int32_t r : self.Records) EXPECT_EQ(r, 1);
    const TCriticalPath pair = CriticalPathFrom(*t, 2, X, Y);
    EXPECT_TRUE(pair.Etc);
    for (std::int32_t k = 0; k < 10; ++k) EXPECT_EQ(pair.Records[static_cast<std::size_t>(k)], k % 2 == 0 ? 2 : 3);
}

TEST(CriticalPathTest, FollowsEntryZeroOnlyAndStopsAtPeersWithoutRecords) {
    // Entry 0 is followed even when a later callee leads further.
    auto t = Chain(4, {{2, 3}, {}, {4}, {}});
    EXPECT_EQ(CriticalPathFrom(*t, 1, X, Y).Filled, 2);
    for (std::int32_t peer : {PeerUnknown, PeerFilteredOut, 70000}) {
        // A peer without a record still fills the second box and ends the path there without Etc;
        // 70000 lies beyond the table.
        auto u = Chain(2, {{peer}, {}});
        const TCriticalPath p = CriticalPathFrom(*u, 1, X, Y);
        EXPECT_EQ(p.Filled, 2) << peer;
        EXPECT_EQ(p.Records[1], peer);
        EXPECT_FALSE(p.Etc);
    }
    // Of the two placeholders, PeerClickable refuses only PeerUnknown.
    EXPECT_FALSE(PeerClickable(PeerUnknown));
    EXPECT_TRUE(PeerClickable(PeerFilteredOut));  // its texts disable its box
}

// After a load the path runs over table positions, in the callee order of the file.
TEST(CriticalPathTest, LoadedRun) {
    using namespace kes::test;
    TResultDir d("critpath");
    TLine a = Routine("1", "UA", "---", "Main", 1, 9000, 2);
    TLine b = Routine("1", "UB", "TB", "Work", 3, 6000, 3);
    TLine c = Routine("1", "UC", "---", "Leaf", 5, 1000, 4);
    a.callees = {{3, 3, 6000}, {4, 1, 200}};
    b.callees = {{4, 4, 800}};
    // The lines are written in reverse order, and sorting maps procedure numbers 2, 3 and 4 to
    // other table positions, so the path must follow positions to reach Work and then Leaf.
    d.Set({Header("1")}, {c, b, a});
    TLoaded l(d);
    ASSERT_GE(l.Show(true), 0);
    const TMessTables& t = l.core.T;
    const std::int32_t main = l.core.FindMeasuredRecord("UA", "---", "Main");
    const TCriticalPath p = CriticalPathFrom(t, main, X, Y);
    ASSERT_EQ(p.Filled, 3);
    EXPECT_EQ(t.Rec(p.Records[1]).Method(), "Work");
    EXPECT_EQ(t.Rec(p.Records[2]).Method(), "Leaf");
    // StartCount is the length of Main's callee list, two here, and with it the window sits at X -
    // 146.
    EXPECT_EQ(p.StartCount, 2);
    EXPECT_EQ(p.Left, X - 146);
}

}  // namespace
}  // namespace kes
