/*
 * Tests the text formatting used in the grids: thousands separators, times in cycles or time
 * units, padded and plain percents, and bar values, plus a few header-row texts. FormatTime
 * divides cycles by the clock in MHz to get microseconds, then either picks a unit by size or uses
 * the one asked for.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "viewer/core/time_format.h"

namespace kes {
namespace {

const std::string kMicro = " \xC2\xB5s";

TEST(FormatThousandsTest, SeparatorsEveryThreeDigits) {
    struct {
        double v;
        const char* want;
    } cases[] = {{1234567, "1,234,567"}, {999, "999"}, {1000, "1,000"}, {0, "0"}, {12, "12"},
                 {123456, "123,456"},   {-1234, "-1,234"}, {-123, "-123"}, {9.4, "9"}};
    for (const auto& c : cases) EXPECT_EQ(FormatThousands(c.v), c.want) << c.v;
}

TEST(FormatTimeTest, TableOfExamplesAtOneGigahertz) {
    struct {
        double cycles;
        TResultTyp unit;
        bool cyclesMode;
        std::string want;
    } cases[] = {
        {500, TResultTyp::resVar, false, "0.500" + kMicro},
        {2500000, TResultTyp::resVar, false, "2.500 ms"},
        {90000000000.0, TResultTyp::resVar, false, "1.500  m "},
        {7200000000000.0, TResultTyp::resVar, false, "2.000  h "},
        {1234567891, TResultTyp::resMilli, false, "1,234.568 ms"},
        {500000000, TResultTyp::resSec, false, "0.500 s"},
        {12345678000000.0, TResultTyp::resSec, false, "12,345.678 s"},
        {1234567, TResultTyp::resVar, true, "1,234,567"},
        {1234567, TResultTyp::resMicro, false, "1,234.567" + kMicro},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatTime(c.cycles, c.cyclesMode, c.unit, 1000), c.want) << c.cycles;
}

TEST(FormatTimeTest, AutomaticUnitBoundaries) {
    // At a clock of 1 MHz a cycle count equals microseconds, which makes the boundaries easy to
    // read.
    auto autoAt1MHz = [](double micro) { return FormatTime(micro, false, TResultTyp::resVar, 1); };
    EXPECT_EQ(autoAt1MHz(1000), "1.000 ms");
    EXPECT_EQ(autoAt1MHz(1000000), "1.000  s ");
    EXPECT_EQ(autoAt1MHz(60e6), "1.000  m ");
    // Exactly 60 minutes stays in minutes, and only more than that switches to hours, as 3636e6
    // gives 1.010 h.
    EXPECT_EQ(autoAt1MHz(3600e6), "60.000  m ");
    EXPECT_EQ(autoAt1MHz(3636e6), "1.010  h ");
    // The unit is chosen before rounding, so 999.9996 stays in microseconds and rounds to
    // 1000.000.
    EXPECT_EQ(autoAt1MHz(999.9996), "1000.000" + kMicro);
    // Hours are never converted further and get no separators.
    EXPECT_EQ(autoAt1MHz(3600e6 * 5000), "5000.000  h ");
}

TEST(FormatTimeTest, ClockOfZeroShowsZeroInsteadOfDividing) {
    // A clock of 0 or NaN gives a zero in the chosen unit instead of dividing by it.
    EXPECT_EQ(FormatTime(5000, false, TResultTyp::resVar, 0), "0.000" + kMicro);
    EXPECT_EQ(FormatTime(5000, false, TResultTyp::resMilli, NAN), "0.000 ms");
}

TEST(PercentTextTest, PaddedPlainAndBars) {
    // PaddedPercent pads values below 10 with one leading space, so the texts line up.
    EXPECT_EQ(PaddedPercent(5), " 5.00");
    EXPECT_EQ(PaddedPercent(100), "100.00");
    EXPECT_EQ(PlainPercent(5), "5.00");
    EXPECT_EQ(PlainPercent(12.345), "12.35");
    // Outside input is kept within 0..100.
    EXPECT_EQ(PlainPercent(250), "100.00");
    EXPECT_EQ(PlainPercent(-3), "0.00");
    EXPECT_EQ(PlainPercent(NAN), "0.00");
    struct {
        double p;
        std::int32_t bar;
    } bars[] = {{2.5, 2}, {3.5, 4}, {49.4, 49}, {99.6, 100}, {140, 100}, {-7, 0}, {INFINITY, 0}};
    // Bars are rounded half to even (2.5 gives 2, 3.5 gives 4) and kept within 0..100. Infinity
    // gives 0.
    for (const auto& b : bars) EXPECT_EQ(BarValue(b.p), b.bar) << b.p;
}

TEST(HeaderRowsTest, DetailsAndTopListDifferInColumnTwelve) {
    // The details header and the top-list header differ at index 12 and at index 0.
    EXPECT_EQ(HeadDetails[12], "Max-RT *");
    EXPECT_EQ(HeadTopList[12], "MaxRT *");
    EXPECT_EQ(HeadDetails[0], "Run");
    EXPECT_EQ(HeadTopList[0], "No");
    EXPECT_EQ(HeadClassSum[4], "Class-Sum");
    EXPECT_EQ(HeadUnitSum[4], "Unit-Sum");
    EXPECT_EQ(HeadTopRTSumChild[5], "% *");
    EXPECT_EQ(HeadTopCalls[6], "");
}

}  // namespace
}  // namespace kes
