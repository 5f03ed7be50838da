#pragma once
// What the reader's scans of the user's text carry from one line to the next; part of the
// reader's state, kept here so that the state lies below the scans that change it.
#include <cstdint>
#include <string>
#include <vector>

namespace kes {

// The kind of comment a line leaves open (see comment_reading.h).
enum class OpenComment : std::uint8_t { None, Brace, Paren };

// Where a reading of comments stands at a line's end: the comment open and its levels, and
// whether the mode in force nests comments (see comment_reading.h).
struct CommentState {
    OpenComment Open = OpenComment::None;
    // Levels of the open comment: where comments nest, each "{" in a brace comment, each "(*"
    // in a paren comment, opens one more.
    std::int32_t Depth = 0;
    // The mode in force nests comments; {$MODE} and {$MODESWITCH NESTEDCOMMENTS} change it.
    bool Nested = true;
    // The project's default mode nests comments (what {$MODE DEFAULT} goes back to).
    bool ProjectNested = true;
};

// Where the scan for the user's own PROFILE code stands (see profile_blocks.h).
struct UserProfileScan {
    CommentState Comment;
    std::string Directive;         // the text of a "{$" or "(*$" directive read so far
    bool InDirective = false;
    std::vector<bool> Conditionals;  // open conditionals: true where PROFILE is tested (or around)
    bool InClause = false;           // after USES (REQUIRES, CONTAINS), before its ";"
};

}  // namespace kes
