#include "instrumenter/engine/reading/source_chars.h"

#include <array>
#include <cstring>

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

bool IsSeparatorChar(char c) { return static_cast<unsigned char>(c) <= 32; }

bool IsLetterChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

std::string UpperAscii(std::string_view s) {
    std::string r(s);
    UpperAsciiInPlace(r);
    return r;
}

void UpperAsciiInPlace(std::string& s) {
    // Eight characters at a time: per byte, the high bit of (low seven bits + 0x1F) says ">= 'a'",
    // that of (low seven bits + 0x05) says "> 'z'"; no sum carries into the next byte, and a
    // byte with its own high bit set (no ASCII) is left alone. Saves ~4% of Instrument's
    // instructions on fcl-passrc against a loop over single characters.
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    char* p = s.data();
    const std::size_t n = s.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x;
        std::memcpy(&x, p + i, 8);
        const std::uint64_t low = x & (0x7F * kOnes);
        const std::uint64_t lower = (low + 0x1F * kOnes) & ~(low + 0x05 * kOnes) & ~x & (0x80 * kOnes);
        x -= lower >> 2;
        std::memcpy(p + i, &x, 8);
    }
    for (; i < n; ++i) p[i] = static_cast<char>(p[i] - (static_cast<unsigned char>(p[i] - 'a') < 26 ? 32 : 0));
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

// A "//" marker (given in upper case) anywhere in the line, in any letter case.
bool HoldsMarker(std::string_view line, std::string_view marker) {
    for (std::size_t p = line.find("//"); p != std::string_view::npos; p = line.find("//", p + 1)) {
        if (line.size() - p < marker.size()) return false;
        std::size_t k = 2;
        while (k < marker.size()) {
            char c = line[p + k];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (c != marker[k]) break;
            ++k;
        }
        if (k == marker.size()) return true;
    }
    return false;
}

}  // namespace kes
