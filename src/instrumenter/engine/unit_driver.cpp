/*
 * Drives one unit: ResetFileState clears the level-0 counters and routine tracking, then
 * ProcessUnit passes each source line through unchanged and reports kUnitDone.
 */
#include "instrumenter/engine/unit_driver.h"

#include "instrumenter/engine/state.h"

#if __has_include("instrumenter/engine/source_io.h")
#include "instrumenter/engine/source_io.h"
#define KES_HAVE_SOURCE_IO 1
#endif

namespace kes {

void ResetFileState(EngineState& e) {
    e.NestLevel = 0;
    e.LineCounter[0] = 0;
    e.RoutineNames[0].clear();
    e.ClassParts[0].clear();
    // The file's procedure numbering continues from the run-wide NextProcNumber.
    e.ProcNumbers[0] = e.NextProcNumber;
    e.RoutineNameList.clear();
    e.Routine = RoutineState{};
}

// First version: every line passes through unchanged.
std::int32_t ProcessUnit(EngineState& e, std::uint8_t, const std::string&, std::uint8_t, bool) {
    ResetFileState(e);
#ifdef KES_HAVE_SOURCE_IO
    std::string line;
    while (!AtEndOfSource(e)) {
        if (GetSourceLine(e, line)) break;
        WriteSourceLine(e, line);
    }
#endif
    return kUnitDone;
}

}  // namespace kes
