#pragma once
// The procedure list ("ticroster.asc") and the procedure numbers of measured routines,
// //PROFILE-BEGIN blocks and initialization/finalization parts.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "instrumenter/engine/conditions/proc_list_mark.h"

namespace kes {

struct EngineState;

// Sets ProcNumbers[NestLevel] := NextProcNumber and hasClass. Writes the routine line when the
// level is 0, local routines are measured, or force (//PROFILE-BEGIN blocks); returns whether
// it did (measured). upperName: the upper-cased list name (unit-class part+level-0 name).
// A number above kMaxProcNumber gives up the file (see NumberLimitReached) and measures nothing.
bool WriteListLine(EngineState& e, bool& hasClass, bool force, std::string& upperName);
std::int32_t CountListedName(const EngineState& e, const std::string& upperName);
void WriteInitializationListLine(EngineState& e);
void WriteFinalizationListLine(EngineState& e);

// NextProcNumber and MeasuredCount + 1.
void NextNumber(EngineState& e);
// Decimal text of ProcNumbers[NestLevel].
std::string CurrentNumberText(const EngineState& e);

// The text of one routine or block line (pure). names: RoutineNames[0..level].
std::string BuildListLine(bool activate, std::int32_t number, std::string_view unitName,
                          std::string_view classPart, const std::vector<std::string>& names,
                          std::int32_t sameNameCount, std::string_view fileName,
                          std::int32_t startLine);
// The upper-cased list name: unit "-" class part level-0 name.
std::string ListName(std::string_view unitName, std::string_view classPart,
                     std::string_view levelZeroName);
// Text of an initialization or finalization line; part: "INITIALIZATION" or "FINALIZATION".
std::string BuildPartLine(std::int32_t number, std::string_view unitName, std::string_view part,
                          std::string_view fileName, std::int32_t startLine);

}  // namespace kes
