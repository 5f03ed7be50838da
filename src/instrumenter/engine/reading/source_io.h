#pragma once
// The line reader and writer: each file in work gets its backup (name + "_SAV", a second name
// of the old text), is read from there line by line and written anew under its own name, per
// include level 0..30; what is written for a line ends as the line read ended. What an earlier
// instrumentation inserted is taken out on top of this (inserted_text_removal.h); a level's end,
// kept or put back with its include files, is source_commit.h.
//
// Safety rules every module keeps:
// - The name always holds a whole text: the old one until a fresh temporary file with the new
//   one (SaveFileSafely) is renamed over it. The backup goes just before that rename; a failed
//   save leaves the name as it was.
// - An existing name + "_SAV" is never replaced: the source is left untouched (kErrBackupExists),
//   unless the backup is only a second name of the same text (left by a killed run).
// - A read-only file is never rewritten: at level 0 it is not processed (kErrReadOnly); an
//   include file is followed from its own name, and when it would have to change the including
//   file is given up (kErrReadOnlyChanged from CloseSourceLevel).
// - Give-up path: whoever meets a condition under which the file in work must not be written
//   (a table bound, a failed read or write, an unexpected state) calls GiveUpFile(e, line) with
//   its "*** " line and returns normally. From then on AtEndOfSource is true, ReadRawLine and
//   GetSourceLine deliver empty lines, the writers write nothing and OpenInclude opens nothing,
//   so every driver loop ends by itself. ProcessFile sees FileGivenUp and puts the file, every
//   include file still open and every include file already closed during this file's pass back
//   byte for byte (RestoreOpenLevels); the walk goes on with the next file (kFilePutBack), or
//   stops when GiveUpFile was asked to stop the run. A file put back for any other reason (the
//   unit driver's 1005, a failed save) takes its include files back the same way.
#include <cstdint>
#include <string>

namespace kes {

struct EngineState;
class TTextStream;

// Results of a file (ProcessFile, OpenSourcePair, OpenInclude).
constexpr std::int32_t kFileDone = 0;
constexpr std::int32_t kFilePutBack = 1005;        // unchanged file put back, walk goes on
constexpr std::int32_t kErrBigEndian = -1006;      // UTF-16 big endian refused, file unchanged
constexpr std::int32_t kErrRename = -183;          // the rename to the backup failed
constexpr std::int32_t kErrBackupExists = -184;    // name + "_SAV" exists: source left untouched
constexpr std::int32_t kErrSaveFailed = -1007;     // new version could not be saved; backup put back
constexpr std::int32_t kErrGivenUpStop = -1008;    // given up, restored, and the run must stop
constexpr std::int32_t kErrOpenFailed = -1009;     // the backup could not be read; file put back
constexpr std::int32_t kErrReadOnly = -1010;       // level 0 is read-only: logged, not processed
constexpr std::int32_t kErrReadOnlyChanged = -1011;  // a read-only include would have to change

// Opens the reader (Which 0) or the writer (Which 1) of the current IncludeLevel.
// Reader: checks that FileName + "_SAV" does not exist, makes it a second name of FileName
// (never replacing a file), loads it; BackupName receives the backup's name (empty for a
// read-only include) and the four encoding variables the reader's. Writer: an empty stream for
// FileName with the encoding of the four variables and the line ends of the level's reader.
// Result 0, or a negative code above. Failures log their "*** " lines and count them.
std::int32_t OpenSourcePair(EngineState& e, const std::string& FileName, std::string& BackupName,
                            bool DoRename, std::string& BOMBytes, std::int32_t& TrimBytes,
                            bool& IsUTF16, bool& HasBOM, std::uint8_t Which);

// The next line of the current level (the held line first); LineCounter of the level + 1.
void ReadRawLine(EngineState& e, std::string& Line);
// Holds the next line of the current level without counting it (nothing at the level's end).
void PeekSourceLine(EngineState& e);
// True when no line is left (or the file is given up); closes ended include levels on the way
// (Reader.Hooks, IncludeEnded).
bool AtEndOfSource(EngineState& e);
// WriteLn / Write on the current level's writer (nothing once the file is given up). A line
// ends as the source line last read ended; an inserted line of its own (WriteMarkupLine) ends
// in the file's main style.
void WriteSourceLine(EngineState& e, const std::string& Line);
void WriteMarkupLine(EngineState& e, const std::string& Line);
void WriteSourceText(EngineState& e, const std::string& Text);

// The give-up path (see the top of this file). Logs Line (when not empty) and counts it, once
// per file: a second call while given up adds nothing. StopRun: the walk ends after the restore.
void GiveUpFile(EngineState& e, const std::string& Line, bool StopRun = false);
bool FileGivenUp(const EngineState& e);
// Starts level 0 over: the reader rewound, the writer's text discarded (same encoding), the
// held line and the line counter cleared. For a driver that reads a file twice.
void RestartLevelZero(EngineState& e);

// For the parts built on the reader (the remover of inserted texts, the level's end).
// The file name of a path, for the log lines.
std::string NamePart(const std::string& path);
// The reader of the current level (null when none is open).
TTextStream* LevelReader(EngineState& e);
// The reader has no byte left (an empty file is at its end at once).
bool ReaderDone(const TTextStream* r);
// The level's next line without counting: read-ahead lines first, then the reader. False at
// the level's end (Line empty).
bool NextLevelLine(EngineState& e, std::string& line);
// The file in work (level 0) is a package's source, which gets no header.
bool IsPackageSource(const EngineState& e);
// The backup's name of a level (empty for a read-only include).
std::string& BackupOf(EngineState& e, int level);
// Puts the level's file back from its backup; false after a "*** " line.
bool PutBackupBack(EngineState& e, int level);

}  // namespace kes
