#pragma once
// State of the directive scanner: open comments and flags; part of the engine state, reset where the run or the file starts.
#include <cstdint>
#include <string>
#include <vector>

namespace kes {

struct ScannerState {
    // A "(*" comment is open (spans lines and include files).
    bool InParenComment = false;
    // A "{" comment is open.
    bool InBraceComment = false;
};

}  // namespace kes
