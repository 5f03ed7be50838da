#include "instrumenter/engine/structure/routine_body.h"

#include <algorithm>
#include <array>

#include "instrumenter/engine/conditions/defines.h"
#include "instrumenter/engine/structure/dialog_calls.h"
#include "instrumenter/engine/conditions/include_files.h"
#include "instrumenter/engine/reading/inserted_lines.h"
#include "instrumenter/engine/state/log_lines.h"
#include "instrumenter/engine/reading/markup.h"
#include "instrumenter/engine/conditions/paths.h"
#include "instrumenter/engine/structure/proc_list.h"
#include "instrumenter/engine/structure/routine_header.h"
#include "instrumenter/engine/conditions/scanner.h"
#include "instrumenter/engine/reading/source_chars.h"
#include "instrumenter/engine/reading/source_io.h"
#include "instrumenter/engine/state/state.h"
#include "instrumenter/engine/structure/structure.h"
#include "instrumenter/engine/reading/inserted_text_removal.h"

namespace kes {

namespace {

constexpr std::string_view kBlockBegin = "//PROFILE-BEGIN";
constexpr std::string_view kBlockEnd = "//PROFILE-END";
constexpr std::size_t kMaxBlockName = 1023;

std::string MeasureUnit(const EngineState& e) {
    return e.MeasureUnitName.empty() ? std::string(kMeasureUnit) : e.MeasureUnitName;
}

std::string RedirectUnit(const EngineState& e) {
    return e.RedirectUnitName.empty() ? std::string(kMeasureUnit) : e.RedirectUnitName;
}

// The text before position pos (1-based) holds something other than blanks.
bool CodeBefore(const std::string& line, std::int32_t pos) {
    if (pos <= 1) return false;
    const std::size_t n = std::min(line.size(), static_cast<std::size_t>(pos) - 1);
    for (std::size_t i = 0; i < n; ++i)
        if (!IsBlankChar(line[i])) return true;
    return false;
}

// Redirected call of a body line: the two lines of the pair, or false.
bool FindRedirect(const EngineState& e, const std::string& raw, const std::string& up,
                  std::string& line1, std::string& line2, std::uint32_t letters = kLettersUnknown) {
    static const std::array<std::uint32_t, kRedirectKindCount> kNameLetters = [] {
        std::array<std::uint32_t, kRedirectKindCount> m{};
        for (int i = 0; i < kRedirectKindCount; ++i) m[static_cast<std::size_t>(i)] = LettersOf(RedirectCallName(RedirectKindAt(i)));
        return m;
    }();
    if (letters == kLettersUnknown) letters = LettersIn(up);
    for (int i = 0; i < kRedirectKindCount; ++i) {
        if (!MayHold(letters, kNameLetters[static_cast<std::size_t>(i)])) continue;
        const RedirectKind kind = RedirectKindAt(i);
        const std::string_view name = RedirectCallName(kind);
        const std::int32_t p = FindWord(name, up);
        if (p == 0) continue;
        const auto n = static_cast<std::int32_t>(name.size());
        const std::int32_t ok =
            RedirectIsStatement(kind) ? MatchStatementWord(up, p, n) : MatchCallWord(up, p, n);
        if (ok == 0) return false;  // only the first call found is tried
        if (!DialogCallFits(e, kind, up, p, n)) return false;
        line1 = RedirectLine1(raw, p, n, kind, RedirectUnit(e));
        line2 = RedirectLine2(raw, p, n);
        return true;
    }
    return false;
}

// Level of the routine that holds a body, for the missing-END message.
void ReportMissingBlockEnd(EngineState& e, int level) {
    ++e.ErrorCount;
    LogLine(e, "   *** //PROFILE-END missing in method: " + e.ClassParts[level] +
                   e.RoutineNames[level]);
    LogLine(e, "   *** Instrumentation of this unit aborted.");
}

}  // namespace

namespace {

constexpr std::string_view kRunCalls[] = {"APPLICATION.RUN", "GUITESTRUNNER.RUN"};
// Words of blocks, branches and declarations: BEGIN ... END around a line holding one would cut
// through what it belongs to.
constexpr std::string_view kStructureWords[] = {
    "BEGIN", "END", "CASE", "TRY", "REPEAT", "UNTIL", "EXCEPT", "FINALLY", "ELSE", "ASM",
    "PROCEDURE", "FUNCTION", "CONSTRUCTOR", "DESTRUCTOR", "INITIALIZATION", "FINALIZATION",
    "VAR", "CONST", "TYPE"};
// Words that go on with a statement begun on an earlier line.
constexpr std::string_view kContinuationWords[] = {
    "THEN", "DO", "OF", "TO", "DOWNTO", "AND", "OR", "XOR", "NOT", "DIV", "MOD", "SHL", "SHR",
    "IN", "IS", "AS"};

bool IdentChar(char c) { return IsLetterChar(c) || (c >= '0' && c <= '9'); }

// name stands as a word of its own somewhere in up: no identifier character touches it.
bool HoldsName(std::string_view up, std::string_view name) {
    for (std::size_t p = up.find(name); p != std::string_view::npos; p = up.find(name, p + 1)) {
        const std::size_t after = p + name.size();
        if ((p == 0 || !IdentChar(up[p - 1])) && (after >= up.size() || !IdentChar(up[after])))
            return true;
    }
    return false;
}

// up, trimmed, is a run call alone, perhaps qualified by a unit name.
bool IsBareRunCall(std::string_view up) {
    const std::size_t a = up.find_first_not_of(' ');
    const std::size_t b = up.find_last_not_of(' ');
    if (a == std::string_view::npos) return false;
    const std::string_view t = up.substr(a, b - a + 1);
    for (std::string_view call : kRunCalls) {
        if (t.size() < call.size() || t.substr(t.size() - call.size()) != call) continue;
        const std::string_view q = t.substr(0, t.size() - call.size());
        if (q.empty()) return true;
        if (q.back() != '.') continue;
        if (std::all_of(q.begin(), q.end(), [](char c) { return IdentChar(c) || c == '.'; }))
            return true;
    }
    return false;
}

void GiveUpRunCall(EngineState& e, const std::string& line) {
    GiveUpFile(e, "*** Online operation: cannot enclose the run call \"" + TrimBlanks(line) +
                      "\" in " + e.FileNames[e.IncludeLevel] + ": file left unchanged");
}

// A comment runs on past the line: the wrap's second line would fall into it.
bool CommentOpen(const EngineState& e) {
    return e.Scanner.Comment.Open != OpenComment::None;
}

}  // namespace

bool IsOnlineRunCall(const EngineState& e, std::string_view up, std::uint32_t letters) {
    if (!e.OptOnline) return false;
    if (letters == kLettersUnknown) letters = LettersIn(up);
    return (MayHold(letters, WordLetters(kRunCalls[0])) && HoldsName(up, kRunCalls[0])) ||
           (MayHold(letters, WordLetters(kRunCalls[1])) && HoldsName(up, kRunCalls[1]));
}

RunWrap OnlineWrapShape(std::string_view up) {
    const std::size_t a = up.find_first_not_of(' ');
    if (a == std::string_view::npos || !IsLetterChar(up[a])) return RunWrap::None;
    std::size_t w = a;
    while (w < up.size() && IdentChar(up[w])) ++w;
    const std::string_view first = up.substr(a, w - a);
    for (std::string_view word : kContinuationWords)
        if (first == word) return RunWrap::None;
    for (std::string_view word : kStructureWords)
        if (HoldsName(up, word)) return RunWrap::None;
    // A label or a case label: the wrap would put it inside the compound statement.
    for (std::size_t c = up.find(':'); c != std::string_view::npos; c = up.find(':', c + 1))
        if (c + 1 >= up.size() || up[c + 1] != '=') return RunWrap::None;
    if (up[up.find_last_not_of(' ')] == ';') return RunWrap::Closed;
    // Without its ";" only the call alone: an IF around it could go on with an ELSE.
    return IsBareRunCall(up) ? RunWrap::Open : RunWrap::None;
}

void WriteOnlineWrap(EngineState& e, const std::string& line, RunWrap shape, std::int32_t joinBlanks) {
    WriteInsertedLine(e, OnlineWrapLine1());
    WriteSourceLine(e, line);
    if (joinBlanks >= 0) WriteJoinLine(e, static_cast<std::size_t>(joinBlanks));
    WriteInsertedLine(e, shape == RunWrap::Open ? OnlineWrapLine2Open() : OnlineWrapLine2());
}

void PlaceOnlineWrap(EngineState& e, const std::string& line, const std::string& up, std::int32_t joinBlanks) {
    if (CommentOpen(e)) {
        GiveUpRunCall(e, line);
        return;
    }
    const RunWrap shape = OnlineWrapShape(up);
    if (shape != RunWrap::None) {
        WriteOnlineWrap(e, line, shape, joinBlanks);
        return;
    }
    // "Application.Run; end." closes the main block: the END goes on a line of its own.
    const std::int32_t p = FindWord("END", up);
    if (p > 1 && TrimBlanks(up.substr(static_cast<std::size_t>(p) + 2)) == ".") {
        const std::size_t cut = static_cast<std::size_t>(p) - 1;
        const std::string_view before = std::string_view(up).substr(0, cut);
        const RunWrap head = IsOnlineRunCall(e, before) ? OnlineWrapShape(before) : RunWrap::None;
        if (head != RunWrap::None) {
            WriteOnlineWrap(e, line.substr(0, cut), head, static_cast<std::int32_t>(cut));
            WriteSourceLine(e, std::string(cut, ' ') + line.substr(cut));
            if (joinBlanks >= 0) WriteJoinLine(e, static_cast<std::size_t>(joinBlanks));
            return;
        }
    }
    GiveUpRunCall(e, line);
}

namespace {

// The line that closes the body holds the run call: the text before the END goes on lines of
// its own, wrapped, as code before a closing END always does; line keeps the END in its column.
// False: no wrap can enclose it, the file is given up.
bool WrapBeforeClosingEnd(EngineState& e, std::string& line, const std::string& up) {
    const std::int32_t ep = e.Structure.EndPos;
    const std::size_t cut = ep > 1 ? std::min(static_cast<std::size_t>(ep) - 1, line.size()) : 0;
    const std::string_view before = std::string_view(up).substr(0, cut);
    const RunWrap shape = IsOnlineRunCall(e, before) ? OnlineWrapShape(before) : RunWrap::None;
    if (shape == RunWrap::None) {
        GiveUpRunCall(e, line);
        return false;
    }
    WriteOnlineWrap(e, line.substr(0, cut), shape, static_cast<std::int32_t>(cut));
    line = std::string(cut, ' ') + line.substr(cut);
    return true;
}

}  // namespace

namespace {

// A method of a generic type written with its type parameters ("TList<T>.Add"): FPC compiles
// its body where the type is specialised, and there (specialised in some contexts, e.g. for a
// result of the System unit's TArray<T>) it no longer finds unit names, only the unit's symbols.
// Its texts name the routines without the unit.
bool InGenericBody(const EngineState& e) {
    for (int l = 0; l <= e.NestLevel && l < static_cast<int>(e.ClassParts.size()); ++l)
        if (e.ClassParts[l].find('<') != std::string::npos) return true;
    return false;
}

std::string WithoutUnit(const EngineState& e, std::string text) {
    if (!InGenericBody(e)) return text;
    const std::string prefix = MeasureUnit(e) + ".";
    for (std::size_t p = text.find(prefix); p != std::string::npos; p = text.find(prefix, p))
        text.erase(p, prefix.size());
    return text;
}

}  // namespace

std::string EntryText(const EngineState& e, bool hasClass) {
    return WithoutUnit(e, EntryBlock(MeasureUnit(e), hasClass, e.ProcNumbers[e.NestLevel], e.ProfDateHexText));
}

std::string ExitText(const EngineState& e) {
    return WithoutUnit(e, ExitBlock(MeasureUnit(e), e.ProcNumbers[e.NestLevel]));
}

void WriteEntryBlock(EngineState& e, bool hasClass) {
    NoteInsertedText(e, InsertedText::Entry);
    WriteInsertedLine(e, EntryText(e, hasClass));
}

void WriteExitBlock(EngineState& e) {
    NoteInsertedText(e, InsertedText::Exit);
    WriteInsertedLine(e, ExitText(e));
}

bool HasCodeAfterBegin(const EngineState& e, std::string_view rest) {
    std::string s(rest);
    const std::size_t po = s.find("(*");
    if (po != std::string::npos) {
        const std::size_t pc = s.find("*)", po + 2);
        if (pc == std::string::npos) return true;  // a comment open to the next line
        std::fill(s.begin() + static_cast<std::ptrdiff_t>(po),
                  s.begin() + static_cast<std::ptrdiff_t>(pc + 2), ' ');
    }
    const std::size_t bo = s.find('{');
    if (bo != std::string::npos && s.find("{$") == std::string::npos) {
        const std::size_t bc = s.find('}', bo + 1);
        if (bc == std::string::npos) return true;
        std::fill(s.begin() + static_cast<std::ptrdiff_t>(bo),
                  s.begin() + static_cast<std::ptrdiff_t>(bc + 1), ' ');
    }
    const std::size_t sl = s.find("//");
    if (sl != std::string::npos) std::fill(s.begin() + static_cast<std::ptrdiff_t>(sl), s.end(), ' ');
    std::replace(s.begin(), s.end(), '\t', ' ');
    // Empty statements ("begin;") need no line of their own: the entry line may follow them,
    // and the line stays whole, so Clean gives it back as it was.
    std::replace(s.begin(), s.end(), ';', ' ');
    // Longer than the blank supply counts as code, as the comparison does.
    if (s.size() > e.IndentBlanks.size()) return true;
    return s.find_first_not_of(' ') != std::string::npos;
}

std::string ProfileBlockName(std::string_view line) {
    const std::string up = UpperAscii(line);
    const std::size_t p = up.find(kBlockBegin);
    if (p == std::string::npos) return {};
    const std::size_t colon = p + kBlockBegin.size();
    // An unnamed block is named by its whole line.
    const bool named = colon < line.size() && line[colon] == ':';
    std::string name;
    for (char c : named ? line.substr(colon + 1) : line) {
        if (c == ';' || static_cast<unsigned char>(c) < 32 || c == 127) continue;
        name += c;
    }
    const std::size_t a = name.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    const std::size_t b = name.find_last_not_of(' ');
    name = name.substr(a, b - a + 1);
    if (name.size() > kMaxBlockName) name.resize(kMaxBlockName);
    return name;
}

bool ScanBodyLine(EngineState& e, const std::string& raw, std::string& up, std::uint32_t letters) {
    const std::int32_t inc = CleanUpper(e, raw, up, letters);
    if (FileGivenUp(e)) return true;  // the scanner gave the file up at a table bound
    if (inc > 0) {
        WriteSourceLine(e, raw);
        FollowInclude(e, raw, inc);
        return true;
    }
    return false;
}

namespace {

// A marker line is not examined for code, but its comments and directives still count for the
// scanner (a "{$IFDEF X} //PROFILE-BEGIN" must not leave the conditional stack short).
void ScanMarkerLine(EngineState& e, const std::string& raw) {
    std::string up;
    CleanUpper(e, raw, up);
}

}  // namespace

bool InstrumentBody(EngineState& e, bool redirect) {
    auto& st = e.Structure;
    const int entryLevel = e.NestLevel;
    int blockCount = 0;
    const bool blocksOn = !e.Routine.InInitPart && (e.NestLevel == 0 || e.OptLocalProcs);
    std::string line, up, counted, line1, line2;
    while (!AtEndOfSource(e)) {
        if (GetSourceLine(e, line)) return false;  // ended inside a //PROFILE-NO region
        // The scans of the line as read share its letters; cleaning only takes letters away.
        const std::uint32_t rawLetters = e.Reader.LineLetters;
        if (blocksOn) {
            if (HoldsMarker(line, kBlockBegin)) {
                // A block needs a level of its own; beyond the last one the file goes back.
                if (!CanEnterLevel(e, e.NestLevel + 1)) return false;
                ScanMarkerLine(e, line);
                ++blockCount;
                ++e.NestLevel;
                e.ClassParts[e.NestLevel] = e.ClassParts[e.NestLevel - 1];
                NextNumber(e);
                e.RoutineNames[e.NestLevel] = ProfileBlockName(line);
                e.StartLines[e.NestLevel] = e.LineCounter[e.IncludeLevel];
                bool hasClass = false;
                std::string upperName;
                WriteListLine(e, hasClass, true, upperName);
                WriteSourceLine(e, line);
                WriteEntryBlock(e, hasClass);
                continue;
            }
            if (blockCount > 0 && HoldsMarker(line, kBlockEnd)) {
                ScanMarkerLine(e, line);
                --blockCount;
                WriteSourceLine(e, line);
                WriteExitBlock(e);
                e.ClassParts[e.NestLevel].clear();
                --e.NestLevel;
                continue;
            }
        }
        if (ScanBodyLine(e, line, up, rawLetters)) continue;
        if (SkipTypeBlock(e, line, up, rawLetters)) continue;
        if (up.size() < 3) {
            WriteSourceLine(e, line);
            continue;
        }
        // Every search below reads this line as it stands now.
        const std::uint32_t letters = LettersIn(up);
        bool redirected = false, runCall = false;
        if (redirect) {
            runCall = IsOnlineRunCall(e, up, letters);
            if (!runCall) redirected = FindRedirect(e, line, up, line1, line2, letters);
        }
        // CountBlocks cuts words out of its copy; up stays whole. The copy keeps its room.
        const std::string& runUp = up;
        const std::string& lineUp = up;
        // An asm statement is closed by an END of its own.
        const std::int32_t depthBefore = st.BlockDepth;
        st.BlockDepth += CountAsmWords(up, letters);
        counted.assign(up);
        std::int32_t closes = 0;
        CountBlocks(e, counted, false, letters, &closes);
        // "end; end.", "end; procedure B; begin", "end; begin" after a nested routine: the body
        // closes at the first END that brings it to 0, the rest belongs to what holds it or
        // follows it (only a line with ENDs enough, or a header keyword, is searched).
        if (st.BlockDepth < 0 || closes >= depthBefore || HoldsHeaderKeyword(lineUp)) {
            const std::int32_t p = ClosingEndPos(e, lineUp, depthBefore);
            if (p > 0) {
                st.EndPos = p;
                if (st.BlockDepth > 0) st.BlockDepth = 0;
            }
        }
        if (st.BlockDepth > 0) {
            if (runCall) {
                PlaceOnlineWrap(e, line, runUp);
                if (FileGivenUp(e)) return false;
            } else if (redirected) {
                WriteInsertedLine(e, line1);
                WriteSourceLine(e, line2);
            } else {
                WriteSourceLine(e, line);
            }
            continue;
        }
        // The line that closes the body. A redirected call on it stays as it is: the pair would
        // put the END inside the guarded text, away from the exit line.
        if (runCall && !WrapBeforeClosingEnd(e, line, runUp)) return false;
        e.Routine.LastLine = line;
        e.Routine.LastLineUp = runCall ? std::string() : lineUp;
        if (blockCount > 0) {
            WriteSourceLine(e, line);
            ReportMissingBlockEnd(e, entryLevel);
            return false;
        }
        return true;
    }
    return false;
}

namespace {

// Text split off a body line, written as InstrumentBody writes a line of the body: a second
// instrumentation reads it as a line of its own and must write the same. joinBlanks >= 0: the
// text is the first part of a split line, the join line goes right after it.
void WriteSplitText(EngineState& e, const std::string& text, const std::string& up, std::int32_t joinBlanks) {
    if (!e.CleanMode) {
        if (IsOnlineRunCall(e, up)) {
            PlaceOnlineWrap(e, text, up, joinBlanks);
            return;
        }
        std::string line1, line2;
        if (FindRedirect(e, text, up, line1, line2)) {
            WriteInsertedLine(e, line1);
            WriteSourceLine(e, line2);
            if (joinBlanks >= 0) WriteJoinLine(e, static_cast<std::size_t>(joinBlanks));
            return;
        }
    }
    WriteSourceLine(e, text);
    if (joinBlanks >= 0) WriteJoinLine(e, static_cast<std::size_t>(joinBlanks));
}

std::string Padded(std::size_t blanks, const std::string& s, std::size_t from) {
    return std::string(blanks, ' ') + (from < s.size() ? s.substr(from) : std::string());
}

// "FILE line N: the body of NAME WHERE in a branch ...", for the line read last.
std::string ProfileStructureText(const EngineState& e, std::string_view where) {
    const int l = e.NestLevel;
    return SourceLinePlace(e) + ": the body of " + e.ClassParts[l] + e.RoutineNames[l] + " " + std::string(where) +
           " in a branch of a conditional on PROFILE";
}

// The source-case text of raw where up is not blanked.
std::string SourceCase(std::string_view raw, std::string_view up) {
    std::string w(up);
    for (std::size_t i = 0; i < w.size() && i < raw.size(); ++i)
        if (w[i] != ' ') w[i] = raw[i];
    return w;
}

// The first word of a cleaned upper-cased text is word, standing as a part word.
bool StartsWithPartWord(std::string_view up, std::string_view word) {
    const std::size_t a = up.find_first_not_of(' ');
    if (a == std::string_view::npos || up.compare(a, word.size(), word) != 0) return false;
    return MatchPartWord(up, static_cast<std::int32_t>(a) + 1, static_cast<std::int32_t>(word.size())) != 0;
}

// The line that closes a body (up: its cleaned upper-cased copy, end: the index of the END).
// What the next scan must see would go unseen on it: a routine whose header follows ("end;
// procedure B; begin ... end;"), the rest of the declarations or the body of the routine that
// holds this one ("end; begin" after a nested routine), the initialization or finalization
// part ("end; initialization"). The rest of the line, kept in its column, becomes a line of its
// own that the next scan reads, and Clean joins the parts again. Where the rest cannot be split
// off, a routine that follows is named in the log as not measured, and so is the part; inside a
// routine the one that holds it would be misread, so the file is given up.
void WriteClosingLine(EngineState& e, const std::string& line, const std::string& up, std::size_t end) {
    std::size_t cut = end + 3;
    if (e.CleanMode || up.size() != line.size() || cut >= up.size()) {
        WriteSourceLine(e, line);
        return;
    }
    std::size_t k = cut;
    while (k < up.size() && up[k] == ' ') ++k;
    if (k < up.size() && up[k] == ';') cut = k + 1;
    const std::string_view restUp = std::string_view(up).substr(cut);
    const bool holder = e.NestLevel > 0;
    std::string name, what;
    if (RoutineFollows(SourceCase(std::string_view(line).substr(cut), restUp), &name)) {
        what = name + " starts";
    } else if (holder && !IsBlankLine(restUp)) {
        what = "the rest of " + e.ClassParts[e.NestLevel - 1] + e.RoutineNames[e.NestLevel - 1] + " starts";
    } else if (!holder && e.OptInitParts && (StartsWithPartWord(restUp, "INITIALIZATION") || StartsWithPartWord(restUp, "FINALIZATION"))) {
        what = StartsWithPartWord(restUp, "FINALIZATION") ? "the finalization part starts" : "the initialization part starts";
    } else {
        WriteSourceLine(e, line);
        return;
    }
    if (RestCanBeSplitOff(e, line, up, cut)) {
        SplitOffRest(e, line, cut);
        return;
    }
    what = SourceLinePlace(e) + ": " + what + " on the line where a routine ends, after a directive or comment there";
    if (holder) {
        GiveUpFile(e, "*** " + what + ": file left unchanged");
        return;
    }
    LogError(e, what + ": not measured");
    WriteSourceLine(e, line);
}

// "begin ... end;" on one line: split after BEGIN for the entry line and before END for the
// exit line (with nothing but blanks or comments between them, once).
void WriteOneLineBody(EngineState& e, bool hasClass, const std::string& line, const std::string& up) {
    const std::size_t cut = static_cast<std::size_t>(e.Structure.BeginPos) + 4;
    const std::size_t end = static_cast<std::size_t>(ClosingEndPos(e, up, 0)) - 1;
    WriteSplitHead(e, line.substr(0, cut), cut);
    WriteEntryBlock(e, hasClass);
    const std::string middle = line.substr(cut, end - cut);
    std::size_t from = cut;
    if (HasCodeAfterBegin(e, middle)) {
        WriteSplitText(e, std::string(cut, ' ') + middle, std::string(cut, ' ') + up.substr(cut, end - cut),
                       static_cast<std::int32_t>(end));
        if (FileGivenUp(e)) return;
        from = end;
    }
    WriteExitBlock(e);
    WriteClosingLine(e, Padded(from, line, from), Padded(from, up, from), end);
}

}  // namespace

void ProcessRoutine(EngineState& e) {
    auto& st = e.Structure;
    int r = kDeclEndOfFile;
    // Nested routines are finished (and numbered) before the routine that holds them.
    for (;;) {
        st.BlockDepth = 0;
        r = ScanDeclarations(e);
        if (r != kDeclNested) break;
        // A nested header split before its BEGIN puts one more line into the file.
        if (!e.Routine.PendingLine.empty()) CountSplitLine(e);
        ProcessRoutine(e);
    }
    if (r != kDeclBody || FileGivenUp(e)) return;
    // The declaration scan read the body's opening line last.
    const std::int64_t openerBranch = ProfileBranchAt(e.Scanner, st.BeginPos > 0 ? st.BeginPos - 1 : 0);

    if (e.NestLevel > 0) --e.NestLevel;
    const std::int64_t headerBranch = e.Routine.HeaderBranch[static_cast<std::size_t>(e.NestLevel)];
    // A BEGIN outside every such branch is read by both builds, whatever header they read.
    const bool openerOnProfile = openerBranch != 0 && openerBranch != headerBranch;
    bool hasClass = false;
    std::string upperName;
    bool measured = false;
    if (openerOnProfile && !e.CleanMode) {
        // The build with PROFILE would read another BEGIN than the one the entry line follows.
        LogError(e, ProfileStructureText(e, "begins") + ": not measured");
        e.Reader.ActivateFlag = false;
    } else {
        measured = WriteListLine(e, hasClass, false, upperName);
    }

    const std::string opener = e.Routine.LastLine;
    const std::string openerUp = e.Routine.LastLineUp;
    // "begin asm" on the opening line: the asm block's END must not close the body.
    st.BlockDepth += CountAsmWords(e.Routine.LastLineUp);
    e.Routine.LastLineUp.clear();
    const std::int32_t bp = st.BeginPos;
    const std::size_t cut = static_cast<std::size_t>(bp) + 4;
    // A body may close on its opening line though the line opens more after it ("begin x end;
    // procedure B; begin", "begin N; end; begin" of a nested routine).
    if (st.BlockDepth <= 0 || (bp > 0 && cut < openerUp.size() && FindWord("END", std::string_view(openerUp).substr(cut)) > 0 &&
                               ClosingEndPos(e, openerUp, 0) > bp + 4)) {
        // The body closes on the line that opens it; what the line opens after it is read anew.
        st.BlockDepth = 0;
        if (!measured) {
            const std::int32_t ep = ClosingEndPos(e, openerUp, 0);
            if (ep > 0) WriteClosingLine(e, opener, openerUp, static_cast<std::size_t>(ep) - 1);
            else WriteSourceLine(e, opener);
            return;
        }
        WriteOneLineBody(e, hasClass, opener, openerUp);
        if (FileGivenUp(e)) return;
        if (e.NestLevel == 0) e.RoutineNameList.push_back(upperName);
        NextNumber(e);
        return;
    }
    if (measured && bp > 0 && cut < opener.size() &&
        HasCodeAfterBegin(e, std::string_view(opener).substr(cut))) {
        // The entry line needs a line of its own: the text after BEGIN moves below it.
        WriteSplitHead(e, opener.substr(0, cut), cut);
        WriteEntryBlock(e, hasClass);
        WriteSplitText(e, Padded(cut, opener, cut), cut < openerUp.size() ? Padded(cut, openerUp, cut) : std::string(),
                       -1);
        if (FileGivenUp(e)) return;
    } else {
        WriteSourceLine(e, opener);
        if (measured) WriteEntryBlock(e, hasClass);
    }

    if (!InstrumentBody(e, !e.CleanMode)) {
        // The list line and the entry line carry this number: it is used up, so that no later
        // routine of the run gets the same one.
        if (measured) NextNumber(e);
        CopyRestOfSource(e);
        return;
    }

    // The exit line must be read by the build that reads the entry line.
    const std::int64_t endBranch = ProfileBranchAt(e.Scanner, st.EndPos > 0 ? st.EndPos - 1 : 0);
    if (measured && endBranch != openerBranch) {
        // The entry line is written already: the file goes back as it was.
        GiveUpFile(e, "*** " + ProfileStructureText(e, endBranch != 0 ? "ends" : "begins") +
                          (endBranch != 0 ? "" : " and ends outside it") + ": file left unchanged");
        return;
    }
    const std::string closer = e.Routine.LastLine;
    const std::string closerUp = e.Routine.LastLineUp;
    e.Routine.LastLineUp.clear();
    const std::int32_t ep = st.EndPos;
    // Code before the END: the exit line needs a line of its own, the END moves below it.
    const bool split = measured && ep > 1 && static_cast<std::size_t>(ep) <= closer.size() && CodeBefore(closer, ep);
    const std::size_t n = split ? static_cast<std::size_t>(ep) - 1 : 0;
    if (split) {
        WriteSplitText(e, closer.substr(0, n), closerUp.size() >= n ? closerUp.substr(0, n) : std::string(),
                       static_cast<std::int32_t>(n));
        if (FileGivenUp(e)) return;
    }
    if (measured) {
        WriteExitBlock(e);
        if (e.NestLevel == 0) e.RoutineNameList.push_back(upperName);
    }
    const std::string last = split ? Padded(n, closer, n) : closer;
    if (ep >= 1 && closerUp.size() == closer.size())
        WriteClosingLine(e, last, split ? Padded(n, closerUp, n) : closerUp, static_cast<std::size_t>(ep) - 1);
    else
        WriteSourceLine(e, last);
    if (measured) NextNumber(e);
}

}  // namespace kes
