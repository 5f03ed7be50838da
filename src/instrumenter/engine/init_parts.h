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
// Code before the last END of line (EndPos) goes on a line of its own; line keeps the END on.
void SplitBeforeEnd(EngineState& e, std::string& line);
// Writes the part's closing line with the exit text right before its END (at EndPos) where a
// blank stands before that END and the text needs no lines of its own; false: nothing written.
bool ExitWithin(EngineState& e, const std::string& line);

}  // namespace kes
