#pragma once
// The lines every module of the engine writes to the run log of the run in work.
#include <string>

namespace kes {

struct EngineState;

// Writes one run-log line (and counts nothing); safe when no log is open.
void LogLine(EngineState& e, const std::string& Line);
// Writes a "*** " line (Text without the prefix) and counts it.
void LogError(EngineState& e, const std::string& Text);

}  // namespace kes
