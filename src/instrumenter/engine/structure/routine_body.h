#pragma once
// One routine of a source made a measured routine: its procedure-list line, the entry line after
// the line that opens its body, the exit line before the line that closes it, and on the way the
// redirected message calls, the online wrap and the //PROFILE-BEGIN ... //PROFILE-END blocks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "instrumenter/engine/reading/source_chars.h"

namespace kes {

struct EngineState;

// Called after a header line was written and NestLevel raised by ParseRoutineHeader. Handles
// nested routines first (they take the lower numbers).
void ProcessRoutine(EngineState& e);

// Called after the line that opens a body (and its entry line) was written. Passes the body
// through up to the line that closes it, which stays unwritten in Routine.LastLine. False at the
// end of the source or when a //PROFILE-END is missing (that line is then written already).
// redirect: rewrite message calls and wrap the run call (routines; not the unit's parts).
bool InstrumentBody(EngineState& e, bool redirect);

// The entry / exit line for the number of level NestLevel; the line counter rises by one.
void WriteEntryBlock(EngineState& e, bool hasClass);
void WriteExitBlock(EngineState& e);

// The text after a BEGIN holds code (a compiler directive counts as code).
bool HasCodeAfterBegin(const EngineState& e, std::string_view rest);

// The block name of a //PROFILE-BEGIN line: the text after "//PROFILE-BEGIN:" (the whole line
// without the colon), without ";" and control characters, trimmed, at most 1023 characters.
std::string ProfileBlockName(std::string_view line);

// Shared by the body and part scanners: the cleaned upper-cased copy of raw; an include
// directive is followed (the line written, the file opened) and true returned: the caller goes
// on with the next line. A table bound hit by the scanner gives the file up.
// letters: LettersIn of raw, where the caller has it.
bool ScanBodyLine(EngineState& e, const std::string& raw, std::string& up, std::uint32_t letters = kLettersUnknown);

// The entry and exit texts of the routine (or part) in work, by its number.
std::string EntryText(const EngineState& e, bool hasClass);
std::string ExitText(const EngineState& e);

// ONLINE is on and the cleaned upper-cased line calls the application's run routine. The name
// must stand on its own: "TCUSTOMAPPLICATION.RUN" in a method header or "APPLICATION.RUNNING"
// is no run call.
bool IsOnlineRunCall(const EngineState& e, std::string_view up, std::uint32_t letters = kLettersUnknown);
// How the online wrap (BEGIN ... END around the line) can enclose a run-call line, from its
// cleaned upper-cased text: Closed, it ends with ";"; Open, it is the call alone without ";"
// (the wrap then ends the call itself); None, the wrap would change what the code means or
// not compile (a block or branch word, a label, a statement begun on an earlier line).
enum class RunWrap { None, Closed, Open };
RunWrap OnlineWrapShape(std::string_view up);
// The run call wrapped for the online operation: both inserted lines are counted. joinBlanks
// >= 0: line is the first part of a split line, its join line goes right after it.
void WriteOnlineWrap(EngineState& e, const std::string& line, RunWrap shape, std::int32_t joinBlanks = -1);
// A run-call line outside routine bodies: wrapped (a main block's "end." on the line goes on a
// line of its own), or, when no wrap can enclose it, the file is given up: a wrap that does not
// compile must never look like a success.
void PlaceOnlineWrap(EngineState& e, const std::string& line, const std::string& up, std::int32_t joinBlanks = -1);

}  // namespace kes
