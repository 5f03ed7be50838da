/*
 * Detects a {$MODE} directive naming one of FPC, TP, MACPAS, ISO or EXTENDEDPASCAL in a file at
 * include level zero, and marks a switch line as due in the reader state. NoteModeLine must see
 * the mode line before WriteDueModeSwitch runs; WriteDueModeSwitch clears the mark and writes the
 * line from ExceptionsSwitchLine at most once.
 */
#include "instrumenter/engine/mode_switch.h"

#include "instrumenter/engine/defines.h"
#include "instrumenter/engine/markup.h"
#include "instrumenter/engine/routine_body.h"
#include "instrumenter/engine/source_io.h"
#include "instrumenter/engine/state.h"
#include "instrumenter/engine/structure.h"

namespace kes {

namespace {

constexpr std::string_view kModeDirective = "{$MODE";
constexpr std::string_view kModesWithoutExceptions[] = {"FPC", "TP", "MACPAS", "ISO",
                                                        "EXTENDEDPASCAL"};

}  // namespace

bool NamesModeWithoutExceptions(std::string_view line) {
    const std::string up = UpperAscii(line);
    for (std::size_t p = up.find(kModeDirective); p != std::string::npos;
         p = up.find(kModeDirective, p + 1)) {
        std::size_t i = p + kModeDirective.size();
        // A letter right after {$MODE, as in {$MODESWITCH, means another directive, so the search
        // moves on.
        if (i >= up.size() || !IsBlankChar(up[i])) continue;  // {$MODESWITCH ...}
        while (i < up.size() && IsBlankChar(up[i])) ++i;
        std::size_t j = i;
        while (j < up.size() && IsLetterChar(up[j])) ++j;
        const std::string_view name = std::string_view(up).substr(i, j - i);
        for (std::string_view mode : kModesWithoutExceptions)
            if (name == mode) return true;
        // Only the first {$MODE followed by a blank decides: "{$mode tp}" yields TP, true; "{$MODE
        // OBJFPC}" yields false without searching further.
        return false;
    }
    return false;
}

void NoteModeLine(EngineState& e, const std::string& line) {
    if (e.CleanMode || e.IncludeLevel != 0) return;
    if (NamesModeWithoutExceptions(line)) e.Reader.ModeSwitchDue = true;
}

void WriteDueModeSwitch(EngineState& e) {
    // An include directive on the mode line: the switch waits for the file's own next line.
    if (!e.Reader.ModeSwitchDue || e.IncludeLevel != 0) return;
    // The mark is cleared before these checks, so a switch skipped for a pending header, clean
    // mode or a given-up file is never written later.
    e.Reader.ModeSwitchDue = false;
    if (e.Reader.HeaderPending || e.CleanMode || FileGivenUp(e)) return;
    WriteInsertedLine(e, ExceptionsSwitchLine());
}

}  // namespace kes
