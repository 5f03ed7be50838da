#pragma once
// The project walker: one instrumenting or cleaning run over the project directory and the
// search path, file by file, with the measurement files, the procedure list's first line, the
// cleaning deletions, the measurement options and the summary in the run log.
#include <cstdint>
#include <string>

namespace kes {

struct EngineState;

// Mode 0 instruments, 1 cleans. True when the walk began (the procedure list step was passed).
// Before its log closes it saves the procedure list and stamps profile.ini (also when the walk
// was stopped). e.RunFailed tells the caller that the run was stopped or failed (the log, the
// list, profile.ini or a measurement file not written, an include that includes itself); a
// failed run always shows a box, a general one when no other was shown.
bool RunWorker(EngineState& e, int mode);

// Rewrites one file through its backup. 0 done; 1005 (kFilePutBack) the unchanged file is back;
// -1006 UTF-16 big endian refused; -183 the backup rename failed; -184 a backup of that name
// exists already (source untouched); other negative codes of source_io.h. Whatever the result,
// the file and every include file reached while it ran are either completely processed or byte
// for byte as before (a file put back takes its include files back too).
std::int32_t ProcessFile(EngineState& e, const std::string& FileName, std::uint8_t Mode, bool First);

// Fills InList from UsesText (the program file's uses clause): the files named with IN paths.
void DprUsesFiles(EngineState& e);
// ProjectName, ProjectDir, extensions and masks from ProjectPath; an empty ExePathSetting
// becomes ProjectDir. Called before InitEngine.
void SetUpProjectNames(EngineState& e);
// OutputDir is not empty and OutputDir + "/profile.ini" exists.
bool ProfileIniExists(EngineState& e);
// Deletes Path when it exists: "Deleted " + Path only when it really went; a failed delete
// logs "*** " and counts.
void DeleteWithLog(EngineState& e, const std::string& Path);

// Free-space probe in Dir (ending with "/"): a fresh file "R$R$R$" + counter (never an existing
// name), Length bytes really reserved, then removed. Result: the length reserved, 0 on failure.
std::int64_t ProbeFreeSpace(EngineState& e, const std::string& Dir, std::int64_t Length);

}  // namespace kes
