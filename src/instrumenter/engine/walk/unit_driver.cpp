#include "instrumenter/engine/walk/unit_driver.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "instrumenter/engine/conditions/defines.h"
#include "instrumenter/engine/structure/dialog_calls.h"
#include "instrumenter/engine/conditions/include_files.h"
#include "instrumenter/engine/structure/init_parts.h"
#include "instrumenter/engine/reading/inserted_lines.h"
#include "instrumenter/engine/state/log_lines.h"
#include "instrumenter/engine/reading/markup.h"
#include "instrumenter/engine/structure/mode_switch.h"
#include "instrumenter/engine/structure/routine_body.h"
#include "instrumenter/engine/structure/routine_header.h"
#include "instrumenter/engine/conditions/scanner.h"
#include "instrumenter/engine/reading/source_io.h"
#include "instrumenter/engine/state/state.h"
#include "instrumenter/engine/structure/structure.h"
#include "instrumenter/engine/structure/uses_clause.h"
#include "instrumenter/engine/conditions/file_names.h"
#include "instrumenter/engine/reading/inserted_text_removal.h"
#include "instrumenter/engine/reading/reader_hooks.h"
#include "instrumenter/engine/reading/source_commit.h"
#include "support/text_stream.h"
#include "support/utf8_stream.h"

namespace kes {

namespace {

constexpr std::string_view kInitialization = "INITIALIZATION";
constexpr std::string_view kFinalization = "FINALIZATION";

bool Contains(std::string_view s, std::string_view part) {
    return s.find(part) != std::string_view::npos;
}

std::int32_t FirstPos(std::string_view s, std::string_view word) {
    const std::size_t p = s.find(word);
    return p == std::string_view::npos ? 0 : static_cast<std::int32_t>(p) + 1;
}

bool PartWord(std::string_view up, std::string_view word) {
    const std::int32_t p = FirstPos(up, word);
    return p > 0 && MatchPartWord(up, p, static_cast<std::int32_t>(word.size())) != 0;
}

// A cleaned copy in the letter case of the source (for the header parser): the characters that
// the scanner blanked are blank, the others as read.
std::string SourceCaseCopy(const std::string& raw, const std::string& up) {
    std::string w(up.size(), ' ');
    for (std::size_t i = 0; i < up.size() && i < raw.size(); ++i)
        if (!IsBlankChar(up[i])) w[i] = raw[i];
    return w;
}

// Reads, writes at once and scans one line of a file's head. False at the end of the source;
// up: the cleaned upper-cased copy (empty after an include directive, which is followed).
// followIncludes false: include directives are not followed (a look ahead that writes nothing
// that stays).
bool CopyHeadLine(EngineState& e, std::string& line, std::string& up, bool followIncludes = true,
                  std::vector<std::string>* seen = nullptr) {
    if (GetSourceLine(e, line)) return false;
    const bool level0 = e.IncludeLevel == 0;
    const bool commentBefore = CommentOpenAtLineEnd(e);
    const std::int32_t inc = CleanUpper(e, line, up, e.Reader.LineLetters);
    if (FileGivenUp(e)) return false;  // the scanner gave the file up at a table bound
    const HeaderSwitch sw = level0 ? DecideHeaderSwitch(e, up, commentBefore) : HeaderSwitch::None;
    if (FileGivenUp(e)) return false;
    if (sw == HeaderSwitch::BeforeLine) WriteHeaderSwitch(e);
    WriteSourceLine(e, line);
    if (sw == HeaderSwitch::AfterLine) WriteHeaderSwitch(e);
    if (inc > 0 && !followIncludes && seen) {
        std::string name;
        ExtractIncludeName(line, inc, name);
        if (!name.empty()) seen->push_back(name);
    }
    if (inc > 0 && followIncludes) {
        FollowInclude(e, line, inc);
        up.clear();
    }
    return true;
}

// The UNIT header: 1 found (name in UnitNames), 7 found without ";" on its line, 0 none.
int FindUnitHeader(EngineState& e, bool followIncludes = true,
                   std::vector<std::string>* seen = nullptr) {
    std::string line, up;
    while (!AtEndOfSource(e)) {
        if (!CopyHeadLine(e, line, up, followIncludes, seen)) break;
        const std::int32_t p = FirstPos(up, "UNIT");
        if (p == 0 || MatchStatementWord(up, p, 4) == 0) continue;
        std::string rest = line.substr(std::min(line.size(), static_cast<std::size_t>(p) + 3));
        if (rest.find(';') == std::string::npos) return 7;
        const std::size_t a = rest.find_first_not_of(' ');
        if (a == std::string::npos) return 7;
        const std::size_t b = rest.find_first_of(" ;", a);
        e.UnitNames[e.IncludeLevel] = rest.substr(a, b == std::string::npos ? std::string::npos : b - a);
        return 1;
    }
    e.UnitNames[e.IncludeLevel].clear();
    return 0;
}

// Copies lines up to and including the one holding the section word.
bool SkipToSection(EngineState& e, std::string_view word) {
    std::string line, up;
    while (!AtEndOfSource(e)) {
        if (!CopyHeadLine(e, line, up)) return false;
        const std::int32_t p = FirstPos(up, word);
        if (p > 0 && MatchSectionWord(up, p, static_cast<std::int32_t>(word.size())) != 0) return true;
    }
    return false;
}

// Whether one of the named include files (looked for beside the file and in the search
// directories) has a line starting with the word UNIT: a unit kept whole in an include file.
bool IncludeHoldsUnitLine(const EngineState& e, const std::vector<std::string>& names) {
    for (const std::string& written : names) {
        if (IsCompilerInsert(written)) continue;
        const std::string name = FixSeparators(written);
        std::vector<std::string> candidates;
        if (!name.empty() && name[0] == '/') {
            candidates.push_back(FindNonCase(DirectoryPart(name), FileNamePart(name)));
        } else {
            candidates.push_back(FindNonCase(e.CurrentFileDir, name));
            for (const std::string& d : e.SearchDirs) candidates.push_back(FindNonCase(d, name));
        }
        for (const std::string& path : candidates) {
            if (!PlainFileExists(path)) continue;
            std::ifstream in(path, std::ios::binary);
            std::string l;
            while (std::getline(in, l)) {
                const std::string u = UpperAscii(l);
                const std::size_t a = u.find_first_not_of(" \t");
                if (a != std::string::npos && u.compare(a, 4, "UNIT") == 0 &&
                    (a + 4 == u.size() || IsBlankChar(u[a + 4])))
                    return true;
            }
            break;
        }
    }
    return false;
}

bool SkipToImplementation(EngineState& e) {
    if (!SkipToSection(e, "IMPLEMENTATION")) return false;
    e.Structure.InImplementation = true;
    return true;
}

bool AllBlank(std::string_view s, std::size_t from) {
    for (std::size_t i = from; i < s.size(); ++i)
        if (!IsBlankChar(s[i])) return false;
    return true;
}

std::size_t FirstCode(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!IsBlankChar(s[i])) return i;
    return std::string_view::npos;
}

bool IdentChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool HasWord(std::string_view s, std::string_view word) {
    for (std::size_t p = s.find(word); p != std::string_view::npos; p = s.find(word, p + 1)) {
        const std::size_t q = p + word.size();
        if ((p == 0 || !IdentChar(s[p - 1])) && (q == s.size() || !IdentChar(s[q]))) return true;
    }
    return false;
}

// The program header's word (PROGRAM or LIBRARY) at the start of the cleaned line: the
// position after it, or npos.
std::size_t ProgramHeaderWord(std::string_view up) {
    const std::size_t a = FirstCode(up);
    if (a == std::string_view::npos) return a;
    for (std::string_view w : {std::string_view("PROGRAM"), std::string_view("LIBRARY")})
        if (up.compare(a, w.size(), w) == 0 &&
            (a + w.size() == up.size() || IsBlankChar(up[a + w.size()]) || up[a + w.size()] == ';' ||
             up[a + w.size()] == '('))
            return a + w.size();
    return std::string_view::npos;
}

// Where the conditionals stand: any $IF, $ELSE, $ELSEIF or $ENDIF between two marks changes it.
struct CondMark {
    std::int32_t Level = 0;
    std::int64_t Branch = 0;
    bool operator==(const CondMark&) const = default;
};

CondMark CondMarkOf(const EngineState& e) { return {e.Conditions.CondLevel, e.Scanner.LastBranchId}; }

// Whether a uses line of its own can stand after the anchor: the section word (or, with an
// empty word, the ";" that ends the program header) ends its line, with no include and no
// conditional directive after it; a comment opened there ends on a later line that holds
// nothing else; the next code is no uses clause (one in a //PROFILE-NO region, which the reader
// passes by, counts too), and no global switch (mode, code page) comes before it. After a
// program header or INTERFACE, lines that hold only such switches (which must precede any uses
// clause) may come first (switchesMayFollow). Reads the raw lines from the current place without writing
// anything that stays: the caller starts over.
struct UsesPlace {
    bool Fits = false;
    int LinesAfter = 0;  // lines after the anchor's that the uses line must follow
    int Line = 0;        // not Fits: the line of the file that leaves no place
};

UsesPlace UsesLineFits(EngineState& e, std::string_view word, bool switchesMayFollow) {
    UsesPlace place;
    int& linesAfter = place.LinesAfter;
    std::string line, up;
    int after = 0;
    bool found = false;
    bool inComment = false;  // the line the uses line would follow leaves a comment open
    CondMark anchorCond;
    std::size_t headerFrom = std::string::npos;  // program header word seen, ";" not yet
    const auto noPlace = [&place] { return place; };
    while (!AtEndOfSource(e)) {
        ReadRawLine(e, line);
        ++place.Line;
        if (line.compare(0, kIfdefProfile.size(), kIfdefProfile) == 0) continue;  // inserted
        const CondMark before = CondMarkOf(e);
        const std::int32_t inc = CleanUpper(e, line, up);
        if (FileGivenUp(e)) return noPlace();
        if (found) {
            ++after;
            const std::size_t a = FirstCode(up);
            if (inComment) {
                // The rest of the comment: the uses line can follow its end when nothing else
                // stands there, in the conditional of the anchor.
                if (a != std::string::npos || inc > 0 || !(CondMarkOf(e) == anchorCond)) return noPlace();
                inComment = CommentOpenAtLineEnd(e);
                linesAfter = after;
                continue;
            }
            // A mode or code page switch after a uses clause would be ignored; a uses clause
            // in a part the scanner takes as compiled out may be compiled in by the user.
            const std::string rawUp = UpperAscii(line);
            if (Contains(rawUp, "{$MODE") || Contains(rawUp, "{$CODEPAGE")) {
                // The uses line can follow a line of switches outside any conditional.
                if (!switchesMayFollow || a != std::string::npos || inc > 0 || e.Conditions.CondLevel != 0 ||
                    !(CondMarkOf(e) == before))
                    return noPlace();
                linesAfter = after;
                inComment = CommentOpenAtLineEnd(e);
                continue;
            }
            if (a == std::string::npos && HasWord(rawUp, "USES")) return noPlace();
            if (a == std::string::npos) continue;
            place.Fits = MatchSectionWord(up, static_cast<std::int32_t>(a) + 1, 4) == 0 ||
                         up.compare(a, 4, "USES") != 0;
            return place;
        }
        std::size_t rest = std::string::npos;
        if (!word.empty()) {
            const std::int32_t p = FirstPos(up, word);
            if (p > 0 && MatchSectionWord(up, p, static_cast<std::int32_t>(word.size())) != 0)
                rest = static_cast<std::size_t>(p - 1) + word.size();
            else if (word == "INTERFACE" && PartWord(up, "IMPLEMENTATION"))
                return noPlace();
        } else {
            if (headerFrom == std::string::npos) {
                if (FirstCode(up) == std::string::npos) continue;
                headerFrom = ProgramHeaderWord(up);
                if (headerFrom == std::string::npos) return noPlace();  // no header: no place
            }
            const std::size_t s = up.find(';', headerFrom);
            if (s != std::string::npos) rest = s + 1;
            headerFrom = 0;
        }
        if (rest == std::string::npos) continue;
        // An include's lines, or a conditional opened after the word, would come before the
        // uses line or govern it.
        if (!AllBlank(up, rest) || inc > 0 || !(CondMarkOf(e) == before)) return noPlace();
        found = true;
        anchorCond = before;
        inComment = CommentOpenAtLineEnd(e);
    }
    place.Fits = found && !inComment;
    return place;
}

// Copies the lines up to and including the one with the ";" of the program header.
bool SkipProgramHeader(EngineState& e) {
    std::string line, up;
    std::size_t from = std::string::npos;
    while (!AtEndOfSource(e)) {
        if (!CopyHeadLine(e, line, up)) return false;
        if (from == std::string::npos) {
            if (FirstCode(up) == std::string::npos) continue;
            from = ProgramHeaderWord(up);
            if (from == std::string::npos) return false;
        }
        if (up.find(';', from) != std::string::npos) return true;
        from = 0;
    }
    return false;
}

// Level 0 again from its first line, the unit name kept.
void StartOver(EngineState& e) {
    const std::string unitName = e.UnitNames[0];
    RestartLevelZero(e);
    ResetFileState(e);
    e.UnitNames[0] = unitName;
}

// Runs look on a pass of its own that writes nothing, and starts over after it.
template <class Look>
auto LookFromStart(EngineState& e, Look look) {
    StartOver(e);
    e.Reader.DryPass = true;
    auto seen = look();
    // What the look left open is left unwritten too.
    for (int level = e.IncludeLevel; level > 0; --level) {
        CloseSourceLevel(e, level, false);
        e.IncludeLevel = level - 1;
    }
    e.Reader.DryPass = false;
    StartOver(e);
    return seen;
}

// Checks on a pass of its own whether a uses line fits after the anchor.
UsesPlace UsesLineFitsFromStart(EngineState& e, std::string_view word, bool switchesMayFollow = false) {
    UsesPlace place = LookFromStart(e, [&] { return UsesLineFits(e, word, switchesMayFollow); });
    if (FileGivenUp(e)) place.Fits = false;
    return place;
}

// A type name with parameters declared on the cleaned line, as in "TBox<T> = class".
bool DeclaresTypeParameters(std::string_view up) {
    for (std::size_t i = up.find('<'); i != std::string_view::npos; i = up.find('<', i + 1)) {
        std::size_t b = i;
        while (b > 0 && IsBlankChar(up[b - 1])) --b;
        if (b == 0 || !IdentChar(up[b - 1])) continue;
        const std::size_t close = up.find('>', i);
        if (close == std::string_view::npos) return false;
        std::size_t a = close + 1;
        while (a < up.size() && IsBlankChar(up[a])) ++a;
        if (a < up.size() && up[a] == '=' && (a + 1 == up.size() || up[a + 1] != '=')) return true;
    }
    return false;
}

// Whether the interface declares a generic (GENERIC as a word, or a type with parameters): its
// bodies are compiled where it is specialised, which sees the units of the interface only.
bool InterfaceDeclaresGeneric(EngineState& e) {
    return LookFromStart(e, [&e] {
        std::string line, up;
        while (!AtEndOfSource(e)) {
            ReadRawLine(e, line);
            if (line.compare(0, kIfdefProfile.size(), kIfdefProfile) == 0) continue;  // inserted
            CleanUpper(e, line, up);
            if (FileGivenUp(e)) return false;
            const std::int32_t p = FirstPos(up, "IMPLEMENTATION");
            if (p > 0 && MatchSectionWord(up, p, 14) != 0) return false;
            if (HasWord(up, "GENERIC") || DeclaresTypeParameters(up)) return true;
        }
        return false;
    });
}

// Copies the lines up to and including the anchor's, and the lines that the uses line must follow.
bool CopyToUsesPlace(EngineState& e, std::string_view word, const UsesPlace& place) {
    if (word.empty() ? !SkipProgramHeader(e) : !SkipToSection(e, word)) return false;
    std::string line, up;
    for (int k = 0; k < place.LinesAfter; ++k)
        if (!CopyHeadLine(e, line, up)) return false;
    // The exceptions switch that a mode line just copied made due must come before the uses line.
    WriteDueModeSwitch(e);
    return true;
}

void WriteUsesLine(EngineState& e) {
    NoteInsertedText(e, InsertedText::ForUnit);
    WriteInsertedLine(e, ImplUsesLine(e.UsesUnitList.empty() ? std::string(kUsesUnitList)
                                                             : e.UsesUnitList));
}

void GiveUpNoUsesPlace(EngineState& e, const UsesPlace& place, std::string_view where = "") {
    GiveUpFile(e, "*** " + FileNamePart(e.FileNames[0]) + " line " + std::to_string(place.Line) +
                      ": no place for the uses line of the measurement units" + std::string(where) +
                      ": file left unchanged");
}

bool PatchRequires(EngineState& e) {
    std::string line, up;
    while (!AtEndOfSource(e)) {
        if (GetSourceLine(e, line)) return false;
        if (ScanBodyLine(e, line, up)) continue;
        const std::size_t req = up.find("REQUIRES");
        const std::size_t con = up.find("CONTAINS");
        if (con != std::string::npos && (req == std::string::npos || con < req)) {
            WriteInsertedLine(e, RequiresPatchAbsent());
            WriteSourceLine(e, line);
            return true;
        }
        if (req != std::string::npos) {
            // A clause closed on its own line takes the package before its ";", as a uses
            // clause takes the units; a line after it would stand behind the clause.
            const std::size_t s = up.find(';', req);
            if (s != std::string::npos && s < line.size()) {
                WriteSourceLine(e, UsesPatchLine(line, static_cast<std::int32_t>(s) + 1, kMeasurePackage));
                return true;
            }
            WriteSourceLine(e, line);
            WriteInsertedLine(e, RequiresPatchPresent());
            return true;
        }
        WriteSourceLine(e, line);
    }
    return false;
}

// A package description in XML (a Lazarus package file) holds no Pascal clause to patch.
bool IsXmlText(EngineState& e) {
    PeekSourceLine(e);
    if (!e.Reader.HeldLine) return false;
    const std::string& first = e.Reader.PushbackLine;
    std::size_t i = 0;
    if (first.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
    while (i < first.size() && IsBlankChar(first[i])) ++i;
    return i < first.size() && first[i] == '<';
}

// The cleaned line holds END as a word with a "." right after it (blanks between allowed).
bool HoldsFinalEnd(std::string_view up) {
    for (std::size_t p = up.find("END"); p != std::string_view::npos; p = up.find("END", p + 1)) {
        if (p > 0 && IdentChar(up[p - 1])) continue;
        std::size_t q = p + 3;
        while (q < up.size() && IsBlankChar(up[q])) ++q;
        if (q < up.size() && up[q] == '.' && (q + 1 >= up.size() || !IdentChar(up[q + 1]))) return true;
    }
    return false;
}

// 0: the end of the source; 1: a routine header was written (or its head, with the rest in
// PendingLine), ProcessRoutine follows.
int ScanTopLevel(EngineState& e) {
    auto& st = e.Structure;
    std::string line, up;
    // A routine's closing line may have left the rest of that line to be read first.
    while (!e.Routine.PendingLine.empty() || !AtEndOfSource(e)) {
        std::uint32_t rawLetters = kLettersUnknown;
        if (!e.Routine.PendingLine.empty()) {
            line.swap(e.Routine.PendingLine);
            e.Routine.PendingLine.clear();
        } else {
            if (GetSourceLine(e, line)) return 0;
            rawLetters = e.Reader.LineLetters;
        }
        if (ScanBodyLine(e, line, up, rawLetters)) continue;
        if (SkipTypeBlock(e, line, up, rawLetters)) continue;
        if (e.OptInitParts) {
            const bool init = PartWord(up, kInitialization);
            if (init || PartWord(up, kFinalization)) {
                e.StartLines[0] = e.LineCounter[e.IncludeLevel];
                WriteSourceLine(e, line);
                if (init)
                    InstrumentInitialization(e);
                else
                    StartFinalizationPart(e);
                CopyRestOfSource(e);
                return 0;
            }
        }
        if (IsOnlineRunCall(e, up)) {
            PlaceOnlineWrap(e, line, up);
            continue;
        }
        if (HoldsFinalEnd(up)) st.FinalEndSeen = true;
        std::int32_t column = 0;
        const int h = ParseRoutineHeader(e, SourceCaseCopy(line, up), column);
        if (h != kHeaderBody) {
            // "procedure B; forward; procedure C; begin": C is read from the rest of the line.
            if (h == kHeaderBodyless && SplitAfterBodyless(e, line, up, column)) continue;
            WriteSourceLine(e, line);
            continue;
        }
        if (e.Defines.OptOnFlag) {
            WriteInsertedLine(e, OptimisationOffLine());
            Undefine(e, "O+");
            Define(e, "O-");
        }
        st.BlockDepth = 0;
        std::string counted = up;
        if (!CountBlocks(e, counted, false)) {
            WriteSourceLine(e, line);
            return 1;
        }
        if (st.BeginPos > 0 && (st.BlockDepth > 0 || (st.BlockDepth == 0 && OneLineBody(e, line, up)))) {
            // The header line opens the body too: kept whole, the body scan takes it.
            HoldBodyLine(e, line, up, st.BlockDepth);
            return 1;
        }
        // A line that closes more than it opens holds no body of its own: not measured.
        WriteSourceLine(e, line);
        if (st.BlockDepth <= 0) {
            if (e.NestLevel > 0) --e.NestLevel;
            continue;
        }
        return 1;
    }
    return 0;
}

std::string FileOfLevel0(const EngineState& e) { return FileNamePart(e.FileNames[0]); }

// The routine just handled took the rest of the file: its body (or its declarations) never
// ended as the engine follows the text, so every routine after it went unseen.
bool RoutineRanToTheEnd(EngineState& e) {
    if (FileGivenUp(e) || e.Structure.FinalEndSeen || !e.Routine.PendingLine.empty() || !AtEndOfSource(e))
        return false;
    // A routine whose body lies in a //PROFILE-NO region up to the end is the user's choice.
    return e.Structure.BlockDepth > 0 || (e.NestLevel > 0 && !e.Reader.EndedInNoRegion);
}

void MainLoop(EngineState& e) {
    while (!FileGivenUp(e)) {
        if (ScanTopLevel(e) == 0) break;
        const std::int32_t errors = e.ErrorCount;
        ProcessRoutine(e);
        // A routine that said why it stopped (a //PROFILE-END missing) needs no second line.
        if (e.ErrorCount == errors && RoutineRanToTheEnd(e)) {
            GiveUpFile(e, "*** " + FileOfLevel0(e) + ": the end of " + e.ClassParts[0] + e.RoutineNames[0] +
                              " was not found: routines not followed, file left unchanged");
            break;
        }
    }
}

// Whether the file's text (comments included) holds BEGIN as a word: a unit with routine bodies.
bool HoldsBegin(const EngineState& e) {
    const TTextStream* r = e.SourceReaders[0].get();
    if (r == nullptr) return false;
    const std::string& bytes = r->Bytes();
    std::string text;
    if (r->IsUTF16) {
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) text += bytes[i + 1] == 0 ? bytes[i] : ' ';
    } else {
        text = bytes;
    }
    const std::string up = UpperAscii(text);
    for (std::size_t p = up.find("BEGIN"); p != std::string::npos; p = up.find("BEGIN", p + 1))
        if ((p == 0 || !IdentChar(up[p - 1])) && (p + 5 >= up.size() || !IdentChar(up[p + 5]))) return true;
    return false;
}

// After a whole instrumenting pass: a file whose text the engine could not follow as the
// compiler does is given up with a "*** " line, never kept with its routines silently
// unmeasured. A file that had its "*** " lines already (an include not found, a block that
// the reader keeps) is left as those lines say.
void CheckFollowedThrough(EngineState& e, std::uint8_t kind, std::int32_t errorsBefore) {
    if (FileGivenUp(e) || e.ErrorCount != errorsBefore) return;
    const ConditionState& c = e.Conditions;
    const std::string tail = ": routines not followed, file left unchanged";
    if (c.Underflow) {
        GiveUpFile(e, "*** " + FileOfLevel0(e) + ": {$ENDIF} without its {$IF...} (" +
                          FileNamePart(c.UnderflowFile) + " line " + std::to_string(c.UnderflowLine) + ")" +
                          tail);
        return;
    }
    if (!AtEndOfSource(e)) return;
    if (c.CondLevel > 0) {
        GiveUpFile(e, "*** " + FileOfLevel0(e) + ": " + std::to_string(c.CondLevel) +
                          " {$IF...} not closed at the end of the file" + tail);
        return;
    }
    if (kind == kKindUnit && !e.Structure.InImplementation && HoldsBegin(e))
        GiveUpFile(e, "*** " + FileOfLevel0(e) + ": IMPLEMENTATION not found, though the file has routine bodies" +
                          tail);
}

// A program or library without a uses clause: the units on a line of their own after the
// program header. Any other program file goes back unchanged.
std::int32_t ProgramWithoutUses(EngineState& e, bool isLibrary, bool isMainFile) {
    if (FileGivenUp(e)) return kUnitDone;
    if (!isLibrary && !isMainFile) return kUnitPutBack;
    const UsesPlace place = UsesLineFitsFromStart(e, "", true);
    if (!place.Fits) {
        GiveUpNoUsesPlace(e, place);
        return kUnitDone;
    }
    if (!CopyToUsesPlace(e, "", place)) return kUnitDone;
    WriteUsesLine(e);
    MainLoop(e);
    return kUnitDone;
}

// The parts' share of every line the reader delivers.
class UnitHooks final : public ReaderHooks {
public:
    void BeforeLine(EngineState& e) override { WriteDueModeSwitch(e); }
    // Called with the line the reader delivers, whose letters it has taken.
    void LineRead(EngineState& e, const std::string& line) override {
        NoteModeLine(e, line);
        if (!e.CleanMode) NoteOwnDialogRoutine(e, line, e.Reader.LineLetters);
    }
    void IncludeEnded(EngineState& e) override { CloseEndedInclude(e); }
};

UnitHooks unitHooks;

}  // namespace

void ResetFileState(EngineState& e) {
    e.IncludeLevel = 0;
    if (e.IncFiler) {
        e.IncFiler->ListedInPass = 0;  // the file is read from its start again
        e.IncFiler->UntouchedEntries = 0;
    }
    e.Reader.HeaderSwitchDecided = false;
    ResetScannerState(e);
    ResetCleanScan(e);
    e.Reader.ActivateFlag = false;
    e.Reader.EndedInNoRegion = false;
    e.Routine = RoutineState{};
    e.Structure.InImplementation = false;
    e.Structure.FinalEndSeen = false;
    ResetDefineList(e);
    e.NestLevel = 0;
    e.LineCounter[0] = 0;
    e.RoutineNames[0].clear();
    e.ClassParts[0].clear();
    e.ProcNumbers[0] = e.NextProcNumber;
    e.Reader.HeaderPending = true;
    e.RoutineNameList.clear();
    e.Reader.PushbackLine.clear();
    e.Reader.HeldLine = false;
}

namespace {

std::int32_t ProcessByKind(EngineState& e, std::uint8_t Kind, const std::string& UnitName,
                           std::uint8_t Mode, bool IsMainFile) {
    ResetFileState(e);
    bool isLibrary = false;
    if (Kind == kKindProgram) {
        e.UnitNames[e.IncludeLevel] = UnitName;
        const std::uint8_t r = EditUsesClause(e, kKindProgram, isLibrary, Mode, IsMainFile);
        if (r == kUsesPutBack) {
            LogLine(e, "   " + FileNamePart(e.FileNames[0]) + ": not the project's program: left unchanged");
            return kUnitPutBack;
        }
        if (r == kUsesNone) return Mode == 0 ? ProgramWithoutUses(e, isLibrary, IsMainFile) : kUnitDone;
        if (Mode == 0)
            MainLoop(e);
        else
            CopyRestOfSource(e, true);
        return kUnitDone;
    }
    if (Kind == kKindPackage) {
        e.Reader.HeaderPending = false;
        if (IsXmlText(e)) {
            LogLine(e, "   " + FileNamePart(e.FileNames[0]) +
                           ": a package description in XML, no requires clause: left unchanged");
            return kUnitPutBack;
        }
        if (PatchRequires(e)) CopyRestOfSource(e);
        return kUnitDone;
    }
    // A file without a UNIT header goes back unchanged, and so must the include files it names:
    // look for the header first without opening any, then start over. A unit kept whole in an
    // include file is taken the long way.
    std::vector<std::string> includes;
    if (FindUnitHeader(e, false, &includes) == 0 &&
        (FileGivenUp(e) || !IncludeHoldsUnitLine(e, includes)))
        return kUnitNoHeader;
    RestartLevelZero(e);
    ResetFileState(e);
    const int h = FindUnitHeader(e);
    if (h == 0) return kUnitNoHeader;
    if (h == 7) e.UnitNames[e.IncludeLevel] = UnitName;
    const std::uint8_t r2 = EditUsesClause(e, kKindUnit, isLibrary, Mode, false);
    if (r2 != kUsesNone && !e.Structure.InImplementation) {
        // The interface's clause took the units.
        if (!SkipToImplementation(e)) return kUnitDone;
        MainLoop(e);
        return kUnitDone;
    }
    if (r2 == kUsesNone && (!e.Structure.InImplementation || FileGivenUp(e))) return kUnitDone;
    if (e.IncludeLevel != 0 || FileGivenUp(e)) {
        // A clause in an include file: patched where it stands.
        MainLoop(e);
        return kUnitDone;
    }
    // Only the implementation has a uses clause, or none has. The units go into the interface
    // on a line of their own where one can stand there: the bodies of generic types declared in
    // the interface are compiled where they are specialised, which sees interface units only.
    // Else the implementation's clause, or a line after IMPLEMENTATION.
    if (const UsesPlace place = UsesLineFitsFromStart(e, "INTERFACE", true); place.Fits) {
        if (!CopyToUsesPlace(e, "INTERFACE", place)) return kUnitDone;
        WriteUsesLine(e);
        if (!SkipToImplementation(e)) return kUnitDone;
        MainLoop(e);
        return kUnitDone;
    } else if (InterfaceDeclaresGeneric(e)) {
        GiveUpNoUsesPlace(e, place, " in the interface, which its generic types need");
        return kUnitDone;
    }
    if (r2 != kUsesNone) {
        if (FindUnitHeader(e) == 0) return kUnitDone;
        if (EditUsesClause(e, kKindUnit, isLibrary, Mode, false) == kUsesNone) return kUnitDone;
        MainLoop(e);
        return kUnitDone;
    }
    const UsesPlace place = UsesLineFitsFromStart(e, "IMPLEMENTATION");
    if (!place.Fits) {
        GiveUpNoUsesPlace(e, place);
        return kUnitDone;
    }
    if (!CopyToUsesPlace(e, "IMPLEMENTATION", place)) return kUnitDone;
    e.Structure.InImplementation = true;
    WriteUsesLine(e);
    MainLoop(e);
    return kUnitDone;
}

}  // namespace

std::int32_t ProcessUnit(EngineState& e, std::uint8_t Kind, const std::string& UnitName,
                         std::uint8_t Mode, bool IsMainFile) {
    const std::int32_t errors = e.ErrorCount;
    e.Reader.Hooks = &unitHooks;
    const std::int32_t r = ProcessByKind(e, Kind, UnitName, Mode, IsMainFile);
    if (r == kUnitDone && Mode == 0 && Kind != kKindPackage) CheckFollowedThrough(e, Kind, errors);
    return r;
}

}  // namespace kes
