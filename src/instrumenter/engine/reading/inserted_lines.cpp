/*
 * Writes the lines the instrumenter adds, and each one adds one to LineCounter at the current
 * include level.
 */
#include "instrumenter/engine/reading/inserted_lines.h"

#include "instrumenter/engine/reading/markup.h"
#include "instrumenter/engine/reading/source_io.h"
#include "instrumenter/engine/state/state.h"

namespace kes {

void WriteInsertedLine(EngineState& e, const std::string& text) {
    WriteMarkupLine(e, text);
    ++e.LineCounter[e.IncludeLevel];
}

void CountSplitLine(EngineState& e) { ++e.LineCounter[e.IncludeLevel]; }

// Counts two lines: the split one through CountSplitLine and the inserted join line, which carries
// the blanks count.
void WriteJoinLine(EngineState& e, std::size_t blanks) {
    CountSplitLine(e);
    WriteInsertedLine(e, JoinLine(static_cast<std::int32_t>(blanks)));
}

void WriteSplitHead(EngineState& e, const std::string& head, std::size_t blanks) {
    WriteSourceLine(e, head);
    WriteJoinLine(e, blanks);
}

}  // namespace kes
