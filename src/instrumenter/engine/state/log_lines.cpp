/*
 * Writes lines to the run log when one is open and keeps the last "*** " line without its prefix;
 * LogError adds that prefix and counts the error.
 */
#include "instrumenter/engine/state/log_lines.h"

#include "instrumenter/engine/state/run_log.h"
#include "instrumenter/engine/state/state.h"

namespace kes {

void LogLine(EngineState& e, const std::string& Line) {
    if (Line.compare(0, 4, "*** ") == 0) e.Walker.LastErrorLine = Line.substr(4);
    if (e.LogFiler) e.LogFiler->WriteLogLine(Line);
}

void LogError(EngineState& e, const std::string& Text) {
    LogLine(e, "*** " + Text);
    ++e.ErrorCount;
}

}  // namespace kes
