#include "instrumenter/engine/state/state.h"

// The owned objects' full types are needed where the state is destroyed.
#include "instrumenter/engine/state/include_state.h"
#include "instrumenter/engine/state/run_log.h"
#include "support/dir_list.h"
#include "support/text_stream.h"
#include "support/utf8_stream.h"

namespace kes {

EngineState::EngineState() : IndentBlanks(255, ' ') {}
EngineState::~EngineState() = default;

}  // namespace kes
