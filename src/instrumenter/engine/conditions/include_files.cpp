#include "instrumenter/engine/conditions/include_files.h"


#include <algorithm>
#include <memory>

#include "instrumenter/engine/conditions/defines.h"
#include "instrumenter/engine/state/log_lines.h"
#include "instrumenter/engine/conditions/paths.h"
#include "instrumenter/engine/conditions/proc_list_mark.h"
#include "instrumenter/engine/reading/project_bounds.h"
#include "instrumenter/engine/conditions/scanner.h"
#include "instrumenter/engine/reading/comment_reading.h"
#include "instrumenter/engine/reading/source_chars.h"
#include "instrumenter/engine/reading/source_io.h"
#include "instrumenter/engine/state/state.h"
#include "instrumenter/engine/conditions/file_names.h"
#include "instrumenter/engine/reading/inserted_text_removal.h"
#include "instrumenter/engine/reading/reader_hooks.h"
#include "instrumenter/engine/reading/source_commit.h"
#include "support/dir_list.h"
#include "support/text_stream.h"
#include "support/utf8_stream.h"

namespace kes {

std::string FixSeparators(std::string Name) {
    for (char& c : Name)
        if (c == '\\') c = '/';
    return Name;
}

std::vector<std::string> CaseVariants(const std::string& Rel) {
    std::vector<std::string> v{Rel};
    for (const std::string& other : {LowerAsciiText(Rel), UpperAsciiText(Rel)})
        if (std::find(v.begin(), v.end(), other) == v.end()) v.push_back(other);
    return v;
}

std::string FindNonCase(const std::string& Dir, const std::string& Rel) {
    for (const std::string& v : CaseVariants(Rel))
        if (PlainFileExists(Dir + v)) return Dir + v;
    return std::string();
}

bool IsCompilerInsert(const std::string& Name) { return !Name.empty() && Name[0] == '%'; }

namespace {

// A comment is open at the start of the next line, for the line reader or the cleaner's
// condition scan.
bool CommentOpen(const EngineState& e) {
    if (e.Scanner.Comment.Open != OpenComment::None) return true;
    const TIncFiler* f = e.IncFiler.get();
    return f != nullptr && f->CleanScanStarted && f->CleanScan.Comment.Open != OpenComment::None;
}

bool StartsAt(const std::string& t, std::size_t i, std::string_view what) {
    // The first character decides nearly always, without a comparison call.
    return i < t.size() && t[i] == what[0] && t.compare(i, what.size(), what) == 0;
}

}  // namespace

namespace {

// The include position that the directive scanner gives for S (in active code only), with
// comment flags of its own; -1 when the conditions are not known. A table bound met here must
// not give up the file (cleaning gives back every line, whatever the conditions): the scan runs
// as if the file were given up already, which makes the scanner's give-up do nothing, its
// record of the bound is taken back, and for the rest of the file every include counts as
// active.
std::int32_t ActiveIncludeAt(EngineState& e, const std::string& S) {
    if (!e.IncFiler) return -1;
    TIncFiler& f = *e.IncFiler;
    if (!f.CleanScanStarted) {
        f.CleanScan = e.Scanner;
        f.CleanScanStarted = true;
        f.CleanScanLost = false;
    }
    if (f.CleanScanLost || DirectiveLimitReached(e)) return -1;
    std::string copy = S;
    const ScannerState own = e.Scanner;
    const bool givenUp = e.Reader.GivenUp;
    e.Scanner = f.CleanScan;
    e.Reader.GivenUp = true;
    const std::int32_t r = ScanDirectives(e, copy);
    e.Reader.GivenUp = givenUp;
    f.CleanScan = e.Scanner;
    e.Scanner = own;
    if (!DirectiveLimitReached(e)) return r;
    f.CleanScanLost = true;
    e.Conditions.StackFull = false;
    e.Conditions.OverflowDepth = 0;
    e.Defines.ListFull = false;
    return -1;
}

std::int32_t FindDirective(EngineState& e, std::string& S);

}  // namespace

std::int32_t FindIncludeDirective(EngineState& e, std::string& S) {
    const std::int32_t active = ActiveIncludeAt(e, S);
    const std::int32_t r = FindDirective(e, S);
    if (e.IncFiler) e.IncFiler->IncludeActive = r == 0 || active < 0 || active == r;
    return r;
}

void ResetCleanScan(EngineState& e) {
    if (!e.IncFiler) return;
    e.IncFiler->IncludeActive = true;
    e.IncFiler->CleanScanStarted = false;
}

void StartCleanScan(EngineState& e) {
    ResetScannerState(e);
    ResetDefineList(e);
    ResetCleanScan(e);
}

std::int32_t CleanSource(EngineState& e) {
    e.Reader.Hooks = &IncludeOnlyHooks();
    e.IncludeLevel = 0;
    StartCleanScan(e);
    std::string line;
    while (!AtEndOfSource(e)) {
        if (GetSourceLine(e, line)) break;
        WriteSourceLine(e, line);
        // Without "{" or "(*" a line holds no include and changes no comment or condition.
        if (line.find('{') == std::string::npos && line.find("(*") == std::string::npos && !CommentOpen(e)) {
            if (e.IncFiler) e.IncFiler->IncludeActive = true;
            continue;
        }
        std::string up = UpperAscii(line);
        const std::int32_t p = FindIncludeDirective(e, up);
        if (p > 0) FollowInclude(e, line, p);
    }
    return 0;
}

namespace {

std::int32_t FindDirective(EngineState& e, std::string& S) {
    if (S.empty()) return 0;
    for (char& c : S)
        if (c == '\t') c = ' ';
    CommentState& st = e.Scanner.Comment;
    if (st.Open == OpenComment::None && S.find("(*") == std::string::npos && S.find('{') == std::string::npos &&
        S.find("//") == std::string::npos && S.find('\'') == std::string::npos)
        return 0;

    const std::size_t n = S.size();
    std::int32_t result = 0;
    std::size_t i = 0;
    auto blank = [&](std::size_t from, std::size_t to) {  // [from, to)
        for (std::size_t k = from; k < to && k < n; ++k) S[k] = ' ';
    };
    while (i < n) {
        if (st.Open != OpenComment::None) {
            const std::size_t to = PassComment(S, i, st);
            blank(i, to);
            i = to;
        } else if (S[i] == '\'') {
            // The quotes stay, the contents go; a string ends on its line.
            const std::size_t q = S.find('\'', i + 1);
            const std::size_t to = q == std::string::npos ? n : q;
            blank(i + 1, to);
            i = to + 1;
        } else if (StartsAt(S, i, "//")) {
            blank(i, n);
            break;
        } else if (StartsAt(S, i, "{$") || StartsAt(S, i, "(*$")) {
            const bool brace = S[i] == '{';
            int skip = 0;
            if (StartsAt(S, i, brace ? "{$I " : "(*$I ")) skip = brace ? 4 : 5;
            else if (StartsAt(S, i, brace ? "{$INCLUDE " : "(*$INCLUDE ")) skip = brace ? 10 : 11;
            if (skip > 0) result = static_cast<std::int32_t>(i) + 1 + skip;
            const std::size_t to = PassDirective(S, i, st);
            blank(i, to);
            i = to;
        } else if (StartsAt(S, i, "(*")) {
            OpenCommentOf(st, OpenComment::Paren);
            blank(i, i + 2);
            i += 2;
        } else if (S[i] == '{') {
            OpenCommentOf(st, OpenComment::Brace);
            S[i++] = ' ';
        } else {
            ++i;
        }
    }
    return result;
}

}  // namespace

void ExtractIncludeName(const std::string& Line, std::int32_t P, std::string& Name) {
    Name.clear();
    if (P < 1 || static_cast<std::size_t>(P) > Line.size()) return;
    std::string text = Line.substr(static_cast<std::size_t>(P) - 1);
    std::size_t q = text.find('}');
    if (q == std::string::npos) q = text.find("*)");
    if (q == std::string::npos) return;
    // As the compiler takes the name from the directive's text: quoted ('...' or "..."), a
    // doubled quote standing for one, or else up to the first blank.
    const std::string arg = TrimTrailingBlanks(TrimLeadingBlanks(text.substr(0, q)));
    std::string name;
    if (!arg.empty() && (arg[0] == '\'' || arg[0] == '"')) {
        const char quote = arg[0];
        std::size_t i = 1;
        for (; i < arg.size(); ++i) {
            if (arg[i] != quote) {
                name += arg[i];
            } else if (i + 1 < arg.size() && arg[i + 1] == quote) {
                name += quote;
                ++i;
            } else {
                break;
            }
        }
        if (i >= arg.size()) return;  // no closing quote: no name
    } else {
        name = arg.substr(0, std::min(arg.find(' '), arg.size()));
    }
    Name = CollapseSlashes(TrimTrailingBlanks(TrimLeadingBlanks(name)));
}

void FollowInclude(EngineState& e, const std::string& Line, std::int32_t P) {
    std::string name;
    ExtractIncludeName(Line, P, name);
    if (name.empty() || IsCompilerInsert(name) || !e.IncFiler) return;
    e.IncFiler->OpenInclude(e, name);
}

void CloseEndedInclude(EngineState& e) { e.IncFiler->CloseInclude(e); }

namespace {

// A pass that follows include files and does nothing else with the lines.
class IncludeHooks final : public ReaderHooks {
public:
    void BeforeLine(EngineState&) override {}
    void LineRead(EngineState&, const std::string&) override {}
    void IncludeEnded(EngineState& e) override { CloseEndedInclude(e); }
};

IncludeHooks includeHooks;

// Found is the file in work or one of the include files open above it.
bool ReachesItself(EngineState& e, const std::string& found, int level) {
    const std::string real = RealPathOf(e, found);
    if (real.empty()) return false;
    for (int k = 0; k <= level; ++k)
        if (RealPathOf(e, e.FileNames[k]) == real) return true;
    return false;
}

// Once per include and run, named with the unit that met it first: an include of defines
// only, shared by every unit, would fill the log with the same line.
void ReportOutside(EngineState& e, const std::string& name, const std::string& found) {
    const std::string unit = FileNamePart(e.FileNames[0]);
    const std::string real = RealPathOf(e, found);
    if (!e.Walker.OutsideReported.insert("\n" + (real.empty() ? found : real)).second) return;
    const std::string where = DirectoryPart(real.empty() ? found : real);
    const std::string shown = real.empty() || real == name ? name : name + " (" + real + ")";
    if (e.CleanMode) {
        // Only one that an older version instrumented is worth a word.
        if (HeadMarked(found)) {
            LogError(e, "Include file " + shown + " lies outside the project's directories: not cleaned");
            e.Walker.NotWhole.insert(found);
        }
        return;
    }
    LogError(e, "Include file " + shown + " lies outside the project's directories: left untouched, "
                "the routines in it are not measured in " + unit + "; to measure them include it from " +
                "a directory of the search path (add " + where + " to the search path)");
}

}  // namespace

ReaderHooks& IncludeOnlyHooks() { return includeHooks; }

namespace {

void GiveUpForUntouched(EngineState& e, const std::string& what, int level) {
    GiveUpFile(e, "*** " + FileNamePart(e.FileNames[0]) + ": " + what + " " + e.FileNames[level] +
                      ", which lies outside the project's directories and is never written: file left unchanged");
}

}  // namespace

void NoteInsertedText(EngineState& e, InsertedText what) {
    const int level = e.IncludeLevel;
    if (!e.IncFiler || e.CleanMode || FileGivenUp(e) || level <= 0 || level > 30) return;
    TIncFiler& f = *e.IncFiler;
    if (!f.Untouched[level]) return;
    if (what == InsertedText::Entry) {
        ++f.UntouchedEntries;
    } else if (what == InsertedText::Exit && f.UntouchedEntries > 0) {
        --f.UntouchedEntries;
    } else {
        GiveUpForUntouched(e,
                           what == InsertedText::Exit
                               ? "a routine ends in"
                               : "what its inserted lines need (the measurement units' names, a mode switch) would go into",
                           level);
    }
}

// The file is read for its conditions and structure from its own name; its writer is never
// saved and it gets no backup.
std::int32_t TIncFiler::OpenUntouched(EngineState& e, int level) {
    if (!Untouched[level - 1]) {
        UntouchedMark = MarkProcList(e);
        UntouchedNames = e.RoutineNameList;
    }
    e.Reader.OriginalNames[level] = ResolvedName;
    BackupNames[level].clear();
    e.Reader.BackupNames[level].clear();
    e.Reader.PendingLines[level].clear();
    auto reader = std::make_unique<TTextStream>(ResolvedName, kTextRead);
    if (reader->Status == kTextOpenFailed || reader->Status == kTextUTF16BE) {
        LogError(e, "Include file " + ResolvedName + " can not be read" +
                        (reader->ErrorText.empty() ? std::string() : ": " + reader->ErrorText));
        Untouched[level] = false;
        e.IncludeLevel = level - 1;
        return kErrOpenFailed;
    }
    e.SourceReaders[level] = std::move(reader);
    e.Reader.LevelOpen[level] = false;
    e.Reader.ReadOnlyLevel[level] = false;
    std::string bom, scratch;
    std::int32_t trim = 0;
    bool utf16 = false, hasBom = false;
    OpenSourcePair(e, ResolvedName, scratch, false, bom, trim, utf16, hasBom, 1);
    e.Reader.HeaderPending = false;
    return 0;
}

std::int32_t TIncFiler::OpenInclude(EngineState& e, const std::string& Name) {
    if (FileGivenUp(e) || Name.empty()) return -1;

    // The first candidate that is a regular file. Each directory is tried with the name as
    // written, in lower case and in upper case, as the compiler does; a hit beside the file in
    // work is logged by its name, the others by their full path.
    std::string found, foundName;
    auto resolved = [&](std::string path) {
        ResolvePathList(e, path);
        return path;
    };
    auto tryIn = [&](const std::string& dir, const std::string& rel, bool written, bool resolve) {
        for (const std::string& v : CaseVariants(rel)) {
            if (!found.empty()) return;
            const std::string path = resolve ? resolved(dir + v) : dir + v;
            if (!PlainFileExists(path)) continue;
            found = path;
            foundName = written ? v : std::string();
        }
    };
    const std::string name = FixSeparators(Name);
    // An absolute name: only its file name is tried in other letter cases.
    if (!name.empty() && name[0] == '/') tryIn(DirectoryPart(name), FileNamePart(name), false, false);
    // The directory of the include file that holds the directive comes first for the compiler.
    if (e.IncludeLevel > 0) tryIn(DirectoryPart(e.FileNames[e.IncludeLevel]), name, false, false);
    const std::string listDir = e.DirString ? e.DirString->Directory : std::string();
    tryIn(listDir, name, true, false);
    tryIn(listDir, name, false, true);
    tryIn(e.CurrentFileDir, name, true, false);
    tryIn(e.CurrentFileDir, name, false, true);
    for (const std::string& dir : e.SearchDirs) {
        tryIn(dir, name, false, false);
        tryIn(dir, name, false, true);
    }
    // Last, where the compiler runs (the project's directory), never where this program runs.
    tryIn(e.ProjectDir, name, false, false);
    tryIn(e.ProjectDir, name, false, true);

    const int level = e.IncludeLevel;
    const bool active = !e.CleanMode || IncludeActive;
    IncludeActive = true;
    if (found.empty()) {
        // Cleaning meets includes of inactive branches too: instrumenting never opened them.
        if (!active) return -1;
        std::string line = "*** Can not find: " + Name;
        if (!e.UnitNames[level].empty()) line += " (called by " + e.UnitNames[level] + ")";
        LogLine(e, line);
        ++e.ErrorCount;
        return -1;
    }
    if (level >= kMaxLevel) {
        GiveUpFile(e, "*** Include files nested deeper than " + std::to_string(kMaxLevel) +
                          " levels at " + Name + ": " + e.FileNames[0] + " put back unchanged");
        return kErrIncludeDepth;
    }

    // One file cannot hold two instrumented texts, so one that is open already is given up
    // (a guard that ends the second visit too); cleaning meets includes of inactive branches
    // as well, which instrumenting never followed.
    if (ReachesItself(e, found, level)) {
        if (!active) return -1;
        GiveUpFile(e, "*** Include file " + Name + " includes itself" +
                          (level > 0 ? " (through " + FileNamePart(e.FileNames[level]) + ")" : std::string()) +
                          ": " + FileNamePart(e.FileNames[0]) + " put back unchanged");
        e.RunFailed = true;
        return kErrIncludeRecursion;
    }
    const bool untouched = !InsideProject(e, found) || (level > 0 && Untouched[level]);
    if (untouched && !(level > 0 && Untouched[level])) ReportOutside(e, Name, found);

    ResolvedName = found;
    e.IncludeLevel = level + 1;
    const int mine = e.IncludeLevel;
    e.FileNames[mine] = ResolvedName;
    e.UnitNames[mine] = Name;
    std::string line = "   ---";
    for (int k = 0; k < mine; ++k) line += " ---";
    line += " " + (foundName.empty() ? ResolvedName : foundName);
    if (ListedInPass < ListedIncludes.size() && ListedIncludes[ListedInPass] == line) {
        ++ListedInPass;
    } else {
        LogLine(e, line);
        ListedIncludes.resize(ListedInPass);
        ListedIncludes.push_back(line);
        ++ListedInPass;
    }
    e.LineCounter[mine] = 0;

    std::string bom;
    std::int32_t trim = 0;
    bool utf16 = false, hasBom = false;
    Untouched[mine] = untouched;
    if (untouched) return OpenUntouched(e, mine);
    std::int32_t r = OpenSourcePair(e, ResolvedName, BackupNames[mine], true, bom, trim, utf16, hasBom, 0);
    if (r < 0) {
        e.IncludeLevel = level;
        return r;
    }
    r = OpenSourcePair(e, ResolvedName, WriterScratchName, false, bom, trim, utf16, hasBom, 1);
    if (r < 0) {
        CloseSourceLevel(e, mine, false);
        e.IncludeLevel = level;
        return r;
    }
    // A read-only include gets no header: it is to come out as it was.
    e.Reader.HeaderPending = !e.Reader.ReadOnlyLevel[mine];
    return 0;
}

void TIncFiler::CloseInclude(EngineState& e) {
    const int level = e.IncludeLevel;
    if (level <= 0) return;
    if (Untouched[level]) {
        // Nothing inserted there reaches the disk: its routines are not listed either.
        if (!Untouched[level - 1] && UntouchedEntries > 0 && !e.CleanMode && !FileGivenUp(e))
            GiveUpForUntouched(e, "a routine that ends here begins in", level);
        CloseSourceLevel(e, level, false);
        Untouched[level] = false;
        e.IncludeLevel = level - 1;
        if (!Untouched[level - 1]) {
            UntouchedEntries = 0;
            std::vector<std::string> names = std::move(UntouchedNames);
            RollBackProcList(e, UntouchedMark);
            e.RoutineNameList = std::move(names);
        }
        return;
    }
    const std::string name = e.FileNames[level];
    const std::int32_t r = CloseSourceLevel(e, level, !e.Reader.DryPass);
    e.IncludeLevel = level - 1;
    if (r == kErrReadOnlyChanged)
        GiveUpFile(e, "*** Include file " + name + " is read-only: " + FileNamePart(e.FileNames[0]) +
                          " put back unchanged");
    else if (r < 0)
        GiveUpFile(e, "", true);
}

}  // namespace kes
