/*
 * Checks the UTF-8 repair and character-start helpers on fixed byte strings. Each case goes
 * through both MakeValidUtf8, which repairs in place, and ValidUtf8, which returns the repaired
 * text, so the two must agree.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/utf8_text.h"

namespace kes {
namespace {

const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD

TEST(Utf8TextTest, InvalidSequencesBecomeReplacementCharacters) {
    const struct {
        const char* what;
        std::string in, out;
    } cases[] = {
        {"ascii", "TForm1.Click", "TForm1.Click"},
        {"valid multi-byte", "Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80", "Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"Latin-1 byte", "Gr\xF6\xDF" "e", "Gr" + kBad + kBad + "e"},
        {"lone continuation", "a\x80" "b", "a" + kBad + "b"},
        {"cut sequence at the end", "ab\xE2\x82", "ab" + kBad + kBad},
        {"overlong slash", "\xC0\xAF", kBad + kBad},
        {"surrogate", "\xED\xA0\x80", kBad + kBad + kBad},
        {"above U+10FFFF", "\xF4\x90\x80\x80", kBad + kBad + kBad + kBad},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string s = c.in;
        // Each byte that cannot belong to a valid sequence becomes one replacement, so overlong,
        // surrogate and out-of-range sequences yield one replacement per byte.
        MakeValidUtf8(s);
        EXPECT_EQ(s, c.out);
        EXPECT_EQ(ValidUtf8(c.in), c.out);
    }
}

TEST(Utf8TextTest, CharacterStarts) {
    const std::string s = "a\xC3\xB6\xE2\x82\xAC";  // a, o-umlaut, euro sign
    const bool starts[] = {true, true, false, true, false, false, true, true};
    // Indices 6 and 7 lie at and past the end of the six-byte string, and both still count as
    // starts.
    for (std::size_t n = 0; n < 8; ++n) EXPECT_EQ(IsUtf8CharStart(s, n), starts[n]) << n;
}

}  // namespace
}  // namespace kes
