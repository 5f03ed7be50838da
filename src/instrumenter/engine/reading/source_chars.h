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
void UpperAsciiInPlace(std::string& s);

// The letters A-Z a text holds, in either case, one bit each (bits 0 to 25). A word whose
// letters are not all in a line cannot stand in it: one pass over the line spares the keyword
// searches that would find nothing. The same pass marks the characters that open comments,
// strings and directives, and tabs (bits 26 to 31), for the directive scanner.
std::uint32_t LettersIn(std::string_view s);
constexpr std::uint32_t kSeenBrace = 1u << 26;  // "{"
constexpr std::uint32_t kSeenQuote = 1u << 27;  // "'"
constexpr std::uint32_t kSeenParen = 1u << 28;  // "("
constexpr std::uint32_t kSeenStar = 1u << 29;   // "*"
constexpr std::uint32_t kSeenSlash = 1u << 30;  // "/"
constexpr std::uint32_t kSeenTab = 1u << 31;

constexpr std::uint32_t LettersOf(std::string_view word) {
    std::uint32_t m = 0;
    for (char c : word) {
        const unsigned k = static_cast<unsigned>(static_cast<unsigned char>(c) | 0x20u) - 'a';
        if (k < 26) m |= 1u << k;
    }
    return m;
}

// LettersIn not taken yet: the function that is given this takes it itself.
constexpr std::uint32_t kLettersUnknown = ~0u;

// The letters of a word known when compiling (never counted at run time).
consteval std::uint32_t WordLetters(std::string_view word) { return LettersOf(word); }

// Whether a text with these letters may hold a word with wordLetters (false: it surely does not).
// Sparing the searches that would find nothing saves ~29% of Instrument's instructions on
// fcl-passrc.
constexpr bool MayHold(std::uint32_t letters, std::uint32_t wordLetters) {
    return (letters & wordLetters) == wordLetters;
}

// A "//" marker (given in upper case) anywhere in the line, in any letter case.
bool HoldsMarker(std::string_view line, std::string_view marker);

}  // namespace kes
