#pragma once
// Every text that instrumentation puts into a source, and the markers by which the cleaner
// finds it again. Nothing else in the engine spells these texts: writers build them here.
#include <cstdint>
#include <string>
#include <string_view>

#include "instrumenter/engine/reading/comment_reading.h"

namespace kes {

// Markers the reader looks for when it drops or repairs earlier markup.
inline constexpr std::string_view kIfdefProfile = "{$IFDEF PROFILE}";
inline constexpr std::string_view kEndifOpen = "{$ENDIF";       // matches "{$ENDIF}" and "{$ENDIF }"
inline constexpr std::string_view kIfndefProfile = "{$IFNDEF PROFILE}";
inline constexpr std::string_view kUsesElse = "{$ELSE}{},";     // inside a patched uses line
inline constexpr std::string_view kUsesEnd = ";{$ENDIF}";       // end of the patch in that line
inline constexpr std::string_view kEndifClosed = "{$ENDIF}";

// Fixed unit names and the unit list of the patches.
inline constexpr std::string_view kMeasureUnit = "Ticlink";
inline constexpr std::string_view kOnlineUnit = "Ticlive";
inline constexpr std::string_view kMeasurePackage = "Ticbundl";
inline constexpr std::string_view kUsesUnitList = "Ticlink, Ticlive";

// The three header lines written before the first line of every instrumented file.
// optimisationOff: $O+ was in force, the first line also switches optimisation off.
inline constexpr int kMarkupHeaderLineCount = 3;
std::string MarkupHeaderLine(int index /*1..3*/, bool optimisationOff);
// A file carries the header, and so was instrumented, when its first or its second line is the
// header's first line itself, whole, in either form. A line that only quotes that text (in a
// comment, among code) is the user's: Clean would otherwise take the user's look-alikes out.
bool CarriesHeader(std::string_view line1, std::string_view line2);

// "$" + four upper-case hex digits of the 16-bit stamp + "0000".
std::string StampHexText(std::uint16_t stamp);

// Entry line after the line that opens a measured body. withSelf: "@self", else "NIL".
std::string EntryBlock(std::string_view unitName, bool withSelf, std::int32_t number,
                       std::string_view stampHex);
// Exit line before the line holding the END of a measured body.
std::string ExitBlock(std::string_view unitName, std::int32_t number);

// Text is an entry or exit block as written above (with any unit name, or none, any number and
// stamp).
bool IsEntryOrExitBlock(std::string_view text);

// Written after the first part of a user's line that was split for inserted lines: the next
// line that is not inserted goes on it, less its first blanks blanks (the padding that keeps
// the moved text in its column). Clean joins the parts again byte for byte; a cleaner that only
// drops lines starting with "{$IFDEF PROFILE}" leaves both parts, code intact.
std::string JoinLine(std::int32_t blanks);
// Line is a JoinLine; blanks receives its number.
bool IsJoinLine(std::string_view line, std::int32_t& blanks);

// Line is, whole and exactly, one of the lines written above on their own (header, entry, exit,
// keep-unit, optimisation, exceptions switch, implementation uses line (with unitList or the
// fixed list), requires patches, online wrap lines, join line). A line-1 of a redirect pair is
// not: it goes only together with its line 2.
bool IsInsertedLine(std::string_view line, std::string_view unitList);

// Takes out the entry and exit texts that stand inside a line (an earlier build of the program
// put them right after BEGIN and right before END), in code only (from: the comment open at the
// line's start). Result: one was found.
bool TakeOutTextsWithin(std::string& line, const CommentState& from = CommentState{});

// What takes the place of the ";" closing a uses clause.
std::string UsesPatchText(std::string_view unitList);
// The whole patched line: raw with its ";" at 1-based position semicolonPos replaced.
std::string UsesPatchLine(std::string_view raw, std::int32_t semicolonPos, std::string_view unitList);

std::string KeepUnitLine();
std::string OptimisationOffLine();
// After a {$MODE} directive naming a mode without exceptions: the entry line needs them.
std::string ExceptionsSwitchLine();
std::string ImplUsesLine(std::string_view unitList);
std::string RequiresPatchPresent();  // after the REQUIRES line of a package
std::string RequiresPatchAbsent();   // before CONTAINS when no REQUIRES came first
std::string OnlineWrapLine1();
std::string OnlineWrapLine2();
// Line 2 after a run call without a ";" of its own (the last statement before END, ELSE or
// UNTIL): it ends the call, and the compound statement takes no ";" before what follows.
std::string OnlineWrapLine2Open();

// Redirected message-loop and message-box calls, in the order they are tried.
enum class RedirectKind : std::uint8_t {
    ProcessMessages,
    HandleMessage,
    MessageBox,
    MessageDlgPosHelp,
    MessageDlgPos,
    MessageDlg,
};
inline constexpr int kRedirectKindCount = 6;
// The call as searched in an upper-cased line ("APPLICATION.PROCESSMESSAGES", ...).
std::string_view RedirectCallName(RedirectKind kind);
RedirectKind RedirectKindAt(int index);
// The first two kinds must stand as statements; the others as calls.
bool RedirectIsStatement(RedirectKind kind);

// Position (1-based, relative to text) of the comment that follows a call, 0 if none:
// strings and closed comments are skipped first.
std::int32_t FindTrailingComment(std::string_view text);
// Inserts "{$ENDIF}" before the trailing comment that starts at or after the 1-based
// position start, or appends it when there is none.
void InsertEndifBeforeComment(std::string& line, std::int32_t start);

// The two lines of a redirected call. raw: the source line as read; callPos: the 1-based
// position of the call in raw; callLen: the length of the call name as searched.
std::string RedirectLine1(std::string_view raw, std::int32_t callPos, std::int32_t callLen,
                          RedirectKind kind, std::string_view unitName);
std::string RedirectLine2(std::string_view raw, std::int32_t callPos, std::int32_t callLen);
// line1 and line2 are the two lines of a redirected call exactly as written for some call in
// the line they stand for, which goes to raw. Nothing else counts: a user's own
// "{$IFNDEF PROFILE}" line never matches.
bool MatchRedirectPair(std::string_view line1, std::string_view line2, std::string_view unitName,
                       std::string& raw);
// Gives every uses patch of line back the ";" it replaced: the patch text exactly as written,
// with unitList or the measurement package as its list, in code only. Result: a patch was found.
bool RepairUsesPatch(std::string& line, std::string_view unitList, const CommentState& from = CommentState{});
// Text starts with a whole inserted text of a line of its own (as IsInsertedLine takes it), or
// with the patch of a uses clause: what Clean takes out is left there. distinctiveOnly: only
// texts no user writes (not the optimisation and exceptions switches alone).
bool StartsWithInsertedText(std::string_view text, std::string_view unitList, bool distinctiveOnly);

// The first line of the procedure list.
std::string ProcListFirstLine(std::string_view exePathSetting);

}  // namespace kes
