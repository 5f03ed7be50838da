#pragma once
// State of the line reader: pushback and pending lines, PROFILE-NO region; part of the engine state, reset where the run or the file starts.
#include <cstdint>
#include <string>
#include <vector>

namespace kes {

struct ReaderState {
};

}  // namespace kes
