#pragma once
// Routine headers: which lines open a routine that can be measured, its name and class part,
// and the walk over its declarations to the line that opens its body.
#include <cstdint>
#include <string>
#include <string_view>

namespace kes {

struct EngineState;

// Results of ParseRoutineHeader.
constexpr int kHeaderNone = 0;
constexpr int kHeaderBodyless = 1;  // EXTERNAL, FORWARD, ...: nothing recorded
constexpr int kHeaderBody = 2;      // tables of the level filled, NestLevel raised

// Results of ScanDeclarations.
constexpr int kDeclEndOfFile = 0;
constexpr int kDeclBody = 1;     // the body's first line is in Routine.LastLine, unwritten
constexpr int kDeclNested = 4;   // a nested header was written; NestLevel counts it
constexpr int kDeclNoBody = 5;   // no body here; NestLevel lowered again, line written

// Position of the first occurrence of keyword that starts a word and ends text or is followed
// by a blank; else 0.
std::int32_t FindHeaderKeyword(std::string_view keyword, std::string_view text);

// What one header text says, without touching the engine state.
struct HeaderInfo {
    int Result = kHeaderNone;
    std::int32_t Column = 0;   // position of the header keyword, 0 if none
    std::string Name;          // as written in the source
    bool ClassMethod = false;  // "class procedure ...": the name is not split at its dot
};
// text: the cleaned working copy (joined with its next line where needed). Steps that do not
// need the file: keyword, declaration test, directive test, name.
HeaderInfo ParseHeaderText(std::string_view text, bool inImplementation);
// The cleaned upper-cased text holds a header keyword as a word (a routine may start there).
bool HoldsHeaderKeyword(std::string_view up);
// The working copy needs its next line joined (it holds neither ";" nor ":").
bool HeaderNeedsJoin(std::string_view text);

// The text (cleaned, source case) opens with the header of a routine that has a body, perhaps
// after bodyless declarations on the same line ("procedure B; forward; procedure C; begin").
// name, if given: that routine's name.
bool RoutineFollows(std::string_view text, std::string* name = nullptr);

// The number, in the file as the user wrote it, of the line the reader delivered last.
std::int32_t SourceLineNumber(const EngineState& e);
// "FILE line N", for the line the reader delivered last.
std::string SourceLinePlace(const EngineState& e);

// A line split at cut (0-based) for a routine that starts there: the rest, kept in its column,
// becomes a line of its own that the next scan reads, and Clean joins the parts again. The rest
// is scanned a second time, so it must not hold a directive or leave a comment open, and the
// cleaned copy up must keep the columns of line.
bool RestCanBeSplitOff(const EngineState& e, std::string_view line, std::string_view up, std::size_t cut);
// Writes the head of line (up to cut) with its join line; the rest goes to Routine.PendingLine.
void SplitOffRest(EngineState& e, const std::string& line, std::size_t cut);

// A bodyless declaration ("procedure B; forward;", "... external 'c';") with another routine
// after it on its line (column: the header keyword's): the line is split before that routine.
// False when no routine follows, or when the rest cannot be split off: among a routine's
// declarations the file is then given up (that routine's body would be misread), at top level
// the routine is named in the log as not measured.
bool SplitAfterBodyless(EngineState& e, const std::string& line, const std::string& up, std::int32_t column);

// line: the cleaned working copy of a source line (letter case of the source).
int ParseRoutineHeader(EngineState& e, const std::string& line, std::int32_t& Column);

int ScanDeclarations(EngineState& e);

// A header line that also opens the body (its BEGIN counted, the block depth after it Depth):
// kept whole as the body's opening line for the next declaration scan.
void HoldBodyLine(EngineState& e, const std::string& raw, const std::string& up, std::int32_t Depth);

// The log lines of the measured Wndproc/DefaultHandler warning.
void WarnMessageHandler(EngineState& e);

// True when the per-level tables hold level (0..30). Otherwise the file is given up (put back
// unchanged) with a "*** " line, and nothing may be written at that level: for a header and for
// a //PROFILE-BEGIN block alike.
bool CanEnterLevel(EngineState& e, int level);

}  // namespace kes
