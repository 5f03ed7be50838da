#pragma once
// State of the directive scanner: open comments and flags; part of the engine state, reset where the run or the file starts.
#include <cstdint>
#include <string>
#include <vector>

namespace kes {

struct ScannerState {
};

}  // namespace kes
