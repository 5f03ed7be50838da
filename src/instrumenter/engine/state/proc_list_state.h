#pragma once
// A mark of the procedure list; part of the engine state where a file or an include level
// starts.
#include <cstdint>

namespace kes {

// What the procedure list holds before a source file: a file put back takes its lines, its
// numbers and its share of the count back with it, so the list names only routines of
// instrumented sources and its numbers stay dense.
struct ProcListMark {
    std::int64_t ListBytes = 0;
    std::int32_t NextProcNumber = 0;
    std::int32_t MeasuredCount = 0;
};

}  // namespace kes
