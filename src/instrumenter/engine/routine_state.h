#pragma once
// State of the routine headers, bodies, unit driver, initialization parts; part of the engine state, reset where the run or the file starts.
#include <cstdint>
#include <string>
#include <vector>

namespace kes {

struct RoutineState {
};

}  // namespace kes
