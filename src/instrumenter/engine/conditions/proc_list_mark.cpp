#include "instrumenter/engine/conditions/proc_list_mark.h"

#include <iterator>

#include "instrumenter/engine/state/include_state.h"
#include "instrumenter/engine/state/state.h"
#include "support/utf8_stream.h"

namespace kes {

bool NumberLimitReached(const EngineState& e) { return e.NextProcNumber > kMaxProcNumber; }

ProcListMark MarkProcList(const EngineState& e) {
    ProcListMark m;
    m.ListBytes = e.ProcListStream ? e.ProcListStream->Size() : 0;
    m.NextProcNumber = e.NextProcNumber;
    m.MeasuredCount = e.MeasuredCount;
    return m;
}

void RollBackProcList(EngineState& e, const ProcListMark& mark) {
    if (e.ProcListStream) e.ProcListStream->Truncate(mark.ListBytes);
    e.MeasuredCount = mark.MeasuredCount;
    // A file that ran out of entry-line numbers keeps the run above its limit, so the walker
    // still stops after it; no number is handed out after that.
    e.NextProcNumber = NumberLimitReached(e) ? kMaxProcNumber + 1 : mark.NextProcNumber;
    // Numbers taken back are no longer an include's.
    if (e.IncFiler) {
        auto& shared = e.IncFiler->SharedNumbers;
        for (auto it = shared.begin(); it != shared.end();)
            it = it->second >= mark.NextProcNumber ? shared.erase(it) : std::next(it);
    }
    e.RoutineNameList.clear();  // names of routines that are no longer listed
}

}  // namespace kes
