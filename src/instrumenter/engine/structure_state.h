#pragma once
// State of the structure recogniser and uses-clause editing: section flags; part of the engine state, reset where the run or the file starts.
#include <cstdint>
#include <string>
#include <vector>

namespace kes {

struct StructureState {
};

}  // namespace kes
