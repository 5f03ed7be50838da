#pragma once
// The define list of the current file, the switch table, and the small text routines that take
// a directive's argument apart.
#include <string>

namespace kes {

struct EngineState;

// Name equals one of the defined names (exact, letter case included).
bool IsDefined(const EngineState& e, const std::string& name);
// "O+" sets and "O-" clears OptOnFlag, then the name is appended unless it is there already.
// Returns false when the list is full and the name could not be stored: the file must be given
// up (DefineListFull becomes true); the list is never written past its 401 entries.
bool Define(EngineState& e, const std::string& name);
// Removes the first entry equal to name; later entries keep their order. A missing name is ignored.
void Undefine(EngineState& e, const std::string& name);

// True for the blank and every character below it (codes 0..32).
bool IsBlankChar(char c);
// Trims a directive's argument: leading blanks (when longer than 1), the first ")" made a blank,
// trailing blanks, a lone blank made empty.
void TrimDirectiveArg(std::string& s);
// Takes the next switch ("R+") off the trimmed argument of a switch directive; Switch is empty
// when none is left (also for the long forms such as RANGECHECKS ON).
void NextSwitch(std::string& rest, std::string& sw);

// Run start: every letter 0, then E, F, K, N 2 and C, D, H, I, J, X 1. Called by InitEngine.
void ResetSwitchTable(EngineState& e);
// File start: the list emptied, then the symbols the compiler predefines for the run's word size
// (see predefined.h), the project's definitions (DefinitionsSetting upper-cased,
// "," and ";" read as blanks, one name per word) and the switch defines "A".."Y" from the switch
// table. Clears the list-full flag first. Called by ResetFileState.
void ResetDefineList(EngineState& e);

// A {$MODE} directive in active code (text: its upper-cased argument, "MODE OBJFPC"): the
// symbols of the mode set before are taken away and the new mode's are defined. Other text is
// ignored. False when the list is full (as Define).
bool DefineModeSymbols(EngineState& e, const std::string& text);

// A name was refused because the list held 401 names already (since the last ResetDefineList).
bool DefineListFull(const EngineState& e);

}  // namespace kes
