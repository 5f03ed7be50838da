#pragma once
// The directive scanner: cleans a working copy of a source line for the keyword searches and
// follows comments, conditional compilation, defines and switches across lines and include files.
#include <cstdint>
#include <string>
#include <string_view>

#include "instrumenter/engine/reading/source_chars.h"

namespace kes {

struct EngineState;
struct ScannerState;

// Line (a copy, normally upper-cased; the caller writes the line as read) comes back with the same
// length: tabs, comments with their delimiters, directives, string contents (quotes kept) and
// inactive code blanked. Defines, undefines, switches and conditionals take effect; ThreadSeen is
// set when "TTHREAD" stands in active code. Result: 0, or the 1-based position just after the
// keyword of the last include directive in active code ("{$I " -> start + 4, "{$INCLUDE " ->
// start + 10, "(*$I " -> start + 5, "(*$INCLUDE " -> start + 11).
// After the call, check DirectiveLimitReached: a table bound was hit and the file must be given up.
// letters: LettersIn of line (as given), where the caller has it.
std::int32_t ScanDirectives(EngineState& e, std::string& line, std::uint32_t letters = kLettersUnknown);

// The branch of the innermost conditional on PROFILE (0: none) that holds the character at
// index of the line scanned last: text in different branches is read by only one of the
// builds with and without PROFILE.
std::int64_t ProfileBranchAt(const ScannerState& s, std::int32_t index);

// Per-file reset of the scanner: both comment flags cleared, the condition stack emptied with its
// limit record. (The define list and its limit record are reset by ResetDefineList.)
void ResetScannerState(EngineState& e);

// A table bound was hit since the last per-file reset (51st open conditional, 402nd define name):
// the file must be put back unchanged.
bool DirectiveLimitReached(const EngineState& e);
// The "*** " log line for that, naming the file and the limit; empty when no bound was hit.
std::string DirectiveLimitLine(const EngineState& e, const std::string& fileName);

// Directive recognisers (S: the upper-cased text from the directive's first character on).
int IfndefPrefixLength(std::string_view s);
int IfdefPrefixLength(std::string_view s);
std::string GetElseIfExpression(std::string_view s);
std::string GetIfExpression(std::string_view s);

}  // namespace kes
