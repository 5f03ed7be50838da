#pragma once
// State of the condition stack; part of the engine state, reset where the run or the file starts.
#include <cstdint>
#include <string>
#include <vector>

namespace kes {

struct ConditionState {
};

}  // namespace kes
