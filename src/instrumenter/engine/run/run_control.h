#pragma once
// The engine's entry: checks the three parameters, reads the project settings, runs one
// instrumenting or cleaning walk. Fatal set-up errors are a result (ExitCode 10, 2 or 3) that
// the caller acts on; nothing here ends the process.
#include <cstdint>
#include <string>

#include "instrumenter/engine/conditions/paths.h"  // ResolveOutputDir, for the engine's callers
#include "instrumenter/engine/state/state.h"

namespace kes {

constexpr int kExitBadParameter = 10;  // word size, mode, project without extension
constexpr int kExitMissingFile = 2;    // settings file or project file
constexpr int kExitMissingDir = 3;     // output directory
// engine-run's code for a run that went ahead but failed (EngineState::RunFailed); the main
// window reports such a run instead of ending.
constexpr int kExitRunFailed = 1;

// Reads e.P1, e.P2, e.P3; returns e.ExitCode (0 when the run could go ahead).
int StartEngine(EngineState& e);
void InstrumentProject(EngineState& e);
void CleanProject(EngineState& e);
// Per-run tables, objects, time stamp and slot 2 (the output directory's profile.ini).
void InitEngine(EngineState& e);

// "$(" name ")" references, or, when the text holds no "$(", the "$" name "/" form. An
// undefined (or empty) variable is shown in a message box and becomes "!(" name ")".
// Replacements are bounded, so a variable that refers to itself cannot loop for ever.
std::string ExpandEnvironment(const std::string& text);
std::string ExpandDollarVariables(const std::string& text);
inline std::string ExpandEnvironment(EngineState&, const std::string& text) {
    return ExpandEnvironment(text);
}
inline std::string ExpandDollarVariables(EngineState&, const std::string& text) {
    return ExpandDollarVariables(text);
}
constexpr int kMaxExpansions = 1000;
constexpr std::size_t kMaxExpandedLength = 1 << 20;

// Dir + "/." exists (so an empty Dir names "/").
bool DirectoryPresent(const std::string& dir);
// Local time of day: ms since midnight / 4000 * 2, an even number 0..43198.
std::uint16_t MakeProfDate();
std::uint16_t MakeProfDate(std::int64_t msSinceMidnight);
// "$" + the stamp's four upper-case hex digits + "0000".
std::string ProfDateHex(std::uint16_t stamp);
void DeleteIfExists(const std::string& path);
void EnsureProjectDirSlash(EngineState& e);

}  // namespace kes
