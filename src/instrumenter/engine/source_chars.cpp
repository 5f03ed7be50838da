#include "instrumenter/engine/source_chars.h"

namespace kes {

bool IsSeparatorChar(char c) { return static_cast<unsigned char>(c) <= 32; }

bool IsLetterChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

std::string UpperAscii(std::string_view s) {
    std::string r(s);
    // Without a branch, so that the compiler takes many characters at a time.
    for (char& c : r) c = static_cast<char>(c - (static_cast<unsigned char>(c - 'a') < 26 ? 32 : 0));
    return r;
}

}  // namespace kes
