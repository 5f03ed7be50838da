#pragma once
// The define list of the current file, the switch table, and the small text routines that take
// a directive's argument apart.
#include <string>

#include "instrumenter/engine/reading/define_list.h"

namespace kes {

struct EngineState;
struct DefineState;

// True for the blank and every character below it (codes 0..32).
bool IsBlankChar(char c);
// Trims a directive's argument: leading blanks (when longer than 1), the first ")" made a blank,
// trailing blanks, a lone blank made empty.
void TrimDirectiveArg(std::string& s);
// Takes the next switch ("R+") off the trimmed argument of a switch directive; Switch is empty
// when none is left (also for the long forms such as RANGECHECKS ON).
void NextSwitch(std::string& rest, std::string& sw);

// Run start: every letter 0, then E, F, K, N 2 and C, D, H, I, J, X 1. Called by InitEngine.
void ResetSwitchTable(DefineState& d);
// File start: the list emptied, then the symbols the compiler predefines for the run's word size
// (see predefined.h), the project's definitions (DefinitionsSetting upper-cased,
// "," and ";" read as blanks, one name per word) and the switch defines "A".."Y" from the switch
// table. None of them counts against the file's own 401 names: the project's definitions are
// the same in every file, and a message that names the file counts what the file defines.
// Clears the list-full flag first. Called by ResetFileState.
void ResetDefineList(EngineState& e);

// A {$MODE} directive in active code (text: its upper-cased argument, "MODE OBJFPC"): the
// symbols of the mode set before are taken away and the new mode's are defined. Other text is
// ignored. The mode's symbols, like the compiler's, take none of the file's room.
void DefineModeSymbols(DefineState& d, const std::string& text);


}  // namespace kes
