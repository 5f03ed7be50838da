#include "instrumenter/engine/reading/inserted_text_removal.h"

#include "instrumenter/engine/reading/define_list.h"
#include "instrumenter/engine/state/log_lines.h"
#include "instrumenter/engine/reading/markup.h"
#include "instrumenter/engine/reading/profile_blocks.h"
#include "instrumenter/engine/reading/reader_hooks.h"
#include "instrumenter/engine/reading/source_chars.h"
#include "instrumenter/engine/reading/source_io.h"
#include "instrumenter/engine/state/state.h"
#include "support/text_stream.h"

namespace kes {

namespace {

// Whether the level's next line may be an inserted one (every inserted line opens with the
// PROFILE conditional, after blanks where a formatter indented it). A line read from 8-bit
// text starts at the reader's position, so most lines need not be read ahead to know that the
// next one is the user's.
bool NextMayBeInserted(EngineState& e) {
    if (!e.Reader.PendingLines[e.IncludeLevel].empty()) return true;
    const TTextStream* r = LevelReader(e);
    if (ReaderDone(r) || r->IsUTF16) return true;
    const std::string& bytes = r->Bytes();
    auto pos = static_cast<std::size_t>(r->ReadPos);
    while (pos < bytes.size() && (bytes[pos] == ' ' || bytes[pos] == '\t')) ++pos;
    return pos < bytes.size() && bytes.compare(pos, kIfdefProfile.size(), kIfdefProfile) == 0;
}

std::string_view RedirectUnit(const EngineState& e) {
    return e.RedirectUnitName.empty() ? kMeasureUnit : std::string_view(e.RedirectUnitName);
}

// Asked for every line: no copy of the list is made.
std::string_view UnitList(const EngineState& e) {
    return e.UsesUnitList.empty() ? kUsesUnitList : std::string_view(e.UsesUnitList);
}

// Line without the blanks before its text.
std::string_view AfterBlanks(std::string_view line) {
    const std::size_t a = line.find_first_not_of(" \t");
    return a == std::string_view::npos ? std::string_view() : line.substr(a);
}

// Line (just taken from the level) is a line an earlier instrumentation inserted, or
// one moved off its column by blanks before it: it goes. Line 1 of a redirect pair goes with
// its line 2, which comes next as the line it stands for.
bool DropInserted(EngineState& e, const std::string& line) {
    if (line.empty() || (line[0] != kIfdefProfile[0] && line[0] != ' ' && line[0] != '\t')) return false;
    const std::string_view text = AfterBlanks(line);
    if (text.substr(0, kIfdefProfile.size()) != kIfdefProfile) return false;
    if (IsInsertedLine(text, UnitList(e))) return true;
    auto& pending = e.Reader.PendingLines[e.IncludeLevel];
    std::string next, raw;
    if (!NextLevelLine(e, next)) return false;
    if (MatchRedirectPair(text, AfterBlanks(next), RedirectUnit(e), raw)) {
        pending.push_front(std::move(raw));
        return true;
    }
    pending.push_front(std::move(next));
    return false;
}

// The parts of a line that instrumentation split come together again: after each join line,
// the next line that is not inserted goes on Line less its padding. A part whose padding is
// gone (edited by hand, re-indented) stays a line of its own, and Clean says so. True: a join
// line was met.
bool JoinSplitParts(EngineState& e, std::string& line) {
    auto& pending = e.Reader.PendingLines[e.IncludeLevel];
    bool met = false;
    for (;;) {
        if (!NextMayBeInserted(e)) return met;
        std::string next;
        if (!NextLevelLine(e, next)) return met;
        std::int32_t blanks = 0;
        if (!IsJoinLine(AfterBlanks(next), blanks)) {
            pending.push_front(std::move(next));
            return met;
        }
        met = true;
        std::string part;
        do {
            if (!NextLevelLine(e, part)) return met;
        } while (DropInserted(e, part));
        const std::size_t n = static_cast<std::size_t>(blanks);
        if (part.size() < n || part.find_first_not_of(' ') < n) {
            if (e.CleanMode) {
                auto& left = e.Reader.LeftInFile[e.IncludeLevel];
                if (left.Splits++ == 0) left.SplitLine = e.LineCounter[e.IncludeLevel];
            }
            pending.push_front(std::move(part));
            return met;
        }
        line.append(part, n, std::string::npos);
    }
}

// The level's file is written by this run.
bool LevelWritten(const ReaderState& reader, int level) {
    return reader.LevelOpen[level] && !reader.ReadOnlyLevel[level];
}

// The reader's line number of the line just delivered (before what was read ahead).
std::int32_t SourceLineNo(EngineState& e) {
    const TTextStream* r = LevelReader(e);
    if (r == nullptr) return 0;
    const std::size_t ahead = e.Reader.PendingLines[e.IncludeLevel].size() + (e.Reader.HeldLine ? 1 : 0);
    return static_cast<std::int32_t>(r->LinesRead() > ahead ? r->LinesRead() - ahead : 0);
}

std::string Shown(std::string_view line) {
    std::string text(AfterBlanks(line));
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
    return text;
}

// Line, as Clean delivers it, still holds inserted text in code (distinctiveOnly: only texts
// no user writes).
bool HoldsInsertedText(std::string_view line, std::string_view unitList, const CommentState& from, bool distinctiveOnly) {
    for (std::size_t a = line.find("{$IF"); a != std::string_view::npos; a = line.find("{$IF", a + 1))
        if (StartsWithInsertedText(line.substr(a), unitList, distinctiveOnly) && InCodeAt(line, a, from)) return true;
    return false;
}

// What Clean, having taken out what it knows, leaves in Line and reports as inserted text.
bool LeftAsInserted(const EngineState& e, std::string_view line, const CommentState& from, bool distinctiveOnly) {
    return line.find("{$IF") != std::string_view::npos && HoldsInsertedText(line, UnitList(e), from, distinctiveOnly);
}

void NoteLeftText(EngineState& e) {
    auto& left = e.Reader.LeftInFile[e.IncludeLevel];
    if (left.Texts++ == 0) left.TextLine = e.LineCounter[e.IncludeLevel];
}

// Takes out of Line (read and counted) what an earlier instrumentation inserted, recognised
// by its exact text, in a file that carries the header; everything else (a user's own PROFILE
// conditionals too) stays as it is. A text within a line is taken in code only, never from a
// string or a comment; a whole line is taken also where a comment is open, as instrumentation
// may have put it there. Lines read ahead and not used come again, in order. True: Line itself
// was inserted.
bool TakeOutMarkup(EngineState& e, std::string& line) {
    const int level = e.IncludeLevel;
    const CommentState from = e.Reader.CommentBefore[level];
    const bool marked = e.Reader.Marked[level];
    if (!marked && (e.CleanMode || !LevelWritten(e.Reader, level))) {
        if (e.CleanMode && LeftAsInserted(e, line, from, true)) NoteLeftText(e);
        return false;
    }
    // Instrumenting a file without the header adds it, after which Clean would take the user's
    // look-alike of an inserted text for one, or report it as one left behind: such a file is
    // left as it is. Both are found by what Clean itself does with the line.
    const std::string asRead = marked ? std::string() : line;
    const std::int32_t lineNo = marked ? 0 : SourceLineNo(e);
    const bool dropped = DropInserted(e, line);
    bool changed = false;
    if (!dropped) {
        changed = JoinSplitParts(e, line);
        changed = TakeOutTextsWithin(line, from) || changed;
        changed = RepairUsesPatch(line, UnitList(e), from) || changed;
    }
    const bool left = !dropped && (e.CleanMode || !marked) && LeftAsInserted(e, line, from, false);
    if (!marked && (dropped || changed || left)) {
        GiveUpFile(e, "*** " + NamePart(e.Reader.OriginalNames[level]) + ": line " + std::to_string(lineNo) +
                          " holds a text that Clean would take for inserted text (\"" + Shown(asRead) +
                          "\"): file left unchanged");
        return false;
    }
    if (dropped) {
        std::int32_t blanks = 0;
        if (e.CleanMode && IsJoinLine(AfterBlanks(line), blanks)) {
            // A join line with no first part right before it: the parts stay apart.
            auto& left = e.Reader.LeftInFile[level];
            if (left.Splits++ == 0) left.SplitLine = e.LineCounter[level] - 1;
        }
        --e.LineCounter[level];
        e.Reader.CommentAfter[level] = from;
        return true;
    }
    // The reader walked the line as read; only a line this changed needs walking again.
    if (changed) e.Reader.CommentAfter[level] = CommentAfter(line, from);
    if (left) NoteLeftText(e);
    return false;
}

// A user's line while instrumenting: PROFILE code of the user's that the inserted text would
// clash with gives the file up rather than guess what the user meant.
void NoteUserProfileCode(EngineState& e, const std::string& line, std::uint32_t letters = kLettersUnknown) {
    if (e.CleanMode || e.Reader.GivenUp) return;
    const ProfileClashFound c = ScanUserProfileLine(e.Reader.UserScan, line, IsPackageSource(e), letters);
    if (c.Kind == ProfileClash::None) return;
    const std::string what = c.Kind == ProfileClash::NamesMeasureUnit
                                 ? "the uses clause names the measurement unit " + c.Unit + " itself"
                                 : "a uses clause depends on PROFILE, the measurement units cannot be added";
    std::string text = line;
    const std::size_t a = text.find_first_not_of(" \t");
    text = a == std::string::npos ? std::string() : text.substr(a);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
    GiveUpFile(e, "*** " + NamePart(e.Reader.OriginalNames[e.IncludeLevel]) + ": " + what + " (\"" + text +
                      "\"): file left unchanged");
}

}  // namespace

bool CopyProfileNoRegion(EngineState& e, std::string& Line) {
    if (e.CleanMode) return false;
    // A loop rather than the recursion of "a region right after a region".
    for (;;) {
        if (Line.find("//") == std::string::npos) return false;  // no marker of either kind
        if (HoldsMarker(Line, "//PROFILE-ACTIVATE")) {
            e.Reader.ActivateFlag = true;
            return false;
        }
        if (!HoldsMarker(Line, "//PROFILE-NO")) return false;
        WriteSourceLine(e, Line);
        bool regionEnded = false;
        while (!AtEndOfSource(e)) {
            std::string line;
            ReadRawLine(e, line);
            if (TakeOutMarkup(e, line)) continue;
            NoteUserProfileCode(e, line);
            WriteSourceLine(e, line);
            if (HoldsMarker(line, "//PROFILE-YES")) {
                regionEnded = true;
                break;
            }
        }
        // The source ended inside the region, or with its last line: nothing is left to deliver.
        if (!regionEnded || AtEndOfSource(e)) {
            e.Reader.EndedInNoRegion = true;
            return true;
        }
        ReadRawLine(e, Line);
    }
}

bool GetSourceLine(EngineState& e, std::string& Line) {
    for (;;) {
        if (AtEndOfSource(e)) {
            // Only reached after dropped lines ended the source: nothing is left to write.
            Line.clear();
            return true;
        }
        // After the include levels that ended are closed: what is due goes into their file's
        // own text.
        if (e.Reader.Hooks) e.Reader.Hooks->BeforeLine(e);
        ReadRawLine(e, Line);
        if (CopyProfileNoRegion(e, Line)) return true;
        if (e.Reader.HeaderPending) {
            e.Reader.HeaderPending = false;
            if (!e.CleanMode) {
                const bool optOff = e.Defines.OptOnFlag;
                for (int i = 1; i <= kMarkupHeaderLineCount; ++i)
                    WriteMarkupLine(e, MarkupHeaderLine(i, optOff && i == 1));
                if (optOff) {
                    Undefine(e, "O+");
                    Define(e, "O-");
                }
                e.LineCounter[e.IncludeLevel] += kMarkupHeaderLineCount;
            }
        }
        if (TakeOutMarkup(e, Line)) continue;
        e.Reader.LineLetters = LettersIn(Line);
        NoteUserProfileCode(e, Line, e.Reader.LineLetters);
        if (e.Reader.Hooks) e.Reader.Hooks->LineRead(e, Line);
        return false;
    }
}

void ReportUnmarkedLeftovers(EngineState& e, const std::string& FileName) {
    TTextStream r(FileName, kTextRead);
    if (r.Status == kTextOpenFailed || r.Status == kTextUTF16BE) return;
    // Every inserted text opens with a PROFILE conditional: most files need no line-by-line look.
    if (!r.IsUTF16 && r.Bytes().find(" PROFILE}") == std::string::npos) return;
    const std::string_view units = UnitList(e);
    CommentState open = CommentsAtFileStart(ProjectNestsComments(e.MainExt));
    std::int32_t lineNo = 0, first = 0, count = 0;
    std::string line;
    while (!r.Exhausted()) {
        r.ReadLn(line);
        ++lineNo;
        if (line.find("{$IF") != std::string::npos && HoldsInsertedText(line, units, open, true) && count++ == 0)
            first = lineNo;
        open = CommentAfter(line, open);
    }
    if (count == 0) return;
    LogError(e, FileName + ": line " + std::to_string(first) + " holds inserted text" +
                    (count > 1 ? " (and " + std::to_string(count - 1) + " more lines)" : std::string()) +
                    ", but neither of its first two lines is the header line \"" + MarkupHeaderLine(1, false) +
                    "\", whole and as written, by which Clean knows an instrumented file: not cleaned; take the "
                    "inserted lines out by hand");
}

}  // namespace kes
