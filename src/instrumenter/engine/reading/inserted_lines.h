#pragma once
// Lines of inserted text and the split lines beside them, written at the current level and
// counted in its line counter, so that the procedure list points at the lines of the new file.
#include <cstddef>
#include <string>

namespace kes {

struct EngineState;

// Writes a line of inserted text and counts it in the line counter of the current level.
void WriteInsertedLine(EngineState& e, const std::string& text);
// A source line was written as two: the counter keeps numbering the lines of the new file, so
// that the procedure list points at the right lines (also after a second instrumentation).
void CountSplitLine(EngineState& e);
// Inserted text never shares a line with the user's: a line is split for it. The first part
// is followed by a join line (counted, with the split) that lets the reader join the next part
// again, that part being padded with blanks blanks to keep its text in its column.
void WriteJoinLine(EngineState& e, std::size_t blanks);
// head as a line of its own, then its join line.
void WriteSplitHead(EngineState& e, const std::string& head, std::size_t blanks);

}  // namespace kes
