#pragma once
// Which message-dialog calls the measurement unit can take: its dialog routines take the
// argument lists of the component library's, so a unit with a dialog routine of its own, or a
// call with another argument list, keeps its call.
#include <cstdint>
#include <string_view>

#include "instrumenter/engine/reading/markup.h"
#include "instrumenter/engine/reading/source_chars.h"

namespace kes {

struct EngineState;

// Notes a routine of the name of a dialog kind declared on a source line (a routine or method
// header, a forward or a class member): the file's later calls of that name are not redirected.
// letters: LettersIn of line, where the caller has it.
void NoteOwnDialogRoutine(EngineState& e, std::string_view line, std::uint32_t letters = kLettersUnknown);

// The dialog call found at the 1-based position p (name length n) of the cleaned upper-cased
// line up can go to the measurement unit. The other kinds always can.
bool DialogCallFits(const EngineState& e, RedirectKind kind, std::string_view up, std::int32_t p,
                    std::int32_t n);

}  // namespace kes
