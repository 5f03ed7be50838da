#pragma once
// Include files: the directive in a line, its file name, and the stack of include levels
// 1..30 above the file in work (level 0). Each level is renamed to its own backup, read and
// written through the line machinery of source_io.h and closed when its reader ends.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "instrumenter/engine/proc_list.h"
#include "instrumenter/engine/scanner_state.h"

namespace kes {

struct EngineState;

// Position in S (the upper-cased line) of the file name of the line's last include directive,
// 0 if none. S comes back with comments, string contents and include directives blanked.
// Follows the open-comment flags of the directive scanner's state across lines.
// Cleaning follows every include, active or not; so that one missing in an inactive branch is
// no error, the conditions are followed alongside (IncFiler->IncludeActive, for OpenInclude).
std::int32_t FindIncludeDirective(EngineState& e, std::string& S);

// Cleaning a file begins: conditions and defines as for instrumenting it, and the condition
// scan that goes with FindIncludeDirective started afresh.
void StartCleanScan(EngineState& e);
// The condition scan of FindIncludeDirective starts afresh with the next line (per-file reset).
void ResetCleanScan(EngineState& e);

// The file name of the directive whose name starts at P in Line (the line as read); empty when
// the directive is not closed on the line.
void ExtractIncludeName(const std::string& Line, std::int32_t P, std::string& Name);

// Opens the include file named by the directive at P in Line, when it names one.
void FollowInclude(EngineState& e, const std::string& Line, std::int32_t P);

class TIncFiler {
    std::int32_t OpenUntouched(EngineState& e, int level);

public:
    TIncFiler() = default;
    ~TIncFiler() = default;

    // Finds the file, pushes a level and opens its reader/writer pair. 0 opened, -1 not found
    // (logged, counted), a negative code of OpenSourcePair, or kErrIncludeDepth when a 31st
    // level would open: then the whole file in work is given up (every open level restored).
    // Nothing is opened while the file is given up (result -1).
    std::int32_t OpenInclude(EngineState& e, const std::string& Name);
    // Closes the current level: saves its new version safely and deletes its backup (a failed
    // save restores it and gives up the file in work), then pops the level.
    void CloseInclude(EngineState& e);

    std::string ResolvedName;
    // The level is read but never written (a file outside the project's directories, or one
    // reached through such a file); the procedure list as it was when the first opened.
    std::array<bool, 31> Untouched{};
    ProcListMark UntouchedMark;
    std::vector<std::string> UntouchedNames;
    // Routines begun in untouched levels and not ended yet.
    std::int32_t UntouchedEntries = 0;
    // Cleaning: the include that FindIncludeDirective found last stands in active code (or its
    // state is unknown). OpenInclude takes it and sets it back to true.
    bool IncludeActive = true;
    // Cleaning: the comment flags of the condition scan beside FindIncludeDirective's own,
    // taken from the scanner's state at the first line of each file.
    ScannerState CleanScan;
    bool CleanScanStarted = false;
    // The condition scan met a table bound: the conditions are unknown to the file's end.
    bool CleanScanLost = false;
    // Backup of the include file open at each level (index 0 unused: level 0 is the file itself).
    std::array<std::string, 31> BackupNames;
    std::string WriterScratchName;
    // The procedure numbers given to the routines of include files in this run, by file, line
    // and names: an include shared by several units carries one number per routine.
    std::map<std::string, std::int32_t> SharedNumbers;
    // The log lines of the includes the file in work has opened, in order: a pass that reads
    // the file again from its start (ListedInPass back to 0) lists them once, not once more.
    std::vector<std::string> ListedIncludes;
    std::size_t ListedInPass = 0;
};

// Inserted text about to be written. In an untouched level it is lost with the file: harmless
// for a whole routine there (taken off the list when the file closes), but a routine's other
// end, or what the unit's inserted lines need (the units' names, a mode switch), would keep the unit from compiling
// with PROFILE: the unit is given up.
enum class InsertedText : std::uint8_t { Entry, Exit, ForUnit };
void NoteInsertedText(EngineState& e, InsertedText what);

constexpr std::int32_t kErrIncludeDepth = -1010;
// The include is the file in work or an include open above it.
constexpr std::int32_t kErrIncludeRecursion = -1012;

// True when Path names a regular file (a directory of that name is no include file).
bool IsRegularFile(const std::string& Path);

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
