/*
 * Classifies source bytes and finds which letters a text holds. A 256-entry table built at compile
 * time gives each letter, in either case, its own bit, and a few punctuation marks and the tab
 * their kSeen bits. LettersIn ORs the table entries of a text.
 */
#include "instrumenter/engine/source_chars.h"

#include <array>

namespace kes {

namespace {

constexpr std::array<std::uint32_t, 256> MakeLetterBits() {
    std::array<std::uint32_t, 256> t{};
    for (unsigned c = 0; c < 26; ++c) {
        t['A' + c] = 1u << c;
        t['a' + c] = 1u << c;
    }
    t['{'] = kSeenBrace;
    t['\''] = kSeenQuote;
    t['('] = kSeenParen;
    t['*'] = kSeenStar;
    t['/'] = kSeenSlash;
    t['\t'] = kSeenTab;
    return t;
}

constexpr std::array<std::uint32_t, 256> kLetterBits = MakeLetterBits();

}  // namespace

// Compared as unsigned, so bytes 128 and above are not separators.
bool IsSeparatorChar(char c) { return static_cast<unsigned char>(c) <= 32; }

bool IsLetterChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

std::string UpperAscii(std::string_view s) {
    // For 'b', 98-97=1 is below 26, so 32 is taken off, giving 'B'. For 'A', 65-97 wraps to 224 as
    // unsigned char, so it stays.
    std::string r(s);
    // Without a branch, so that the compiler takes many characters at a time.
    for (char& c : r) c = static_cast<char>(c - (static_cast<unsigned char>(c - 'a') < 26 ? 32 : 0));
    return r;
}

std::uint32_t LettersIn(std::string_view s) {
    // Four lanes: the table loads do not wait on one another.
    std::uint32_t a = 0, b = 0, c = 0, d = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t i = 0;
    const std::size_t n = s.size();
    for (; i + 4 <= n; i += 4) {
        a |= kLetterBits[p[i]];
        b |= kLetterBits[p[i + 1]];
        c |= kLetterBits[p[i + 2]];
        d |= kLetterBits[p[i + 3]];
    }
    for (; i < n; ++i) a |= kLetterBits[p[i]];
    return a | b | c | d;
}

}  // namespace kes
