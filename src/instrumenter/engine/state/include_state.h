#pragma once
// The stack of include levels 1..30 above the file in work; part of the engine state, which
// owns it. Its operations are defined by the include files (include_files.cpp); the line
// machinery below them only reads and resets the stack's records.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "instrumenter/engine/state/proc_list_state.h"
#include "instrumenter/engine/state/scanner_state.h"

namespace kes {

struct EngineState;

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

}  // namespace kes
