#pragma once
// State of the project walker; part of the engine state, reset where the run or the file starts.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kes {

struct WalkerState {
    // Masks of the directory list, set by SetUpProjectNames (before the list object exists).
    std::string MainMask = "*.lpr";
    std::string PackageMask = "*.lpk";
    // Probe files created in the run (the counter of "R$R$R$" names).
    std::int32_t ProbeCounter = 0;
    // The walk was stopped (a run-ending failure); no deletions, options or summary follow.
    bool Stopped = false;
    // Wait after each free-space probe, in milliseconds (tests set 0).
    std::int32_t ProbeWaitMs = 100;
    // What was put right before the run log was open (the project file's backup put back);
    // logged first when the run starts.
    std::vector<std::string> RecoveryLines;
    // Read-only files already reported in this run (a file may be met twice).
    std::vector<std::string> ReadOnlyReported;
    // The text each include file was given in this run (its hash) and by which unit: a later
    // unit that gives it another text (other defines in force) is reported.
    struct IncludeText {
        std::size_t Hash = 0;
        std::string Unit;
    };
    std::map<std::string, IncludeText> IncludeTexts;
    // The real paths of the directories this run may write in, and what they were made from.
    struct RealDirs {
        std::string Key;
        std::vector<std::string> Dirs;
        // Every real path resolved in this run: the run makes no links or directories, so a
        // path resolves the same way until it ends.
        std::map<std::string, std::string> Known;
        // Paths found to be no symbolic link (a file's real path is then its directory's and
        // its own name), and whether each file may be rewritten.
        std::set<std::string> NoLinks;
        std::map<std::string, bool> Writable;
    };
    RealDirs Bounds;
    // Files left untouched as lying outside those directories, reported once per unit.
    std::set<std::string> OutsideReported;
    // Files the walk gave to ProcessFile (cleaning looks for marked files it did not reach).
    std::set<std::string> Visited;
    // Files a cleaning run could not give back whole: they still hold inserted text (each has
    // its "*** " line). The run fails when there is one.
    std::set<std::string> NotWhole;
    // A box was shown in this run; the last "*** " line logged.
    bool BoxShown = false;
    std::string LastErrorLine;
};

}  // namespace kes
