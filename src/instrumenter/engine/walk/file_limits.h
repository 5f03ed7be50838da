#pragma once
// The table bounds of a file checked once its driver is done.
#include <string>

namespace kes {

struct EngineState;

// After a file's driver: a table bound the other modules recorded without giving up gives up
// the file now, with their "*** " line.
void CheckFileLimits(EngineState& e, const std::string& fileName);

}  // namespace kes
