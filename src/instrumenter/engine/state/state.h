#pragma once
// The engine's module state in one place: one object for the whole program, reset in layers
// (StartEngine: parameters and options; InitEngine: tables and objects; the walk: counters;
// each file: the per-file parts). Every engine module takes it as its first argument.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "instrumenter/engine/state/condition_state.h"
#include "instrumenter/engine/state/defines_state.h"
#include "instrumenter/engine/state/reader_state.h"
#include "instrumenter/engine/state/routine_state.h"
#include "instrumenter/engine/state/scanner_state.h"
#include "instrumenter/engine/state/structure_state.h"
#include "instrumenter/engine/state/walker_state.h"

namespace kes {

class TTextStream;
class TUTF8Stream;
class TDirString;
class TIncFiler;
class TLogFiler;
class LogSink;

// Levels 0..30 of routine nesting and of include files.
constexpr int kMaxLevel = 30;
constexpr int kLevelCount = kMaxLevel + 1;

struct EngineState {
    EngineState();
    ~EngineState();
    EngineState(const EngineState&) = delete;
    EngineState& operator=(const EngineState&) = delete;

    // Run parameters and settings.
    std::string P1;  // "INSTRU" or "CLEAN"
    std::string P2;  // "64" or "32"
    std::string P3;  // project settings file, expanded by StartEngine
    std::string MeasureUnitName;
    std::string UsesUnitList;
    std::string RedirectUnitName;
    bool Is64Bit = true;
    std::string ExePathSetting;
    std::string ProjectPath;
    std::string SearchPathSetting;
    std::string DefinitionsSetting;
    bool OptInitParts = true, OptLocalProcs = true, OptInherited = true, OptAutoStart = true,
         OptThreads = true, OptMainThreadOnly = false, OptMiniMax = true, OptCallGraph = true,
         OptOnline = false, OptMultiDpr = false;
    std::string OutputDir;
    std::string ProjectDir;  // always ends with "/"
    std::string ProjectName;
    std::string MainExt = ".lpr", PackageExt = ".lpk";
    std::string ResultsBase;
    std::uint16_t ProfDate = 0;
    std::string ProfDateHexText;
    std::string ProfDateText;

    // Counters and flags of a run.
    std::int32_t NextProcNumber = 0;
    std::int32_t MeasuredCount = 0;
    std::int32_t ErrorCount = 0;
    bool ThreadSeen = false;
    std::string UsesText;
    bool CleanMode = false;
    std::string IndentBlanks;  // 255 blanks

    // Per routine nesting level.
    int NestLevel = 0;
    std::array<std::string, kLevelCount> RoutineNames;
    std::array<std::string, kLevelCount> ClassParts;
    std::array<std::int32_t, kLevelCount> ProcNumbers{};
    std::array<std::int32_t, kLevelCount> StartLines{};

    // Per include level (0 = the file given to ProcessFile).
    int IncludeLevel = 0;
    std::array<std::string, kLevelCount> FileNames;
    std::array<std::unique_ptr<TTextStream>, kLevelCount> SourceReaders;
    std::array<std::unique_ptr<TTextStream>, kLevelCount> SourceWriters;
    std::array<std::int32_t, kLevelCount> LineCounter{};
    std::array<std::string, kLevelCount> UnitNames;
    std::string CurrentFileDir;

    // Objects of a run.
    std::unique_ptr<TLogFiler> LogFiler;
    std::unique_ptr<TIncFiler> IncFiler;
    std::unique_ptr<TDirString> DirString;
    std::vector<std::string> RoutineNameList;
    std::vector<std::string> InList;
    std::vector<std::string> SearchDirs;
    std::unique_ptr<TUTF8Stream> ProcListStream;

    // State owned by the other modules.
    DefineState Defines;
    ConditionState Conditions;
    ScannerState Scanner;
    ReaderState Reader;
    StructureState Structure;
    RoutineState Routine;
    WalkerState Walker;

    // Where log lines go besides the file (the log window); may be null.
    LogSink* Sink = nullptr;
    // Directory of the program (with its final "/"): where the measurement files are copied from.
    std::string ProgramDir;
    // An exit code set by a fatal set-up error (10, 2, 3); 0 while the run may go on.
    int ExitCode = 0;
    // The run went ahead but failed: it was stopped, or its log, procedure list or
    // profile.ini could not be written. Callers report a failure, never "finished".
    bool RunFailed = false;
};

}  // namespace kes
