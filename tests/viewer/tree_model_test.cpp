// The browser and never-called trees over a small table: units, classes and methods, lazy
// expansion, the texts a selection hands on, the progress steps and the row a selection marks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/core/browser_tree_model.h"

namespace kes {
namespace {

struct Row {
    const char* unit;
    const char* cls;
    const char* method;
};

// Measured records first, then the never-called ones, as a load leaves them.
void FillTable(TMessTables& t, const std::vector<Row>& measured, const std::vector<Row>& never) {
    const auto n = static_cast<std::int32_t>(measured.size() + never.size());
    t.Reserve(n);
    std::int32_t i = 1;
    for (const auto* list : {&measured, &never})
        for (const Row& r : *list) {
            TMessDaten& d = t.Rec(i++);
            d.ColumnText(2) = r.unit;
            d.ColumnText(3) = r.cls;
            d.ColumnText(4) = r.method;
        }
    t.MethodCount = static_cast<std::int32_t>(measured.size());
    t.IdentitySortIndex(t.MethodCount);
}

// The tree as indented lines, two blanks per level; "+" after a node marked as having children
// that has none yet.
std::vector<std::string> Lines(const TBrowserTreeModel& m) {
    std::vector<std::string> out;
    std::vector<std::int32_t> stack(m.Roots().rbegin(), m.Roots().rend());
    while (!stack.empty()) {
        const std::int32_t id = stack.back();
        stack.pop_back();
        const TTreeNode* n = m.Node(id);
        std::string line = std::string(2 * n->Level, ' ') + n->Text;
        if (n->MarkedHasChildren && n->Children.empty()) line += " +";
        out.push_back(line);
        stack.insert(stack.end(), n->Children.rbegin(), n->Children.rend());
    }
    return out;
}

std::int32_t RootOf(const TBrowserTreeModel& m, const std::string& text) {
    for (std::int32_t id : m.Roots())
        if (m.Node(id)->Text == text) return id;
    return kNoNode;
}

// Expands a unit as the window does: the model first, then the viewer's procedure.
void Expand(TBrowserTreeModel& m, const TMessTables& t, const std::string& unit, std::int32_t lo,
            std::int32_t hi) {
    std::string text;
    ASSERT_TRUE(m.BeforeExpand(RootOf(m, unit), true, text));
    ExpandUnitFromRecords(m, t, lo, hi, text);
}

const std::vector<Row> kMeasured = {
    {"Alpha", "---", "Init"},     {"alpha", "TFoo", "Create"}, {"ALPHA", "tfoo", "Run"},
    {"Alpha", "TBar", "Draw"},    {"Beta", "---", "Main"},     {"Beta", "---", "Helper"},
    {"Gamma", "TGam", "Go"},
};
const std::vector<Row> kNever = {{"Alpha", "TFoo", "Unused"}, {"Delta", "---", "Dead"}};

TEST(BrowserTree, UnitsFirstThenClassesAndMethodsOnExpansion) {
    TMessTables t;
    FillTable(t, kMeasured, kNever);
    TBrowserTreeModel m;
    FillBrowserUnits(m, t);
    // Letter case differences give one unit, named as its first record writes it.
    EXPECT_EQ(Lines(m), (std::vector<std::string>{"Alpha +", "Beta +", "Gamma +"}));

    Expand(m, t, "Alpha", 1, t.MethodCount);
    EXPECT_EQ(Lines(m), (std::vector<std::string>{"Alpha", "  Init", "  TFoo", "    Create", "    Run",
                                                  "  TBar", "    Draw", "Beta +", "Gamma +"}));

    // Collapsing drops the unit's nodes; expanding again rebuilds them once, not twice.
    m.Collapsed(RootOf(m, "Alpha"), true);
    EXPECT_EQ(Lines(m), (std::vector<std::string>{"Alpha +", "Beta +", "Gamma +"}));
    Expand(m, t, "Alpha", 1, t.MethodCount);
    Expand(m, t, "Alpha", 1, t.MethodCount);
    EXPECT_EQ(Lines(m).size(), 9u);

    Expand(m, t, "Beta", 1, t.MethodCount);
    EXPECT_EQ(Lines(m)[7], "Beta");
    EXPECT_EQ(Lines(m)[8], "  Main");
    EXPECT_EQ(Lines(m)[9], "  Helper");
}

TEST(BrowserTree, NeverCalledRangeAndEmptyRuns) {
    TMessTables t;
    FillTable(t, kMeasured, kNever);
    TBrowserTreeModel m;
    FillNeverCalledUnits(m, t, 2);
    EXPECT_EQ(Lines(m), (std::vector<std::string>{"Alpha +", "Delta +"}));
    Expand(m, t, "Alpha", t.MethodCount + 1, t.MethodCount + 2);
    EXPECT_EQ(Lines(m), (std::vector<std::string>{"Alpha", "  TFoo", "    Unused", "Delta +"}));

    // No measured run loaded: both trees empty, even with a never-called count left over; they
    // fill again afterwards.
    TMessTables empty;
    FillTable(empty, {}, kNever);
    FillNeverCalledUnits(m, empty, 2);
    EXPECT_TRUE(m.Roots().empty());
    EXPECT_EQ(m.NodeCount(), 0);
    FillBrowserUnits(m, empty);
    EXPECT_TRUE(m.Roots().empty());
    FillBrowserUnits(m, t);
    EXPECT_EQ(m.Roots().size(), 3u);
}

TEST(BrowserTree, ExpansionTakesOnlyTheFirstRunOfTheUnit) {
    // Records out of order (not sorted by unit): the walk stops at the first other unit.
    TMessTables t;
    FillTable(t, {{"A", "---", "a1"}, {"B", "---", "b1"}, {"A", "---", "a2"}}, {});
    TBrowserTreeModel m;
    FillBrowserUnits(m, t);
    Expand(m, t, "A", 1, t.MethodCount);
    EXPECT_EQ(m.Node(RootOf(m, "A"))->Children.size(), 1u);
    // An unknown unit adds nothing.
    std::string text;
    ASSERT_TRUE(m.BeforeExpand(RootOf(m, "B"), true, text));
    ExpandUnitFromRecords(m, t, 1, t.MethodCount, "nothing");
    EXPECT_TRUE(m.Node(RootOf(m, "B"))->Children.empty());
}

TEST(BrowserTree, AnEmptyFirstUnitNameStillGetsItsNode) {
    // The last-unit key starts empty; an empty unit text must not be taken for "same unit".
    TMessTables t;
    FillTable(t, {{"", "---", "Anon"}, {"B", "---", "b1"}}, {});
    TBrowserTreeModel m;
    FillBrowserUnits(m, t);
    ASSERT_EQ(m.Roots().size(), 2u);
    Expand(m, t, "", 1, t.MethodCount);
    EXPECT_EQ(Lines(m), (std::vector<std::string>{"", "  Anon", "B +"}));
}

TEST(BrowserTree, OnlyShownWindowsAndUnitNodesReact) {
    TMessTables t;
    FillTable(t, kMeasured, {});
    TBrowserTreeModel m;
    FillBrowserUnits(m, t);
    std::string text;
    EXPECT_FALSE(m.BeforeExpand(RootOf(m, "Alpha"), false, text));
    Expand(m, t, "Alpha", 1, t.MethodCount);
    const std::int32_t cls = m.Node(RootOf(m, "Alpha"))->Children[1];  // TFoo
    EXPECT_FALSE(m.BeforeExpand(cls, true, text));
    m.Collapsed(cls, true);
    m.Collapsed(RootOf(m, "Alpha"), false);
    EXPECT_EQ(Lines(m).size(), 9u);
    std::string u, c, me;
    EXPECT_FALSE(m.SelectionTexts(cls, false, u, c, me));
    EXPECT_FALSE(m.SelectionTexts(kNoNode, true, u, c, me));
}

TEST(BrowserTree, SelectionTextsPerLevel) {
    TMessTables t;
    FillTable(t, kMeasured, {});
    TBrowserTreeModel m;
    FillBrowserUnits(m, t);
    Expand(m, t, "Alpha", 1, t.MethodCount);
    const TTreeNode* alpha = m.Node(RootOf(m, "Alpha"));
    const std::int32_t init = alpha->Children[0], foo = alpha->Children[1];
    const std::int32_t run = m.Node(foo)->Children[1];
    struct Case {
        std::int32_t node;
        const char *u, *c, *me;
    } cases[] = {
        {RootOf(m, "Alpha"), "ALPHA", "", ""},
        {foo, "ALPHA", "TFOO", ""},   // a class node
        {init, "ALPHA", "", "INIT"},  // a method of no class
        {run, "ALPHA", "TFOO", "RUN"},
    };
    for (const Case& k : cases) {
        std::string u = "x", c = "x", me = "x";
        ASSERT_TRUE(m.SelectionTexts(k.node, true, u, c, me));
        EXPECT_EQ(u, k.u);
        EXPECT_EQ(c, k.c);
        EXPECT_EQ(me, k.me);
    }
}

TEST(BrowserTree, ProgressSteps) {
    TTreeProgress p;
    p.Start(10000, 240);
    EXPECT_EQ(p.Maximum, 238);
    EXPECT_EQ(p.Step, 43);
    EXPECT_FALSE(p.Item(42));
    EXPECT_TRUE(p.Item(43));
    EXPECT_EQ(p.Position, 1);
    EXPECT_TRUE(p.Item(10234));
    EXPECT_EQ(p.Position, 238);
    p.Start(5, 240);
    EXPECT_EQ(p.Maximum, 5);
    EXPECT_EQ(p.Step, 1);
    EXPECT_EQ(p.Position, 0);
    p.Item(3);
    EXPECT_EQ(p.Position, 3);
    p.Finish();
    EXPECT_EQ(p.Position, 5);
    // A bar not yet laid out (width 0 or 1) still counts the items one by one.
    p.Start(7, 0);
    EXPECT_EQ(p.Maximum, 7);
    EXPECT_EQ(p.Step, 1);
}

TEST(BrowserTree, TheRowASelectionMarks) {
    TStringGridPlus det(15, 8);
    const Row rows[] = {{"Alpha", "---", "Init"}, {"Alpha", "TFoo", "Create"}, {"Alpha", "TFoo", "Run"},
                        {"Beta", "---", "Main"},  {"Beta", "---", "Init"},     {"Beta", "TB", "Run"}};
    std::int32_t r = 1;
    for (const Row& x : rows) {
        det.SetCell(1, r, x.unit);
        det.SetCell(2, r, x.cls);
        det.SetCell(3, r, x.method);
        ++r;
    }
    const std::int32_t methods = 6;
    struct Case {
        const char *u, *c, *me;
        std::int32_t row;
    } cases[] = {
        {"BETA", "", "", 4},
        {"ALPHA", "TFOO", "", 2},
        {"ALPHA", "TFOO", "RUN", 3},
        {"BETA", "", "INIT", 5},  // a method of no class: from the unit's first row
        {"BETA", "TB", "RUN", 6},
        {"GAMMA", "", "", -1},    // no unit: nothing marked
        {"ALPHA", "TNONE", "", -1},
        {"BETA", "", "GONE", -1},
    };
    for (const Case& k : cases)
        EXPECT_EQ(FindMethodRow(det, methods, k.u, k.c, k.me), k.row) << k.u << "/" << k.c << "/" << k.me;
    // Only the measured rows are searched, and an empty text is found nowhere.
    det.SetCell(1, 7, "Zeta");
    EXPECT_EQ(FindRowInColumn(det, methods, "ZETA", 2, 1), -1);
    EXPECT_EQ(FindRowInColumn(det, methods, "", 2, 1), -1);
    EXPECT_EQ(FindRowInColumn(det, methods, "AL", 2, 7), -1);
}

}  // namespace
}  // namespace kes
