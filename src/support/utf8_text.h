#pragma once
// UTF-8 checks for texts that come from outside (result files) or are cut for display: the
// widgets take only valid UTF-8, and a cut must fall between characters.
#include <cstddef>
#include <string>
#include <string_view>

namespace kes {

// Replaces every byte that is not part of a UTF-8 character by U+FFFD; a valid text stays.
void MakeValidUtf8(std::string& s);
std::string ValidUtf8(std::string_view s);

// True when a cut before byte n does not split a character (n at or past the end counts).
bool IsUtf8CharStart(std::string_view s, std::size_t n);

}  // namespace kes
