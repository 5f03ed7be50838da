/*
 * Tests TExtShapeModel, a box model that holds three texts. It fixes a line width when the first
 * text is set and shortens each text with ".." to fit that width without splitting a UTF-8
 * character. From these it builds a paint plan with centred lines and colours taken from the
 * recursion flag and the Stil. Other tests cover the hint text, the enabled state, repaints on a
 * Stil change and what Clear keeps.
 */
#include <gtest/gtest.h>
#include <glib.h>

#include <string>

#include "support/proc_box.h"

namespace kes {
namespace {

// Every character 7 pixels: a line of 74 pixels takes 10 characters.
TExtShapeModel Box(std::int32_t width = 81) { return TExtShapeModel(width, 49, 2, stCaller); }

// Both boxes shown get a line width 7 less than their width: 81 gives 74 and 113 gives 106. Text
// starts 4 pixels in, and the line tops are 14 pixels apart.
TEST(ProcBoxTest, LayoutOfTheDesignedBoxes) {
    TExtShapeModel b = Box();
    EXPECT_EQ(b.LineWidth, 0);
    EXPECT_FALSE(b.Paint().HasText);  // nothing but the outline before the first text
    b.SetLine(0, "U");
    EXPECT_EQ(b.LineWidth, 74);
    EXPECT_EQ(b.TextLeft, 4);
    EXPECT_EQ(b.LineTops, (std::array<std::int32_t, 3>{4, 18, 32}));
    TExtShapeModel wide = Box(113);
    wide.SetData("U", "C", "M", false);
    EXPECT_EQ(wide.LineWidth, 106);
    // Later size changes are not followed.
    b.Width = 200;
    b.SetLine(1, "C");
    EXPECT_EQ(b.LineWidth, 74);
}

TEST(ProcBoxTest, ShortensToTheLineWidth) {
    struct Case {
        std::int32_t width;
        std::string text, shown;
    } cases[] = {
        {81, "Fits", "Fits"},
        {81, "ABCDEFGHIJ", "ABCDEFGHIJ"},       // 70 < 74
        {81, "ABCDEFGHIJK", "ABCDEFGH.."},      // 77 does not fit
        {81, "ABCDEFGHIJKLMNOPQRST", "ABCDEFGH.."},
        {20, "ABCDE", "ABC.."},                  // stops at three bytes even when too wide
        {20, "ABC", ""},                         // three bytes that do not fit: empty
        {20, "", ""},
    };
    // "ABCDEFGHIJK" is 77 pixels, more than 74, so characters are dropped until the text plus ".."
    // fits: 8 letters + ".." = 70. In a box 20 wide, shortening stops at three bytes even if
    // "ABC.." is still too wide, and a three-byte text that does not fit becomes empty.
    for (const Case& c : cases) {
        TExtShapeModel b = Box(c.width);
        b.SetData(c.text, "", "", false);
        EXPECT_EQ(b.ShortTexts[0], c.shown) << c.text;
        EXPECT_EQ(b.FullTexts[0], c.text);
    }
}

// Measures like a renderer that drops a broken last character: a cut inside a sequence would
// look narrower than the whole character and be chosen.
class TValidPrefixMeasurer : public TTextMeasurer {
public:
    // g_utf8_validate sets end at the first invalid byte, and only the valid part is counted, 7
    // pixels a character.
    std::int32_t TextWidth(std::string_view text, bool) override {
        const gchar* end = nullptr;
        g_utf8_validate(text.data(), static_cast<gssize>(text.size()), &end);
        return 7 * static_cast<std::int32_t>(g_utf8_strlen(text.data(), end - text.data()));
    }
};

TEST(ProcBoxTest, ShorteningNeverSplitsACharacter) {
    TValidPrefixMeasurer m;
    for (const std::string ch : {"\xC3\x84", "\xE2\x82\xAC"}) {
        TExtShapeModel b = Box();
        b.SetMeasurer(&m);
        std::string name;
        for (int i = 0; i < 11; ++i) name += ch;
        b.SetData("U", "C", name, false);
        const std::string& s = b.ShortTexts[2];
        EXPECT_TRUE(g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)) << s;
        std::string eight;
        for (int i = 0; i < 8; ++i) eight += ch;
        // Each two- or three-byte character is 7 pixels wide, so, as with ASCII, 11 of them are
        // too wide and 8 plus ".." fit. The result must still be valid UTF-8.
        EXPECT_EQ(s, eight + "..");
    }
}

TEST(ProcBoxTest, TextsAreCentredAndARecursiveRoutineIsMaroon) {
    TExtShapeModel b = Box();
    b.SetData("Unit1", "TForm1", "ABCDEFGHIJKLMN", true);
    TBoxPaintPlan p = b.Paint();
    ASSERT_TRUE(p.HasText);
    // "Unit1" is 35 pixels, centred in 74 from TextLeft 4: (74 - 35) / 2 + 4 = 23. The shortened
    // method text is 70 pixels, so (74 - 70) / 2 + 4 = 6.
    EXPECT_EQ(p.Lines[0].X, (74 - 35) / 2 + 4);
    EXPECT_EQ(p.Lines[1].Y, 18);
    EXPECT_EQ(p.Lines[2].Text, "ABCDEFGH..");
    EXPECT_EQ(p.Lines[2].X, 4 + 2);
    EXPECT_EQ(p.Lines[0].Colour, 0x000000u);
    // With the recursive flag set, only the method line is maroon; the other lines stay black.
    EXPECT_EQ(p.Lines[2].Colour, 0x800000u);
    b.SetData("Unit1", "TForm1", "Run", false);
    EXPECT_EQ(b.Paint().Lines[2].Colour, 0x000000u);
}

TEST(ProcBoxTest, HintAndEnabledState) {
    TExtShapeModel b = Box();
    // A first text starting with '-' disables the box, while "---" as the second text does not.
    // The hint puts each text on its own line with a space on each side.
    b.SetData("-procedure", "filtered", "out", false);
    EXPECT_FALSE(b.Enabled);
    EXPECT_EQ(b.Hint, " -procedure \n filtered \n out ");
    b.SetData("Unit1", "---", "Run", true);
    EXPECT_TRUE(b.Enabled);
    EXPECT_EQ(b.Hint, "Left click selects times of: \n Unit1 \n --- \n Run (Called recursive) ");
    b.SetData("", "", "", false);  // a peer without a record: texts say nothing against a click
    EXPECT_TRUE(b.Enabled);
}

TEST(ProcBoxTest, StilColoursAndRepaints) {
    EXPECT_EQ(StilColour(stSlowCaller), 0x008000u);
    EXPECT_EQ(StilColour(stCaller), 0x00FF00u);
    EXPECT_EQ(StilColour(stCalled), 0x0000FFu);
    EXPECT_EQ(StilColour(stSlowCalled), 0x000080u);
    TExtShapeModel b = Box();
    int repaints = 0;
    b.OnInvalidate = [&] { ++repaints; };
    // Setting the Stil it already has causes no repaint. A change repaints once, and the outline
    // takes that Stil's colour.
    b.SetStil(stCaller);
    EXPECT_EQ(repaints, 0);
    b.SetStil(stSlowCalled);
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(b.Paint().Outline, 0x000080u);
}

TEST(ProcBoxTest, ClearKeepsStateButNotTexts) {
    TExtShapeModel b = Box();
    b.SetStil(stCalled);
    b.MethodIndex = 17;
    b.SetData("-x", "C", "M", true);
    // Clear empties the texts and the hint and disables the box, but Stil, MethodIndex and
    // Recursive stay as they were.
    b.Clear();
    for (const auto& s : b.FullTexts) EXPECT_EQ(s, "");
    for (const auto& s : b.ShortTexts) EXPECT_EQ(s, "");
    EXPECT_EQ(b.Hint, "");
    EXPECT_EQ(b.Stil(), stCalled);
    EXPECT_EQ(b.MethodIndex, 17);
    EXPECT_FALSE(b.Enabled);
    EXPECT_TRUE(b.Recursive);
}

}  // namespace
}  // namespace kes
