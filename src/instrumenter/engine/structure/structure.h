#pragma once
// The structure recogniser: keyword tests on cleaned, upper-cased lines, block counting, and the
// pass-through of type bodies and asm blocks so that their END words leave the count alone.
// Positions are 1-based; a result of 0 means "not found".
#include <cstdint>
#include <string>
#include <string_view>

#include "instrumenter/engine/reading/source_chars.h"

namespace kes {

struct EngineState;

// Every character is a separator (see source_chars.h).
bool IsBlankLine(std::string_view text);

// Word tests: P when the N characters at P stand as a word in that context, else 0.
std::int32_t MatchSectionWord(std::string_view line, std::int32_t p, std::int32_t n);    // USES, IMPLEMENTATION
std::int32_t MatchPartWord(std::string_view line, std::int32_t p, std::int32_t n);       // INITIALIZATION, FINALIZATION
std::int32_t MatchStatementWord(std::string_view line, std::int32_t p, std::int32_t n);  // BEGIN, TRY, ASM, UNIT, ...
std::int32_t MatchTypeWord(std::string_view line, std::int32_t p, std::int32_t n);       // RECORD, OBJECT, INTERFACE
std::int32_t MatchCallWord(std::string_view line, std::int32_t p, std::int32_t n);       // message-box calls
std::int32_t MatchCaseWord(std::string_view line, std::int32_t p, std::int32_t n);       // CASE
std::int32_t MatchEndWord(std::string_view line, std::int32_t p, std::int32_t n);        // END

// First occurrence of word not touching a letter on either side.
std::int32_t FindWord(std::string_view word, std::string_view line);
// s without its characters p .. p + n - 1.
std::string CutWord(std::string_view s, std::int32_t p, std::int32_t n);
// The character at p + n (0 when there is none) and, in rest, the text after the word with its
// leading blanks removed.
char CharAfterWord(std::string_view s, std::int32_t p, std::int32_t n, std::string& rest);

std::int32_t FindBegin(std::string_view line);
std::int32_t FindEnd(std::string_view line);
std::int32_t FindCase(std::string_view line);
std::int32_t FindTry(std::string_view line);
bool HasRecordWord(std::string_view line);
bool HasObjectWord(std::string_view line);
std::int32_t MatchClassWord(std::string_view line, std::int32_t p, std::int32_t n = 5);
bool HasClassWord(std::string_view line);
// "TYPE HELPER FOR" (or "TYPE HELPER(TBASE) FOR"): a type helper's body opens here.
bool HasTypeHelperWords(std::string_view line);

// The header line carries EXTERNAL, FORWARD (or, before the implementation part, ASSEMBLER or
// OVERLOAD): no body follows.
bool IsBodylessDirective(std::string_view line, bool inImplementation);
bool IsBodylessDirective(const EngineState& e, std::string_view line);

// Counts the block words of line (a working copy: they are cut out of it) into BlockDepth;
// sets BeginPos and EndPos. True when the line held any.
// letters: LettersIn of line, where the caller has it. closes, if given: the ENDs counted.
bool CountBlocks(EngineState& e, std::string& line, bool skipBegin, std::uint32_t letters = kLettersUnknown,
                 std::int32_t* closes = nullptr);

// The number of active ASM statement words in a cleaned upper-cased line: an asm statement
// inside a body is closed by an END of its own.
std::int32_t CountAsmWords(std::string_view up, std::uint32_t letters = kLettersUnknown);

// Position (1-based) of the END in the cleaned upper-cased line up that brings the block depth
// from depthBefore down to 0, or 0 if none does. The structure state is left as it was.
std::int32_t ClosingEndPos(EngineState& e, std::string_view up, std::int32_t depthBefore);

// The line (raw, its cleaned upper-cased copy up, just counted by CountBlocks) holds a BEGIN
// and the END that closes it: the body is measured with the line split around its texts.
bool OneLineBody(EngineState& e, const std::string& raw, std::string_view up);

// raw: the current line as read; up: its cleaned upper-cased copy. True: a type body starting
// here was written through its END. False: nothing was taken, or the lines read were no type
// body; raw and up then hold the line the caller goes on with (not yet written).
// letters: LettersIn of up (or of raw, which holds them all), where the caller has it.
bool SkipTypeBlock(EngineState& e, std::string& raw, std::string& up, std::uint32_t letters = kLettersUnknown);
// True: an asm ... end block starting on this line was written through.
bool SkipAsmBlock(EngineState& e, std::string& raw, std::string& up);

// Codes of ReadPartLine.
constexpr int kPartPlain = 0;
constexpr int kPartBeginAlone = 1;
constexpr int kPartBeginSplit = 2;
constexpr int kPartFinalization = 3;
constexpr int kPartNoBegin = 4;
constexpr int kPartBelowZero = 5;
constexpr int kPartZero = 6;
constexpr int kPartEndOfSource = 7;
constexpr int kPartCodeBeforeBegin = 8;
// Reads and classifies the next significant line of an initialization or finalization part.
int ReadPartLine(EngineState& e, std::string& line);

// Passes every remaining line of the source through as the reader delivers it. With
// followIncludes, every include directive met is followed as well (whatever the conditions), so
// that cleaning reaches each include file that instrumenting may have marked.
void CopyRestOfSource(EngineState& e, bool followIncludes = false);

// Cleaned, upper-cased copy of raw (ScanDirectives on the upper-cased line). Returns the
// scanner's include position.
// letters: LettersIn of raw, where the caller has it.
std::int32_t CleanUpper(EngineState& e, const std::string& raw, std::string& up,
                        std::uint32_t letters = kLettersUnknown);

// After CleanUpper: a comment that the line opened (or went on with) is still open at its end,
// so a line inserted after it would be read as comment.
bool CommentOpenAtLineEnd(const EngineState& e);

}  // namespace kes
