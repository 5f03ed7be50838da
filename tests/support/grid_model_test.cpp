#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <utility>
#include <vector>

#include "common/file_size_limit.h"
#include "common/pipe_watchdog.h"
#include "common/test_files.h"
#include "support/grid_model.h"

namespace kes {
namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string TempName(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("kes_grid_" + std::to_string(::getpid()) + "_" + name)).string();
}

TEST(GridModelTest, DefaultsOfTheResultLayout) {
    TStringGridPlus g;
    EXPECT_EQ(g.MarkedRow, -1);
    EXPECT_FALSE(g.HasStyleMatrix());
    EXPECT_EQ(g.JustStyles[0], sgRight);
    EXPECT_EQ(g.BGStyles[0], sgBLight);
    for (int c : {1, 2, 3}) EXPECT_EQ(g.JustStyles[c], sgLeft);
    for (int c : {6, 8, 10, 12}) EXPECT_FALSE(g.ColVisible[c]) << c;
    for (int c : {0, 1, 4, 5, 7, 9, 11, 13, 14}) EXPECT_TRUE(g.ColVisible[c]) << c;
    EXPECT_EQ(g.ColStyles[4], sgTime);
    EXPECT_EQ(g.ColStyles[10], sgChildTime);
    EXPECT_EQ(g.ColStyles[3], sgText);
}

TEST(GridModelTest, StyleMatrixSizedOnFirstUse) {
    TStringGridPlus big(15, 110);
    EXPECT_EQ(big.GetCellStyle(2, 7), sgNormal);
    big.SetCellStyle(2, 7, sgFaster);
    EXPECT_EQ(big.StyleMatrixRows(), kLargeStyleRows);
    EXPECT_EQ(big.GetCellStyle(2, 7), sgFaster);
    EXPECT_EQ(big.GetCellStyle(3, 7), sgNormal);
    EXPECT_EQ(big.GetCellStyle(2, 6), sgNormal);
    // Beyond the room of the matrix nothing is kept and nothing outside it is touched.
    big.SetCellStyle(1, kLargeStyleRows, sgSlower);
    EXPECT_EQ(big.GetCellStyle(1, kLargeStyleRows), sgNormal);

    TStringGridPlus small(6, 13);
    small.SetCellStyle(0, 0, sgNormal);
    EXPECT_EQ(small.StyleMatrixRows(), kSmallStyleRows);
    small.SetRowCount(40);
    small.SetCellStyle(3, 30, sgSlower);
    EXPECT_EQ(small.GetCellStyle(3, 30), sgNormal);
    EXPECT_EQ(small.StyleMatrixRows(), kSmallStyleRows);
}

TEST(GridModelTest, MarkedRowRepaintsOnlyOnChange) {
    TStringGridPlus g;
    int repaints = 0;
    g.OnInvalidate = [&] { ++repaints; };
    g.SetMarkedRow(5);
    g.SetMarkedRow(5);
    g.SetMarkedRow(-1);
    EXPECT_EQ(repaints, 2);
}

TEST(GridModelTest, HeadLineFillsRowZeroOfTheGridsColumns) {
    TStringGridPlus g(6, 3);
    THeadLine h = {"No", "Unit", "Class", "Method", "RT-Sum", "%", "extra"};
    g.SetHeadLine(h);
    EXPECT_EQ(g.Cell(0, 0), "No");
    EXPECT_EQ(g.Cell(5, 0), "%");
    EXPECT_EQ(g.Cell(6, 0), "");
}

TEST(GridModelTest, CsvFormat) {
    TStringGridPlus g(6, 3);
    for (int c = 0; c < 6; ++c) {
        g.UnhideColumn(c);
        g.SetCell(c, 0, "H" + std::to_string(c));
        g.SetCell(c, 1, "t" + std::to_string(c));
    }
    g.SetCell(4, 1, "1.500 \xC2\xB5s");
    g.SetCell(5, 1, "a;b");
    const std::string file = TempName("a.csv");
    ASSERT_EQ(g.SaveToCSV(file), 0);
    EXPECT_EQ(ReadFile(file), "H0;H1;H2;H3;H4;H5\nt0;t1;t2;t3;1.500 us;a;b\n");
    // Hidden columns give nothing, not even a separator; a hidden last column leaves the ";".
    g.HideColumn(2);
    g.HideColumn(5);
    ASSERT_EQ(g.SaveToCSV(file), 0);
    EXPECT_EQ(ReadFile(file), "H0;H1;H3;H4;\nt0;t1;t3;1.500 us;\n");
    std::filesystem::remove(file);
    EXPECT_EQ(g.SaveToCSV(TempName("missing") + "/x.csv"), -1);
}

// Where the table cannot be written the result says so: nothing takes the place of what is
// not a plain file, nothing waits on a pipe, and a write cut short is no success.
TEST(GridModelTest, CsvThatCannotBeWrittenFails) {
    const std::string dir = testfiles::MakeTempPath("kes_grid_csv");
    TStringGridPlus g(3, 50);
    for (int r = 0; r < 50; ++r)
        for (int c = 0; c < 3; ++c) g.SetCell(c, r, "cell " + std::to_string(r) + "/" + std::to_string(c));
    // The size limit stops the file at a few bytes, as a full disk would.
    auto limited = [&](const std::string& name) {
        testfiles::TFileSizeLimit full(16);
        return g.SaveToCSV(name);
    };
    auto plain = [&](const std::string& name) { return g.SaveToCSV(name); };
    struct Case {
        const char* what;
        std::function<bool(const std::string&)> make;  // what stands at the name beforehand
        std::function<std::int32_t(const std::string&)> save;
        std::int32_t rc;
        bool plainAfter;
    } cases[] = {
        {"directory", [](const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0; }, plain, -1, false},
        {"pipe", testfiles::MakePipe, plain, -1, false},
        {"full", [](const std::string&) { return true; }, limited, -2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = dir + "/" + c.what + ".csv";
        ASSERT_TRUE(c.make(name));
        std::int32_t rc = 0;
        EXPECT_FALSE(testfiles::WaitsOnPipe(name, [&] { rc = c.save(name); }));
        EXPECT_EQ(rc, c.rc);
        struct stat st {};
        ASSERT_EQ(::stat(name.c_str(), &st), 0);
        EXPECT_EQ(S_ISREG(st.st_mode), c.plainAfter);
    }
    EXPECT_TRUE(testfiles::IsPipe(dir + "/pipe.csv"));
    std::filesystem::remove_all(dir);
}

// Rows below the last one with text are room the grid keeps, not data.
TEST(GridModelTest, CsvEndsAtTheLastRowWithText) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> filled;  // (column, row)
        const char* csv;
    } cases[] = {
        {"no data rows", {}, "A;B;\n"},
        {"first row only", {{0, 1}}, "A;B;\nr1c0;;\n"},
        {"a blank row between stays", {{1, 1}, {0, 3}}, "A;B;\n;r1c1;\n;;\nr3c0;;\n"},
        {"text in a hidden column only", {{0, 1}, {2, 2}}, "A;B;\nr1c0;;\n"},
        {"last row", {{1, 4}}, "A;B;\n;;\n;;\n;;\n;r4c1;\n"},
    };
    const std::string file = TempName("end.csv");
    for (const Case& k : cases) {
        TStringGridPlus g(3, 5);
        for (int c = 0; c < 3; ++c) g.UnhideColumn(c);
        g.SetCell(0, 0, "A");
        g.SetCell(1, 0, "B");
        g.HideColumn(2);
        for (auto [c, r] : k.filled) g.SetCell(c, r, "r" + std::to_string(r) + "c" + std::to_string(c));
        ASSERT_EQ(g.SaveToCSV(file), 0) << k.what;
        EXPECT_EQ(ReadFile(file), k.csv) << k.what;
    }
    std::filesystem::remove(file);
}

TEST(GridModelTest, FitColumnWidthsWithFixedWidthMeasurer) {
    TFixedWidthMeasurer m(7, 1);
    TStringGridPlus g(6, 3);
    for (int c = 0; c < 6; ++c) g.UnhideColumn(c);
    const char* head[6] = {"No", "Unit", "Class", "Method", "RT-Sum", "%"};
    for (int c = 0; c < 6; ++c) g.SetCell(c, 0, head[c]);
    g.SetCell(0, 1, "1");
    g.SetCell(1, 1, "MainUnit");
    g.SetCell(2, 1, "TX");
    g.SetCell(3, 1, "DoIt");
    g.SetCell(4, 1, "1.000 ms");
    g.SetCell(5, 1, "100.00");
    // Header texts measure bold (8 px a character), data texts plain (7 px).
    // Widths: No 20, Unit 60, Class 44, Method 52, RT-Sum 60, % 46 = 282, + 5 lines = 287.
    g.ClientWidth = 300;
    g.FitColumnWidths(m);
    EXPECT_EQ(g.CalcWidths[0], 20);
    // Available 306, spare 19: each of the five columns from 1 on gets 19 div 6 - 1 = 2, then
    // the 9 pixels left go one by one from column 1.
    EXPECT_EQ(g.ColWidths[0], 20);
    EXPECT_EQ(g.ColWidths[1], 60 + 2 + 2);
    EXPECT_EQ(g.ColWidths[2], 44 + 2 + 2);
    EXPECT_EQ(g.ColWidths[4], 60 + 2 + 2);
    EXPECT_EQ(g.ColWidths[5], 46 + 2 + 1);
    std::int32_t sum = 0;
    for (int c = 0; c < 6; ++c) sum += g.ColWidths[c];
    EXPECT_EQ(sum + 5, 306);

    // Too narrow: a grid that cannot scroll sideways shrinks columns 1..3 in proportion; one
    // that can keeps every column at its widest text and gets wider than its view.
    g.ClientWidth = 200;
    for (TScrollBars s : {TScrollBars::ssNone, TScrollBars::ssVertical, TScrollBars::ssAutoVertical}) {
        g.ScrollBars = s;
        g.FitColumnWidths(m);
        EXPECT_EQ(g.ColWidths[0], 20);
        EXPECT_LT(g.ColWidths[1], 60);
        EXPECT_EQ(g.ColWidths[4], 60);
    }
    for (TScrollBars s : {TScrollBars::ssHorizontal, TScrollBars::ssBoth, TScrollBars::ssAutoHorizontal,
                          TScrollBars::ssAutoBoth}) {
        g.ScrollBars = s;
        g.FitColumnWidths(m);
        const std::int32_t want[6] = {20, 60, 44, 52, 60, 46};
        for (int c = 0; c < 6; ++c) EXPECT_EQ(g.ColWidths[c], want[c]) << c;
    }
    g.ScrollBars = TScrollBars::ssNone;

    // A hidden column gets width 0.
    g.HideColumn(4);
    g.FitColumnWidths(m);
    EXPECT_EQ(g.ColWidths[4], 0);
    EXPECT_EQ(g.CalcWidths[4], 0);

    // Nothing to take from ends the fitting.
    TStringGridPlus tiny(3, 2);
    for (int c = 0; c < 3; ++c) tiny.UnhideColumn(c);
    tiny.SetCell(0, 1, std::string(50, 'x'));
    tiny.ScrollBars = TScrollBars::ssNone;
    tiny.ClientWidth = 10;
    tiny.FitColumnWidths(m);
    EXPECT_EQ(tiny.ColWidths[0], 354);
}

// Counts what reaches the measurer below the cache.
class TCountingMeasurer : public TTextMeasurer {
public:
    int Calls = 0;
    std::int32_t TextWidth(std::string_view text, bool bold) override {
        ++Calls;
        return static_cast<std::int32_t>(text.size()) * (bold ? 9 : 7);
    }
};

TEST(GridModelTest, CharacterWidthsAreMeasuredOnce) {
    TCountingMeasurer base;
    TCharWidthMeasurer m(base);
    EXPECT_EQ(m.TextWidth("abcab", false), 35);
    EXPECT_EQ(base.Calls, 3);
    EXPECT_EQ(m.TextWidth("ab", true), 18);
    EXPECT_EQ(base.Calls, 5);
    // Six ASCII characters and twice the two-byte micro sign.
    EXPECT_EQ(m.TextWidth("1.5 \xC2\xB5s \xC2\xB5", false), 6 * 7 + 2 * 14);
    EXPECT_EQ(base.Calls, 5 + 6);
    // Refitting a grid measures no text again.
    TStringGridPlus g(3, 1000);
    for (int r = 0; r < 1000; ++r) g.SetCell(1, r, "row " + std::to_string(r));
    g.FitColumnWidths(m);
    const int after = base.Calls;
    g.FitColumnWidths(m);
    EXPECT_EQ(base.Calls, after);
    m.Clear();
    EXPECT_EQ(m.TextWidth("a", false), 7);
    EXPECT_EQ(base.Calls, after + 1);
}

TEST(GridModelTest, DrawCellPlans) {
    TFixedWidthMeasurer m(7, 1);
    TStringGridPlus g(15, 10);
    g.SetCell(3, 5, "LongMethodName");
    g.SetCell(4, 5, "123456789.000 ms");
    g.ColWidths[3] = 60;
    g.ColWidths[4] = 60;
    g.SetMarkedRow(5);
    const TGridRect r{100, 20, 160, 40};
    TCellPaintPlan p = g.DrawCell(3, 5, r, false, m);
    EXPECT_TRUE(g.HasStyleMatrix());
    EXPECT_EQ(p.Background, Rgb(0xA6CAF0));
    EXPECT_EQ(p.Text, "LongMe..");  // 8 characters fit 56 pixels
    EXPECT_EQ(p.TextX, 102);
    EXPECT_EQ(p.TextY, 23);
    EXPECT_EQ(p.TextColour, Rgb(0x000000));
    ASSERT_EQ(p.Lines.size(), 4u);
    EXPECT_EQ(p.Lines[0].Colour, Rgb(0xC0C0C0));
    EXPECT_FALSE(p.HasFrame);
    // Right-aligned texts are never shortened.
    p = g.DrawCell(4, 5, r, false, m);
    EXPECT_EQ(p.Text, "123456789.000 ms");
    EXPECT_EQ(p.TextX, 100 + 60 - 2 - 16 * 7);
    EXPECT_EQ(p.TextColour, Rgb(0x800000));
    // Column 0 keeps its own background in the marked row; even rows are grey from column 1.
    EXPECT_EQ(g.DrawCell(0, 5, r, false, m).Background, Rgb(0xFFFBF0));
    EXPECT_EQ(g.DrawCell(3, 4, r, false, m).Background, Rgb(0xF7F7F7));
    EXPECT_EQ(g.DrawCell(3, 3, r, false, m).Background, Rgb(0xFFFFFF));
    // Shortening keeps two bytes.
    g.ColWidths[3] = 5;
    EXPECT_EQ(g.DrawCell(3, 5, r, false, m).Text, "Lo..");
    // Cuts fall between UTF-8 characters, also for the shortest text.
    const struct {
        const char* text;
        std::int32_t width;
        const char* shown;
    } cuts[] = {
        {"\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC", 30, "\xC3\x84.."},  // AOUaou with umlauts
        {"\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC", 5, "\xC3\x84.."},
        {"a\xE2\x82\xACuro", 5, "a\xE2\x82\xAC.."},  // the euro sign holds the second byte
        {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 5, "\xE2\x82\xAC.."},
        {"ab\xF0\x9F\x98\x80\xF0\x9F\x98\x80xy", 40, "ab\xF0\x9F\x98\x80.."},
    };
    for (const auto& k : cuts) {
        g.SetCell(3, 6, k.text);
        g.ColWidths[3] = k.width;
        EXPECT_EQ(g.DrawCell(3, 6, r, false, m).Text, k.shown) << k.text;
    }
    // Comparison frames and cells that are not painted.
    g.SetCellStyle(7, 3, sgSlower);
    p = g.DrawCell(7, 3, r, false, m);
    EXPECT_TRUE(p.HasFrame);
    EXPECT_EQ(p.FrameColour, Rgb(0xFF0000));
    EXPECT_EQ(p.FrameRect, (TGridRect{101, 21, 159, 39}));
    EXPECT_EQ(p.TextColour, Rgb(0x800000));
    g.SetCellStyle(7, 2, sgNone);
    EXPECT_FALSE(g.DrawCell(7, 2, r, false, m).Paint);
    // Header cells: centred text, button face, three-coloured edges.
    g.SetCell(5, 0, "Calls");
    p = g.DrawCell(5, 0, r, true, m);
    EXPECT_EQ(p.Background, SysColour(TSysColour::ButtonFace));
    EXPECT_EQ(p.TextX, 100 + (60 - 3 - 35) / 2 + 2);
    ASSERT_EQ(p.Lines.size(), 6u);
    EXPECT_EQ(p.Lines[0].Colour, SysColour(TSysColour::Highlight));
    EXPECT_EQ(p.Lines[2].Colour, Rgb(0));
    EXPECT_EQ(p.Lines[4].Colour, SysColour(TSysColour::Shadow));
}

}  // namespace
}  // namespace kes
