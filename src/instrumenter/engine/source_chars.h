#pragma once
// Character classes and letter case of source text, as the recognisers see it.
#include <string>
#include <string_view>

namespace kes {

// A separator is a blank or a control character; a letter is A-Z, a-z, "_".
bool IsSeparatorChar(char c);
bool IsLetterChar(char c);
// ASCII upper case, same length.
std::string UpperAscii(std::string_view s);

}  // namespace kes
