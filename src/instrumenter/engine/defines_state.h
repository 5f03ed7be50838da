#pragma once
// State of the define list and switch table; part of the engine state, reset where the run or the file starts.
#include <cstdint>
#include <string>
#include <vector>

namespace kes {

struct DefineState {
};

}  // namespace kes
