#pragma once
// How far the procedure list and its numbers have come, and the way back there: an include
// file found untouched, or a source put back, takes back what its routines listed.
#include <cstdint>

#include "instrumenter/engine/state/proc_list_state.h"

namespace kes {

struct EngineState;

// The highest number an entry line can carry: it goes into the low 16 bits beside the stamp.
constexpr std::int32_t kMaxProcNumber = 65535;

// The next number no longer fits an entry line. A routine, block or part that would have
// taken it gave up its file (put back unchanged); since the number is then far above the run's
// limit, the walker's check after the file stops the run with the limit lines.
bool NumberLimitReached(const EngineState& e);

ProcListMark MarkProcList(const EngineState& e);
void RollBackProcList(EngineState& e, const ProcListMark& mark);

}  // namespace kes
