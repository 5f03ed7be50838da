#pragma once
// Include files: the directive in a line, its file name, and the stack of include levels
// 1..30 above the file in work (level 0). Each level is renamed to its own backup, read and
// written through the line machinery of source_io.h and closed when its reader ends.
#include <cstdint>
#include <string>
#include <vector>

#include "instrumenter/engine/state/include_state.h"

namespace kes {

struct EngineState;
class ReaderHooks;

// Position in S (the upper-cased line) of the file name of the line's last include directive,
// 0 if none. S comes back with comments, string contents and include directives blanked.
// Comments are read as comment_reading.h reads them, their state carried across lines in the
// directive scanner's.
// Cleaning follows every include, active or not; so that one missing in an inactive branch is
// no error, the conditions are followed alongside (IncFiler->IncludeActive, for OpenInclude).
std::int32_t FindIncludeDirective(EngineState& e, std::string& S);

// Cleaning a file begins: conditions and defines as for instrumenting it, and the condition
// scan that goes with FindIncludeDirective started afresh.
void StartCleanScan(EngineState& e);
// The condition scan of FindIncludeDirective starts afresh with the next line (per-file reset).
void ResetCleanScan(EngineState& e);

// Cleans the rest of the current file and the include files it reaches. Always 0.
std::int32_t CleanSource(EngineState& e);

// Closes the include level whose text has ended: what every driver's hooks do when the reader
// says that an include ended (ReaderHooks::IncludeEnded).
void CloseEndedInclude(EngineState& e);
// The reader's hooks of a pass that follows include files and does nothing else with the
// lines (Clean's pass over a unit, CleanSource, hands them in).
ReaderHooks& IncludeOnlyHooks();

// The file name of the directive whose name starts at P in Line (the line as read); empty when
// the directive is not closed on the line.
void ExtractIncludeName(const std::string& Line, std::int32_t P, std::string& Name);

// Opens the include file named by the directive at P in Line, when it names one.
void FollowInclude(EngineState& e, const std::string& Line, std::int32_t P);

// Inserted text about to be written. In an untouched level it is lost with the file: harmless
// for a whole routine there (taken off the list when the file closes), but a routine's other
// end, or what the unit's inserted lines need (the units' names, a mode switch), would keep the
// unit from compiling with PROFILE: the unit is given up.
enum class InsertedText : std::uint8_t { Entry, Exit, ForUnit };
void NoteInsertedText(EngineState& e, InsertedText what);

constexpr std::int32_t kErrIncludeDepth = -1010;
// The include is the file in work or an include open above it.
constexpr std::int32_t kErrIncludeRecursion = -1012;

// A file name from a directive or an IN path as the compiler reads it: "\" is a directory
// separator as well.
std::string FixSeparators(std::string Name);
// Rel as written, then all in lower case, then all in upper case (ASCII): the order in which
// the compiler tries a name on a case-sensitive file system.
std::vector<std::string> CaseVariants(const std::string& Rel);
// The first of Dir + each of CaseVariants(Rel) that is a regular file; empty when none is.
std::string FindNonCase(const std::string& Dir, const std::string& Rel);
// An include directive's name that stands for a text the compiler inserts ({$I %DATE%}).
bool IsCompilerInsert(const std::string& Name);

}  // namespace kes
