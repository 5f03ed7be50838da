#pragma once
// The define list of the current file: the names its conditions test. It lies below the
// directives that fill it because the reader defines the switch of the header it writes.
#include <string>

namespace kes {

struct EngineState;
struct DefineState;

// Name equals one of the defined names (exact, letter case included).
bool IsDefined(const DefineState& d, const std::string& name);
// "O+" sets and "O-" clears OptOnFlag, then the name is appended unless it is there already.
// A name the file defines itself (own) counts against the file's 401; a switch name ("R+")
// never does. Returns false when the file's own names are 401 already and this one could not be
// stored: the file must be given up (DefineListFull becomes true).
bool DefineIn(DefineState& d, const std::string& name, bool own = true);
// Removes the first entry equal to name; later entries keep their order. A missing name is ignored.
void UndefineIn(DefineState& d, const std::string& name);
// DefineIn and UndefineIn on the run's define list.
bool Define(EngineState& e, const std::string& name);
void Undefine(EngineState& e, const std::string& name);

// A name was refused because the file had defined 401 of its own already (since the last
// ResetDefineList).
bool DefineListFull(const DefineState& d);

}  // namespace kes
