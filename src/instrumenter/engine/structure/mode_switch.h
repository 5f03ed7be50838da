#pragma once
// The exceptions switch for sources whose own {$MODE} directive names a mode without
// exceptions (FPC, TP, MACPAS, ISO, EXTENDEDPASCAL), or that name no mode: the entry line's
// try ... finally needs it. Written, guarded, on a line of its own after the line holding the
// directive (or the header), so that it follows the mode and comes before any uses clause.
#include <string>
#include <string_view>

namespace kes {

struct EngineState;

// line holds a {$MODE} directive naming a mode without exceptions.
bool NamesModeWithoutExceptions(std::string_view line);
// A line of the file in work was read: a mode directive without exceptions makes the switch
// due before the next line.
void NoteModeLine(EngineState& e, const std::string& line);
// Writes the switch when due. A file started again (header lines pending) drops it.
void WriteDueModeSwitch(EngineState& e);

// A file that names no mode at all is compiled in the compiler's default mode, which has no
// exceptions either. Its switch goes right after the header statement, where a {$MODE} may
// still follow, or before the header line when code follows the header on that line.
enum class HeaderSwitch { None, BeforeLine, AfterLine };
// Decides on the first line with code of the file in work (up: its cleaned upper-cased copy,
// just scanned; commentBefore: a comment was open where the line starts). The switch never goes
// into a comment: where both places around the line are inside one, the file is given up.
HeaderSwitch DecideHeaderSwitch(EngineState& e, std::string_view up, bool commentBefore);
void WriteHeaderSwitch(EngineState& e);

}  // namespace kes
