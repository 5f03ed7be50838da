// The letter summary that lets the keyword searches skip a line: it must never miss a letter,
// wherever it stands in the line and in either case.
#include "instrumenter/engine/reading/source_chars.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

namespace kes {
namespace {

TEST(SourceChars, LettersInCountsEveryLetterAtEveryPlace) {
    // Lengths 1 to 9 cover the four-at-a-time part of the pass and every tail length.
    for (std::size_t len = 1; len <= 9; ++len) {
        for (std::size_t at = 0; at < len; ++at) {
            for (char c = 'A'; c <= 'Z'; ++c) {
                for (char letter : {c, static_cast<char>(c - 'A' + 'a')}) {
                    std::string s(len, ' ');
                    s[at] = letter;
                    EXPECT_EQ(LettersIn(s), 1u << (c - 'A')) << "'" << s << "'";
                }
            }
        }
    }
    // The directive scanner's characters, each at every place of a line of nine.
    const std::pair<char, std::uint32_t> marks[] = {{'{', kSeenBrace}, {'\'', kSeenQuote}, {'(', kSeenParen},
                                                    {'*', kSeenStar},  {'/', kSeenSlash},  {'\t', kSeenTab}};
    for (const auto& [c, bit] : marks) {
        for (std::size_t at = 0; at < 9; ++at) {
            std::string s(9, 'x');
            s[at] = c;
            EXPECT_EQ(LettersIn(s), bit | LettersOf("X")) << "'" << s << "'";
        }
    }
    std::string others;
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        if ((c < 'A' || c > 'Z') && (c < 'a' || c > 'z') && std::string_view("{'(*/\t").find(c) == std::string_view::npos)
            others += c;
    }
    EXPECT_EQ(LettersIn(others), 0u) << "digits, '_', other punctuation, control and 8-bit bytes";
}

// Eight characters at a time and the rest one by one: every byte value at every place of a
// line comes out as a plain per-character upper case makes it (only a-z change).
TEST(SourceChars, UpperAsciiChangesOnlyTheLettersAToZ) {
    auto plain = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        for (std::size_t at = 0; at < 17; ++at) {
            std::string s(17, 'q');
            s[at] = c;
            std::string want(17, 'Q');
            want[at] = plain(c);
            EXPECT_EQ(UpperAscii(s), want) << "byte " << b << " at " << at;
        }
    }
    EXPECT_EQ(UpperAscii("\xE1\xFA{`az@[AZ"), "\xE1\xFA{`AZ@[AZ");
}

TEST(SourceChars, MayHoldAnswersNoOnlyWhenALetterIsMissing) {
    struct Case {
        std::string line;
        std::string word;
        bool may;
    };
    const Case cases[] = {
        {"  Begin x := 1;", "BEGIN", true},
        {"  x := y;", "END", false},
        {"end", "END", true},
        {"  tthread.create", "TTHREAD", true},
        {"  Thread := nil;", "TTHREAD", true},  // a hint only: the search decides
        {"MessageDlg('x', mtInformation, [mbOK], 0);", "MESSAGEDLG", true},
        {"Message('x');", "MESSAGEDLG", false},
        {"", "TRY", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MayHold(LettersIn(c.line), LettersOf(c.word)), c.may) << c.line << " / " << c.word;
}

}  // namespace
}  // namespace kes
