#pragma once
// A level's end, and the file's with its include files: kept (the new text saved, the include
// files only after the file that includes them) or put back, byte for byte. Keeps the safety
// rules and the give-up path of source_io.h.
#include <cstdint>

namespace kes {

struct EngineState;
struct ReaderState;

// Clears the give-up state and the list of closed include files; ProcessFile calls it before
// each file.
void ResetGiveUp(EngineState& e);

// Ends one level: with KeepNew the backup is deleted and the new version saved safely (a failed
// save leaves the old text under the name, logs "*** " and counts it: result kErrSaveFailed);
// without KeepNew the new text is thrown away and the backup removed (the name never lost the
// old text). A read-only include level is never written: kErrReadOnlyChanged when its new text
// would differ from the old in more than line ends. Frees both streams.
std::int32_t CloseSourceLevel(EngineState& e, int Level, bool KeepNew);
// Puts back every open level from the highest down to 0, then every include file closed during
// the file's pass (the give-up restore).
void RestoreOpenLevels(EngineState& e);
// Rewrites the include files closed during the file's pass with their bytes from before it.
void PutBackClosedIncludes(EngineState& e);
// The include files of the file just saved (level 0) are saved now; 0, or kErrSaveFailed after
// a "*** " line for each that could not be written (it keeps its old text).
std::int32_t CommitPendingIncludes(EngineState& e);
// The file is put back: its include files were never written; their backups go.
void DropPendingIncludes(ReaderState& reader);

}  // namespace kes
