#pragma once
// State of the line reader: pushback and pending lines, PROFILE-NO region; part of the engine state, reset where the run or the file starts.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "instrumenter/engine/state/line_scan_state.h"

namespace kes {

class ReaderHooks;
class TTextStream;

// Include levels 0..30 (the same bound as kLevelCount of the engine state).
inline constexpr int kReaderLevelCount = 31;

struct ReaderState {
    // One line read ahead and not yet delivered.
    std::string PushbackLine;
    bool HeldLine = false;
    // The header lines are still to be written for the file of the current level.
    bool HeaderPending = false;
    // The file's mode directive lacks exceptions: the switch goes before the next line.
    bool ModeSwitchDue = false;
    // This pass met the file's first code line and decided on the switch for a file that
    // names no mode.
    bool HeaderSwitchDecided = false;
    // What the parts above do with the lines the reader delivers, handed in by the driver of
    // the file (see reader_hooks.h); not owned. Unset, the lines go as they are.
    ReaderHooks* Hooks = nullptr;
    // Set by //PROFILE-ACTIVATE; read and cleared by the procedure-list writer.
    bool ActivateFlag = false;
    // The file ended inside a //PROFILE-NO region (or with its //PROFILE-YES line).
    bool EndedInNoRegion = false;

    // Per include level: the file in work and its backup (name + "_SAV").
    std::array<std::string, kReaderLevelCount> OriginalNames;
    std::array<std::string, kReaderLevelCount> BackupNames;
    // Lines read ahead by the drop of an inserted block that found no end: delivered again,
    // in order, before the level's reader goes on.
    std::array<std::deque<std::string>, kReaderLevelCount> PendingLines;
    // A level's file carries the header of an instrumented file (a package, which gets none,
    // counts as marked): only there is inserted text taken out.
    std::array<bool, kReaderLevelCount> Marked{};
    // The comments open at the start of the level's line read last, and at its end.
    std::array<CommentState, kReaderLevelCount> CommentBefore{}, CommentAfter{};
    // What Clean left in the level's file: the first line (of the new text) and the count, of
    // inserted texts that stay, and of split lines that could not be joined.
    struct Leftovers {
        std::int32_t TextLine = 0, Texts = 0, SplitLine = 0, Splits = 0;
    };
    std::array<Leftovers, kReaderLevelCount> LeftInFile{};
    // A level holds a file in work (reader open on its backup).
    std::array<bool, kReaderLevelCount> LevelOpen{};
    // A level holds a read-only include file: read from its own name, with no backup, and
    // never written; the including file is given up when it would have to change.
    std::array<bool, kReaderLevelCount> ReadOnlyLevel{};

    // Include files closed (saved) during the current file's pass, with their bytes from
    // before it: a file put back takes them back too. One entry per path, the first one.
    struct ClosedInclude {
        std::string Path;
        std::string Bytes;
    };
    std::vector<ClosedInclude> ClosedIncludes;

    // New texts of include files whose pass is over, saved only after the file that includes
    // them: a kill in between leaves that file old, and Clean, which reaches an include only
    // through its file, still finds every include that holds inserted text.
    struct PendingInclude {
        std::string Path;
        std::string Backup;
        std::string OldBytes;
        std::shared_ptr<TTextStream> Writer;
    };
    std::vector<PendingInclude> PendingIncludes;

    // The file in work is given up (see GiveUpFile): nothing more is read or written, and
    // ProcessFile puts back every open level.
    bool GivenUp = false;
    // A pass that only looks (and is started over): the include files it reads are not written,
    // so that no kill can leave one in a state that no whole run would write.
    bool DryPass = false;
    // The give-up also ends the walk (the disk is full, a backup could not be put back, ...).
    bool GiveUpStopsRun = false;
    std::string GiveUpLine;
    // The user's own text read so far in this file, for PROFILE code that would clash with
    // what instrumentation inserts.
    UserProfileScan UserScan;
    // LettersIn of the line GetSourceLine delivered last, for the scans of that line.
    std::uint32_t LineLetters = 0;
    // Why the last level save failed (for the log line), empty after a good save.
    std::string LastSaveError;
};

}  // namespace kes
