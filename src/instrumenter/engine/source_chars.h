#pragma once
// Character classes and letter case of source text, as the recognisers see it.
#include <cstdint>
#include <string>
#include <string_view>

namespace kes {

// A separator is a blank or a control character; a letter is A-Z, a-z, "_".
bool IsSeparatorChar(char c);
bool IsLetterChar(char c);
// ASCII upper case, same length.
std::string UpperAscii(std::string_view s);

// The letters A-Z a text holds, in either case, one bit each. A word whose letters are not all
// in a line cannot stand in it: one pass over the line spares the keyword searches that would
// find nothing.
std::uint32_t LettersIn(std::string_view s);

constexpr std::uint32_t LettersOf(std::string_view word) {
    std::uint32_t m = 0;
    for (char c : word) {
        const unsigned k = static_cast<unsigned>(static_cast<unsigned char>(c) | 0x20u) - 'a';
        if (k < 26) m |= 1u << k;
    }
    return m;
}

// The letters of a word known when compiling (never counted at run time).
consteval std::uint32_t WordLetters(std::string_view word) { return LettersOf(word); }

// Whether a text with these letters may hold a word with wordLetters (false: it surely does not).
constexpr bool MayHold(std::uint32_t letters, std::uint32_t wordLetters) {
    return (letters & wordLetters) == wordLetters;
}

}  // namespace kes
