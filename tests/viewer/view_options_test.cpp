// The viewer options: the three time-display boxes, the fixed unit and the values handed to
// the viewer.
#include <gtest/gtest.h>

#include <string>

#include "viewer/core/view_options.h"

namespace kes {
namespace {

// Each test links the fixture's field as the place the time-unit mode is written, and unlinks it
// afterwards, so the expectations on field see every change a click makes.
class ViewOptionsTest : public testing::Test {
protected:
    void SetUp() override { LinkTimeUnitMode(&field); }
    void TearDown() override { LinkTimeUnitMode(nullptr); }
    TResultTyp field = TResultTyp::resVar;
};

// Four letters sum up the state: C, V and F for the cycle, variable-time and fixed-time boxes (or
// "-" when unchecked), then "e" or "d" for whether the unit list is enabled; "--Fe" means fixed
// time with units enabled.
std::string Boxes(const TViewOptions& o) {
    return std::string(o.VCycleBut ? "C" : "-") + (o.VTimeBut ? "V" : "-") + (o.FTimeBut ? "F" : "-") +
           (o.ResUnitsEnabled ? "e" : "d");
}

TEST_F(ViewOptionsTest, ClickSequences) {
    struct Step {
        char click;  // v, c, f, or 0..2 for a unit item
        const char* boxes;
        TResultTyp mode;
    };
    const struct {
        const char* name;
        Step steps[4];
    } cases[] = {
        {"fixed units take the current item (µs at start), automatic returns",
         {{'f', "--Fe", TResultTyp::resMicro}, {'1', "--Fe", TResultTyp::resMilli},
          {'v', "-V-d", TResultTyp::resVar}, {'v', "-V-d", TResultTyp::resVar}}},
        {"cycles after ms keep ms for a later switch back",
         {{'f', "--Fe", TResultTyp::resMicro}, {'1', "--Fe", TResultTyp::resMilli},
          {'c', "C--d", TResultTyp::resMilli}, {'f', "--Fe", TResultTyp::resMilli}}},
        {"a checked box stays checked",
         {{'c', "C--d", TResultTyp::resVar}, {'c', "C--d", TResultTyp::resVar},
          {'f', "--Fe", TResultTyp::resMicro}, {'f', "--Fe", TResultTyp::resMicro}}},
        {"seconds",
         {{'f', "--Fe", TResultTyp::resMicro}, {'2', "--Fe", TResultTyp::resSec},
          {'c', "C--d", TResultTyp::resSec}, {'v', "-V-d", TResultTyp::resVar}}},
    };
    for (const auto& k : cases) {
        TViewOptions o;
        // The mode is kept outside the new TViewOptions, so it is reset here; otherwise each case
        // would start from the previous case's last mode.
        TimeUnitMode() = TResultTyp::resVar;
        EXPECT_EQ(Boxes(o), "-V-d");
        for (const Step& s : k.steps) {
            switch (s.click) {
            case 'v': o.VTimeButClick(); break;
            case 'c': o.VCycleButClick(); break;
            case 'f': o.FTimeButClick(); break;
            // Digits become unit item indexes by subtracting '0': in these cases '1' gives
            // milliseconds and '2' gives seconds.
            default: o.UnitChange(s.click - '0'); break;
            }
            EXPECT_EQ(Boxes(o), s.boxes) << k.name << ", click " << s.click;
            EXPECT_EQ(field, s.mode) << k.name << ", click " << s.click;
        }
    }
}

TEST_F(ViewOptionsTest, NoUnitSelectedKeepsTheMode) {
    TViewOptions o;
    o.FTimeButClick();
    o.UnitChange(1);
    // With no unit item selected (-1), SetTimeUnitMode leaves the milliseconds chosen before.
    o.ResUnitsItem = -1;
    o.SetTimeUnitMode();
    EXPECT_EQ(field, TResultTyp::resMilli);
}

TEST_F(ViewOptionsTest, LinkingCarriesTheCurrentMode) {
    TViewOptions o;
    // The clicks below run with no table linked; linking afterwards copies the current mode
    // (seconds) into the table, and later clicks write into it.
    LinkTimeUnitMode(nullptr);
    o.FTimeButClick();
    o.UnitChange(2);  // chosen before the viewer links its table
    TResultTyp table = TResultTyp::resVar;
    LinkTimeUnitMode(&table);
    EXPECT_EQ(table, TResultTyp::resSec);
    o.VTimeButClick();
    EXPECT_EQ(table, TResultTyp::resVar);
}

TEST(ViewOptions, ThresholdsAndHistoryDirectory) {
    // Disabled gives 0; enabled, index i gives 10 to the power i, e.g. 2 gives 100. The directory
    // keeps everything up to the last slash, and is empty for a bare name.
    EXPECT_EQ(ExcludeThresholdOf(false, 2), 0);
    const double want[] = {1, 10, 100, 1000};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ExcludeThresholdOf(true, i), want[i]);
    EXPECT_EQ(HistoryDialogDirectory("/home/u/proj/demo.lpr"), "/home/u/proj/");
    EXPECT_EQ(HistoryDialogDirectory(""), "");
    EXPECT_EQ(HistoryDialogDirectory("demo.lpr"), "");
}

}  // namespace
}  // namespace kes
