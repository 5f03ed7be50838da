#pragma once
// The backups of the sources on disk. A source in work keeps its name with its old text until
// one rename puts the complete new text there; its backup (name + "_SAV") is a second name of
// the old text, never the only copy. What a killed run leaves -- a backup whose source name is
// missing (left by older versions), a backup beside the untouched source, a temporary file of
// a save -- is put right when the next run starts.
#include <string>
#include <vector>

#include "instrumenter/engine/reading/save_checks.h"

namespace kes {

struct EngineState;

// Name is missing (or a dangling link) and Name + "_SAV" (of the link's target) is a regular
// file: the backup is renamed back, where that lies below one of Bounds (real paths of the
// directories the run may write). Line receives the log line (empty when nothing was done).
void PutBackOrphanBackup(const std::string& name, const std::vector<std::string>& bounds, std::string& line);

// Run start, in each directory (ending with "/"): every backup whose source name is missing
// is put back ("*** " line, counted), a redundant backup beside its source and a temporary
// file of an interrupted save beside its complete file are deleted ("Deleted " line); sources
// only (SourceKind), and only inside these directories. Lines noted before the log was open
// (Walker.RecoveryLines) come first.
void RecoverBackups(EngineState& e, const std::vector<std::string>& dirs);
// Run start, in the output directory: the temporary files of interrupted saves of the run's own
// files (Names: the procedure list, profile.ini, the measurement files) are deleted, whether or
// not the file itself is there ("Deleted " line).
void RemoveOwnLeftovers(EngineState& e, std::string dir, const std::vector<std::string>& names);

}  // namespace kes
