#pragma once
// State of the directive scanner: open comments and flags; part of the engine state, reset where the run or the file starts.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "instrumenter/engine/state/condition_state.h"
#include "instrumenter/engine/state/line_scan_state.h"

namespace kes {

struct ScannerState {
    // The comment open (it spans lines and include files), its levels, and whether the mode in
    // force nests comments: the project's kind decides it for every file, {$MODE} and
    // {$MODESWITCH NESTEDCOMMENTS} change it as the compiler reads them.
    CommentState Comment;
    // Per open conditional (below CondLevel): its condition, or one of its $ELSEIF conditions,
    // names PROFILE. What stands in its branches differs between the builds with and without it.
    std::array<bool, kMaxCondLevel + 1> OnProfile{};
    // Per open conditional: the branch being read, numbered anew at every $IF, $ELSEIF, $ELSE.
    std::array<std::int64_t, kMaxCondLevel + 1> BranchId{};
    std::int64_t LastBranchId = 0;
    // The line scanned last: from which index on which branch of a conditional on PROFILE
    // holds the text (the innermost one; 0: none), in order, the first from index 0.
    std::vector<std::pair<std::int32_t, std::int64_t>> ProfileMarks;
};

}  // namespace kes
