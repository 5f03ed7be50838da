#pragma once
// State of the project walker; part of the engine state, reset where the run or the file starts.
#include <cstdint>
#include <string>
#include <vector>

namespace kes {

struct WalkerState {
};

}  // namespace kes
