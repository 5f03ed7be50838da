#pragma once
// State of the structure recogniser and uses-clause editing: block counting and section flags;
// part of the engine state, reset where the run or the file starts.
#include <cstdint>
#include <string>
#include <vector>

namespace kes {

struct StructureState {
    // Openers (BEGIN, CASE, TRY) minus closers (END) counted since the caller last set it to 0.
    std::int32_t BlockDepth = 0;
    // Position of the first BEGIN of the last line counted (0 if none), or of an ASM word.
    std::int32_t BeginPos = 0;
    // Position of the last END of the last line counted.
    std::int32_t EndPos = 0;
    // The IMPLEMENTATION word of the current unit has been passed (cleared per file).
    bool InImplementation = false;
    // The final "end." of the file has been passed at top level: the compiler reads no further.
    bool FinalEndSeen = false;
    // Type bodies being passed through inside each other right now.
    int TypeNesting = 0;
};

}  // namespace kes
