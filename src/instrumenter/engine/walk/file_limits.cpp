#include "instrumenter/engine/walk/file_limits.h"

#include "instrumenter/engine/conditions/scanner.h"
#include "instrumenter/engine/reading/source_io.h"
#include "instrumenter/engine/state/state.h"

namespace kes {

void CheckFileLimits(EngineState& e, const std::string& fileName) {
    // The scanner gives a file up at once at a bound it meets in the source; the definitions of
    // the settings fill the list before any line is read, so they are checked here.
    if (FileGivenUp(e) || !DirectiveLimitReached(e)) return;
    GiveUpFile(e, DirectiveLimitLine(e, fileName));
}

}  // namespace kes
