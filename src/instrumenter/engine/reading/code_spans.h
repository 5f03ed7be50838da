#pragma once
// Where a line's code is: outside its string literals and comments, the comment that a line
// leaves open carried into the next. A brace comment ends at its first "}", as the directive
// scanner ends it. A directive counts as code where it opens.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "instrumenter/engine/state/line_scan_state.h"

namespace kes {

// The comment open at the end of Line when From was open at its start.
OpenComment CommentAfter(std::string_view line, OpenComment from);
// The 0-based position Pos of Line stands in code when From was open at the line's start.
bool InCodeAt(std::string_view line, std::size_t pos, OpenComment from);

}  // namespace kes
