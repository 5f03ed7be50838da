/*
 * Finds the first USES clause of a program, library or unit, copying every earlier line through
 * while watching for LIBRARY, IMPLEMENTATION and header switch points, then writes that clause
 * with the measurement unit list spliced in before its closing ';'. NextClauseLine supplies
 * cleaned upper-cased lines and follows include directives on the way. For the main file and
 * libraries, CollectUsesText rebuilds each clause line's letter case and quoted paths into
 * UsesText. After the splice, a program's keep-unit markup and an optimisation-off line may
 * follow, each counted in the current include level's line counter.
 */
#include "instrumenter/engine/structure/uses_clause.h"

#include <algorithm>

#include "instrumenter/engine/conditions/defines.h"
#include "instrumenter/engine/conditions/include_files.h"
#include "instrumenter/engine/reading/markup.h"
#include "instrumenter/engine/structure/mode_switch.h"
#include "instrumenter/engine/conditions/paths.h"
#include "instrumenter/engine/reading/source_io.h"
#include "instrumenter/engine/state/state.h"
#include "instrumenter/engine/structure/structure.h"
#include "instrumenter/engine/reading/inserted_text_removal.h"

namespace kes {

namespace {

// Only the first IMPLEMENTATION in the line is tested; MatchSectionWord takes a 1-based position,
// hence the +1.
bool HasImplementationWord(std::string_view up) {
    const std::size_t i = up.find("IMPLEMENTATION");
    return i != std::string_view::npos &&
           MatchSectionWord(up, static_cast<std::int32_t>(i) + 1, 14) > 0;
}

// An empty configured list falls back to the built-in kUsesUnitList.
std::string UnitList(const EngineState& e) {
    return e.UsesUnitList.empty() ? std::string(kUsesUnitList) : e.UsesUnitList;
}

// Levels outside 0 .. kLevelCount - 1 leave every counter untouched.
void CountInsertedLine(EngineState& e) {
    if (e.IncludeLevel >= 0 && e.IncludeLevel < kLevelCount) ++e.LineCounter[e.IncludeLevel];
}

// Reads the next line as raw and its cleaned upper-cased copy; an include directive is written,
// its file opened, and the next line read. False: no line (end, or a //PROFILE-NO region ended
// the source, or the file was given up). commentBefore: a comment was open where the line starts.
bool NextClauseLine(EngineState& e, std::string& raw, std::string& up, bool* commentBefore = nullptr) {
    while (!AtEndOfSource(e)) {
        if (GetSourceLine(e, raw)) return false;
        // Read before CleanUpper scans this line, so it tells whether the previous line left a
        // comment open.
        if (commentBefore) *commentBefore = CommentOpenAtLineEnd(e);
        const std::int32_t inc = CleanUpper(e, raw, up);
        if (FileGivenUp(e)) return false;
        // A nonzero include position marks an include directive: it is written as is, its file
        // followed, and the loop reads on.
        if (inc == 0) return true;
        WriteSourceLine(e, raw);
        FollowInclude(e, raw, inc);
    }
    return false;
}

std::string Tail(const std::string& s, std::size_t from) {
    return from < s.size() ? s.substr(from) : std::string();
}

}  // namespace

// Only the first LIBRARY counts: it must end the line or be followed by a blank, ';' or '{', and
// must begin the line or follow a blank, '}' or ';'. For "MYLIBRARY X", the Y before it fails the
// test.
bool IsLibraryHeader(std::string_view up) {
    const std::size_t i = up.find("LIBRARY");
    if (i == std::string_view::npos) return false;
    const std::size_t after = i + 7;
    if (after == up.size()) return true;
    const char c = up[after];
    if (!IsBlankChar(c) && c != ';' && c != '{') return false;
    if (i == 0) return true;
    const char b = up[i - 1];
    return IsBlankChar(b) || b == '}' || b == ';';
}

std::string CollectUsesText(std::string_view up, std::string_view raw) {
    std::string t(up);
    const std::size_t n = up.size() < raw.size() ? up.size() : raw.size();
    // The paths of every IN '...' come back from the source (the cleaned copy keeps the quotes
    // and blanks what stands between them).
    for (std::size_t q = up.find('\''); q != std::string_view::npos && q < n;) {
        const std::size_t close = up.find('\'', q + 1);
        const std::size_t end = close == std::string_view::npos ? n : std::min(close, n);
        for (std::size_t k = q + 1; k < end; ++k) t[k] = raw[k];
        if (close == std::string_view::npos) break;
        q = up.find('\'', close + 1);
    }
    // Case comes back where raw holds the lower-case form of an upper-case up character: up 'F'
    // (70) with raw 'f' (102 = 70 + 32) gives 'f'.
    for (std::size_t k = 0; k < n; ++k) {
        const unsigned char u = static_cast<unsigned char>(up[k]);
        if (u < 96 && static_cast<unsigned char>(raw[k]) == u + 32) t[k] = raw[k];
    }
    return TrimBlanks(t);
}

std::uint8_t EditUsesClause(EngineState& e, std::uint8_t Kind, bool& IsLibrary,
                            std::uint8_t CleanMode, bool IsMainFile) {
    IsLibrary = false;
    std::string raw, up;
    std::size_t usesPos = 0;  // 0-based position of the USES word
    for (;;) {
        bool commentBefore = false;
        if (!NextClauseLine(e, raw, up, &commentBefore)) return kUsesNone;
        if (Kind == 2 && IsLibraryHeader(up)) IsLibrary = true;
        const HeaderSwitch sw = DecideHeaderSwitch(e, up, commentBefore);
        if (FileGivenUp(e)) return kUsesNone;
        if (sw == HeaderSwitch::BeforeLine) WriteHeaderSwitch(e);
        const std::size_t p = up.find("USES");
        // An AfterLine switch wins over a USES on the same line: the line is copied whole and the
        // search goes on.
        if (sw == HeaderSwitch::AfterLine) {
            WriteSourceLine(e, raw);
            WriteHeaderSwitch(e);
            continue;
        }
        if (p == std::string::npos) {
            WriteSourceLine(e, raw);
            if (HasImplementationWord(up)) e.Structure.InImplementation = true;
            continue;
        }
        // A USES that MatchSectionWord rejects is passed through and the search goes on.
        if (MatchSectionWord(up, static_cast<std::int32_t>(p) + 1, 4) == 0) {
            WriteSourceLine(e, raw);
            continue;
        }
        usesPos = p;
        break;
    }
    // A program file that is neither main file nor library gets no edit: the USES line and all the
    // rest are copied unchanged.
    if (Kind == 2 && !IsLibrary && !IsMainFile) {
        WriteSourceLine(e, raw);
        CopyRestOfSource(e);
        return kUsesPutBack;
    }
    if (HasImplementationWord(up)) e.Structure.InImplementation = true;
    const bool collect = IsMainFile || IsLibrary;
    const std::size_t afterUses = usesPos + 4;
    // Clauses collected across calls are joined with a comma; only the text after the USES word is
    // taken.
    if (collect) {
        if (!e.UsesText.empty()) e.UsesText += ",";
        e.UsesText += CollectUsesText(Tail(up, afterUses), Tail(raw, afterUses));
    }
    // The ";" that closes the clause comes after USES: on "program Demo; uses Forms;" the one
    // after the program name belongs to another statement.
    std::size_t s = up.find(';', afterUses);
    // With no ';' on the USES line, lines are copied and collected until one holds it; that line
    // stays unwritten for the splice below, and s is its position there.
    if (s == std::string::npos) {
        WriteSourceLine(e, raw);
        for (;;) {
            if (!NextClauseLine(e, raw, up)) return kUsesNone;
            s = up.find(';');
            if (s != std::string::npos) {
                if (collect) e.UsesText += TrimBlanks(TrimTrailingColons(CollectUsesText(up, raw)));
                break;
            }
            if (collect) e.UsesText += TrimBlanks(CollectUsesText(up, raw));
            WriteSourceLine(e, raw);
        }
    }
    // CleanMode 1 only locates the clause: the closing line goes out as read.
    if (CleanMode == 1) {
        WriteSourceLine(e, raw);
        return kUsesPatched;
    }
    NoteInsertedText(e, InsertedText::ForUnit);
    // The ';' itself is dropped: the patch text stands in its place, and whatever followed the ';'
    // is written as the rest of the line.
    WriteSourceText(e, raw.substr(0, s) + UsesPatchText(UnitList(e)));
    WriteSourceLine(e, Tail(raw, s + 1));
    if (Kind == 2 && !IsLibrary) {
        WriteMarkupLine(e, KeepUnitLine());
        CountInsertedLine(e);
    }
    // Written only when no comment is open at the line's end; the defines then switch from O+ to
    // O- to match.
    if (e.Defines.OptOnFlag && e.Scanner.Comment.Open == OpenComment::None) {
        WriteMarkupLine(e, OptimisationOffLine());
        Undefine(e, "O+");
        Define(e, "O-");
        CountInsertedLine(e);
    }
    return kUsesPatched;
}

}  // namespace kes
