#include "instrumenter/engine/source_chars.h"

namespace kes {

bool IsSeparatorChar(char c) { return static_cast<unsigned char>(c) <= 32; }

bool IsLetterChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

std::string UpperAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return r;
}

}  // namespace kes
