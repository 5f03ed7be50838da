#pragma once
// What the reader's scans of the user's text carry from one line to the next; part of the
// reader's state, kept here so that the state lies below the scans that change it.
#include <cstdint>
#include <string>
#include <vector>

namespace kes {

// The comment a line leaves open (see code_spans.h).
enum class OpenComment : std::uint8_t { None, Brace, Paren };

// Where the scan for the user's own PROFILE code stands (see profile_blocks.h).
struct UserProfileScan {
    enum class Mode : std::uint8_t { Code, Brace, Paren } In = Mode::Code;
    std::string Directive;         // the text of a "{$" or "(*$" directive read so far
    bool InDirective = false;
    std::vector<bool> Conditionals;  // open conditionals: true where PROFILE is tested (or around)
    bool InClause = false;           // after USES (REQUIRES, CONTAINS), before its ";"
};

}  // namespace kes
