#pragma once
// The initialization and finalization parts of a unit measured like routines (with the
// INITIALISIERUNG setting on): a list line named after the unit, an entry line passing NIL and
// an exit line, placed by the kind of the part's first statement line.
#include <cstdint>
#include <string>

namespace kes {

struct EngineState;

// Called after the INITIALIZATION line was written and its number put into StartLines[0].
void InstrumentInitialization(EngineState& e);
// Called after a FINALIZATION line (with no initialization part before it) was written.
void InstrumentFinalization(EngineState& e);
void StartFinalizationPart(EngineState& e);

// Passes lines through up to the FINALIZATION line (3), the END that closes the part (5) or
// the end of the source (7); that line is in line, unwritten.
int ScanToPartEnd(EngineState& e, std::string& line);
// Code before the last END of line (EndPos) goes on a line of its own, with its join line;
// line keeps the END on, padded to its column.
void SplitBeforeEnd(EngineState& e, std::string& line);

}  // namespace kes
