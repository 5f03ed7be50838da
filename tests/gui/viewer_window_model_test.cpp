// The viewer window's decisions without widgets: hit tests, column search, paging keys,
// the record behind a row, the history popup texts and the save dialogs' extension rule.
#include <gtest/gtest.h>

#include <string>

#include "viewer/core/time_format.h"
#include "viewer/core/viewer_window_model.h"

namespace kes {
namespace {

// Builds a 15-column grid of rowCount rows whose row 0 and column 0 stay empty; row i+1 gets the
// unit, class and method of rows[i] in columns 1 to 3, so the routines sit in rows 1 to
// rows.size().
TStringGridPlus Details(const std::vector<std::array<const char*, 3>>& rows, std::int32_t rowCount = 20) {
    TStringGridPlus g(15, rowCount);
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (int c = 0; c < 3; ++c) g.SetCell(c + 1, static_cast<std::int32_t>(i) + 1, rows[i][c]);
    return g;
}

TEST(ViewFormModel, StatusLinesBreakOnlyWhereTheTextIsTooLong) {
    TFixedWidthMeasurer m(7, 1);  // 7 pixels a character
    // The text is 54 characters, the first 17 of them up to and including " /", and the cases give
    // widths as characters times 7. Only the first line has to fit: at 17 characters the second
    // line still keeps all 36 of its own.
    const std::string cycles = "  CPU: 2095 MHz / Total RT: 12,345,708,049 CPU-cycles ";
    struct Case {
        std::string text;
        std::int32_t width;
        std::string shown;
    } cases[] = {
        {cycles, 54 * 7, cycles},
        {cycles, 53 * 7, "  CPU: 2095 MHz /\nTotal RT: 12,345,708,049 CPU-cycles "},
        {cycles, 17 * 7, "  CPU: 2095 MHz /\nTotal RT: 12,345,708,049 CPU-cycles "},
        {cycles, 16 * 7, "  CPU: 2095 MHz\n/ Total RT: 12,345,708,049 CPU-cycles "},  // no " /" fits
        {cycles, 6 * 7, "  CPU:\n2095 MHz / Total RT: 12,345,708,049 CPU-cycles "},
        {cycles, 5 * 7, cycles},  // no first line fits: the panel cuts it
        {" Error at file access", 10 * 7, " Error at\nfile access"},  // the margin is not a break
        {" Loading", 3 * 7, " Loading"},
    };
    for (const Case& c : cases) EXPECT_EQ(StatusLines(c.text, c.width, m), c.shown) << c.text << " " << c.width;
}

// The panel's smallest width: broken after " /" where the text has it, even where another
// break would be narrower; otherwise at the break with the shorter longer line.
TEST(ViewFormModel, StatusTwoLineWidthIsTheNarrowestThatShowsEveryLineWhole) {
    TFixedWidthMeasurer m(7, 1);
    struct Case {
        std::string text;
        std::int32_t chars;
    } cases[] = {
        {"  CPU: 2095 MHz / Total RT: 12,345,708,049 CPU-cycles ", 36},
        {"  CPU: 2095 MHz / 9 s", 17},  // not "  CPU: 2095" and "MHz / 9 s"
        {" Error at file access", 11},
        {" Loading", 8},  // no break but the margin
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The width then goes back through StatusLines, which must lay the text out so that no
        // line is wider than it.
        const std::int32_t w = StatusTwoLineWidth(c.text, m);
        EXPECT_EQ(w, c.chars * 7);
        const std::string shown = StatusLines(c.text, w, m);
        // Walks the lines between '\n's. `to` is clamped to the size because find returns npos
        // after the last break, and `from <= size` lets the last line, or the single empty line of
        // "", be checked too.
        for (std::size_t from = 0, to = 0; from <= shown.size(); from = to + 1) {
            to = std::min(shown.find('\n', from), shown.size());
            EXPECT_LE(static_cast<std::int32_t>(to - from) * 7, w) << shown;
        }
    }
}

TEST(ViewFormModel, HeaderColumnAtKeepsFivePixelsFromEveryBorder) {
    TStringGridPlus g(4, 3);
    g.ColWidths[0] = 30;  // borders at 31, 92, 153 and 214
    g.ColWidths[1] = 60;
    g.ColWidths[2] = 60;
    g.ColWidths[3] = 60;
    struct Case {
        // col is 0 wherever no column may be sorted: column 0 itself, within 5 pixels of a border,
        // past the last column or below the header.
        std::int32_t x, y, col;
    } cases[] = {{10, 5, 0},  {35, 5, 0},  {36, 5, 1},  {87, 5, 1},  {88, 5, 0},   {97, 5, 2},
                 {147, 5, 2}, {200, 5, 3}, {209, 5, 3}, {210, 5, 0}, {400, 5, 0},  {60, 20, 1},
                 {60, 21, 0}};
    // The header is 20 pixels high, so y = 20 still hits it and y = 21 does not. At x = 35 the
    // border at 31 is 4 pixels away, which gives 0; at x = 36 it is 5 away, which gives column 1.
    for (const Case& c : cases) EXPECT_EQ(HeaderColumnAt(g, 20, c.x, c.y), c.col) << c.x << "," << c.y;
    // A hidden column takes no room: the next one starts where it would have.
    g.ColWidths[2] = 0;
    // Column 2 now starts and ends at 92, so column 3 spans 92 to 153 and x = 100 lands in it.
    EXPECT_EQ(HeaderColumnAt(g, 20, 100, 5), 3);
}

TEST(ViewFormModel, DataRowAtCountsFromTheTopRowAndStopsAtEmptyRows) {
    TStringGridPlus g = Details({{"A", "a", "m1"}, {"A", "a", "m2"}, {"B", "b", "m3"}}, 10);
    struct Case {
        // With 20-pixel rows the slots lie 21 pixels apart below the header: y = 22, 43 and 64
        // fall in slots 1, 2 and 3, and y = 21 and 41 fall in none. Slot s shows row top + s - 1,
        // and 0 means no row.
        std::int32_t top, y, row;
    } cases[] = {{1, 10, 0}, {1, 21, 0}, {1, 22, 1}, {1, 40, 1}, {1, 41, 0}, {1, 43, 2},
                 {1, 64, 3}, {1, 85, 0},  // row 4 is empty
                 {2, 22, 2}, {2, 43, 3}, {2, 64, 0}, {3, 22, 3}};
    for (const Case& c : cases) EXPECT_EQ(DataRowAt(g, 20, c.top, c.y), c.row) << c.top << "," << c.y;
}

TEST(ViewFormModel, FindInColumnMatchesPrefixesCaseBlindWithinTheMethods) {
    TStringGridPlus g = Details({{"alpha", "TAlpha", "GetValue"},
                                 {"Alpine", "---", "getx"},
                                 {"\xC3\xA4rger", "---", "Run"},
                                 {"Beta", "---", "Stop"}});
    g.SetCell(1, 5, "ALPHA");  // below the methods: never found
    // The second argument bounds the search to rows 1 to 4, and the last argument is the start
    // row, taken inclusively. A column argument of 2 searches grid column 1 and 4 searches column
    // 3, one above the grid's index.
    EXPECT_EQ(FindInColumn(g, 4, "ALP", 2, 1), 1);
    EXPECT_EQ(FindInColumn(g, 4, "ALPI", 2, 1), 2);
    EXPECT_EQ(FindInColumn(g, 4, "ALP", 2, 3), -1);
    EXPECT_EQ(FindInColumn(g, 4, "GET", 4, 2), 2);
    // An empty prefix finds nothing rather than the start row.
    EXPECT_EQ(FindInColumn(g, 4, "", 2, 1), -1);
    EXPECT_EQ(FindInColumn(g, 4, "BETA", 2, 5), -1);
    // Only a to z are folded: an upper-case umlaut does not find the lower-case one.
    EXPECT_EQ(FindInColumn(g, 4, "\xC3\x84", 2, 1), -1);
    // Bytes outside a to z must match exactly: the lead byte of the umlaut is the same in both,
    // and only "r" is folded.
    EXPECT_EQ(FindInColumn(g, 4, "\xC3\xA4R", 2, 1), 3);

    // The view holds the top row, the rows shown and the grid's row count. Only 2 rows are shown,
    // so row 4 lies out of view until the hit scrolls it in.
    TGridView v{1, 2, 20};
    EXPECT_EQ(SearchRow(g, 4, v, "be", 2, 1), 4);
    EXPECT_EQ(g.MarkedRow, 4);
    EXPECT_EQ(v.TopRow, 4);  // scrolled into view
    // A miss returns 0, not FindInColumn's -1, and neither clears the mark nor scrolls.
    EXPECT_EQ(SearchRow(g, 4, v, "zz", 2, 1), 0);
    EXPECT_EQ(g.MarkedRow, 4);  // the caller decides about the mark
}

TEST(ViewFormModel, PagingKeysAndSearchStartRows) {
    struct Case {
        TSearchKey key;
        bool ctrl;
        std::int32_t top, consumed, newTop;
    } cases[] = {
        {TSearchKey::PageUp, false, 30, 1, 21},  {TSearchKey::PageUp, false, 5, 1, 1},
        {TSearchKey::PageUp, true, 30, 1, 1},    {TSearchKey::PageDown, false, 30, 1, 40},
        {TSearchKey::PageDown, false, 85, 1, 90}, {TSearchKey::PageDown, true, 3, 1, 90},
        {TSearchKey::F9, false, 30, 1, 30},      {TSearchKey::Control, true, 30, 1, 30},
        {TSearchKey::Other, true, 30, 1, 30},    {TSearchKey::Other, false, 30, 0, 30},
        {TSearchKey::F3, false, 30, 0, 30},
    };
    for (const Case& c : cases) {
        // Ten of 100 rows are shown. PageUp moves 9 rows (30 to 21) and PageDown moves 10 (30 to
        // 40); both stop at 1 and at 100 - 10 = 90, the ends Ctrl jumps straight to. With Ctrl,
        // other keys are consumed too, and so is F9 without it, while F3 and other keys without
        // Ctrl are not.
        TGridView v{c.top, 10, 100};
        EXPECT_EQ(SearchNavigationKeys(c.key, c.ctrl, v), c.consumed != 0) << int(c.key) << c.ctrl << c.top;
        EXPECT_EQ(v.TopRow, c.newTop) << int(c.key) << c.ctrl << c.top;
    }
    // Fewer rows than the view holds: the table stays at row 1.
    TGridView small{1, 10, 5};
    SearchNavigationKeys(TSearchKey::PageDown, false, small);
    EXPECT_EQ(small.TopRow, 1);

    const TGridView v{20, 10, 100};
    // A fresh search starts at the marked row itself, so typing one more letter can keep the hit.
    // With no mark, -1 or 0, it starts at row 1.
    EXPECT_EQ(SearchStartRow(TSearchKey::Other, -1, v), 1);
    EXPECT_EQ(SearchStartRow(TSearchKey::Other, 0, v), 1);
    EXPECT_EQ(SearchStartRow(TSearchKey::Other, 25, v), 25);
    // F3 continues below the mark only while the mark lies in the view, rows 20 to 29 here;
    // otherwise it starts at the top row.
    EXPECT_EQ(SearchStartRow(TSearchKey::F3, -1, v), 20);
    EXPECT_EQ(SearchStartRow(TSearchKey::F3, 25, v), 26);
    EXPECT_EQ(SearchStartRow(TSearchKey::F3, 29, v), 30);
    EXPECT_EQ(SearchStartRow(TSearchKey::F3, 30, v), 20);  // marked row scrolled out
    EXPECT_EQ(SearchStartRow(TSearchKey::F3, 3, v), 20);
    // The caption comes first, then the key help, joined with '\r'.
    EXPECT_EQ(SearchHint("Search Unit"),
              "Search Unit\rF3 = Continue\rCtrl PageUp = Start\rCtrl PageDown = End\rPageUp, PageDown");
}

TEST(ViewFormModel, SelectMethodRowFindsUnitClassAndMethodOrRemovesTheMark) {
    TStringGridPlus g = Details({{"Alpha", "TAlpha", "GetValue"},
                                 {"Alpha", "TAlpha", "SetValue"},
                                 {"Alpha", "TBeta", "SetValue"},
                                 {"Beta", "---", "Run"}});
    TGridView v{1, 10, 20};
    // Names are given in upper case and matched against the mixed-case cells. The class tells rows
    // 2 and 3 apart; with class and method empty, the unit alone decides.
    EXPECT_EQ(SelectMethodRowIn(g, 4, v, "ALPHA", "TBETA", "SETVALUE"), 3);
    EXPECT_EQ(g.MarkedRow, 3);
    EXPECT_EQ(SelectMethodRowIn(g, 4, v, "ALPHA", "TALPHA", "SETVALUE"), 2);
    EXPECT_EQ(SelectMethodRowIn(g, 4, v, "BETA", "", ""), 4);
    EXPECT_EQ(SelectMethodRowIn(g, 4, v, "GAMMA", "", ""), -1);
    EXPECT_EQ(g.MarkedRow, -1);
    EXPECT_EQ(v.TopRow, 1);  // a unit that is not there scrolls nowhere
}

TEST(ViewFormModel, RecordOfRowAndTheHistoryTexts) {
    TMessTables t;
    t.Reserve(3);
    // There are three records but only two counted methods: record 3 lies past MethodCount, so no
    // row maps to it.
    t.MethodCount = 2;
    t.CpuMHz = 1000;
    t.TimeUnitMode = TResultTyp::resMicro;
    auto set = [&](std::int32_t i, const char* u, const char* c, const char* m) {
        t.Rec(i).ColumnText(2) = u;
        t.Rec(i).ColumnText(3) = c;
        t.Rec(i).ColumnText(4) = m;
    };
    set(1, "Alpha", "TAlpha", "Get");
    set(2, "Alpha", "TAlpha", "Set");
    set(3, "Alpha", "TAlpha", "Never");  // never-called: not a measured record
    TStringGridPlus g = Details({{"Alpha", "TAlpha", "Set"}, {"alpha", "TAlpha", "Get"}, {"Alpha", "TAlpha", "Never"}});
    // Rows are matched to records on unit, class and method: row 1's "Set" is record 2, while row
    // 2's "alpha" differs in case and finds none, giving 0.
    EXPECT_EQ(RecordOfRow(t, g, 1), 2);
    EXPECT_EQ(RecordOfRow(t, g, 2), 0);  // exact comparison
    EXPECT_EQ(RecordOfRow(t, g, 3), 0);

    EXPECT_EQ(RuntimeHistoryTexts(t, 0).A, "???");
    EXPECT_EQ(RuntimeHistoryTexts(t, 0).B, "???");
    EXPECT_EQ(RuntimeHistoryTexts(t, 1).A, "---");
    TMessDaten& r = t.Rec(2);
    r.InHistory = true;
    r.HistCalls = 0;
    EXPECT_EQ(RuntimeHistoryTexts(t, 2).A, "---");  // no calls, no average
    r.HistCalls = 4;
    r.HistRTSum = 8000;
    r.HistRTSumChild = 12000;
    // Both texts are averages over the history calls, formatted through FormatTime: 8000 / 4 =
    // 2000 for A and 12000 / 4 = 3000 for B.
    const THistoryTexts h = RuntimeHistoryTexts(t, 2);
    EXPECT_EQ(h.A, FormatTime(t, 2000));
    EXPECT_EQ(h.B, FormatTime(t, 3000));
}

TEST(ViewFormModel, DefaultExtensionOnlyWhenTheFirstOccurrenceIsNotTheEnd) {
    struct Case {
        const char* name;
        const char* ext;
        const char* result;
    } cases[] = {{"a", ".hst", "a.hst"},
                 {"a.hst", ".hst", "a.hst"},
                 {"a.HsT", ".hst", "a.HsT"},
                 {"a.hst.old", ".hst", "a.hst.old.hst"},
                 {"a.hst.hst", ".hst", "a.hst.hst.hst"},
                 {"/tmp/x.csv", ".csv", "/tmp/x.csv"},
                 {"x.CSV", ".csv", "x.CSV"},
                 {"x.txt", ".csv", "x.txt.csv"},
                 {".csv", ".csv", ".csv"}};
    // The extension is added unless its first case-blind occurrence ends the name: in "a.hst.hst"
    // the first ".hst" is at position 1, not at the end, so the name gets a third one.
    for (const Case& c : cases) EXPECT_EQ(WithDefaultExtension(c.name, c.ext), c.result) << c.name;
}

}  // namespace
}  // namespace kes
