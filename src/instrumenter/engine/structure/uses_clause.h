#pragma once
// Adds the measurement units to the first uses clause of a program, library or unit, and
// collects the clause text of the main file and of libraries for the IN-path list.
#include <cstdint>
#include <string>
#include <string_view>

namespace kes {

struct EngineState;

// Results of EditUsesClause.
constexpr std::uint8_t kUsesNone = 0;      // end of source (or of a //PROFILE-NO region) first
constexpr std::uint8_t kUsesPatched = 1;   // the clause was found and handled
constexpr std::uint8_t kUsesPutBack = 6;   // a program file that is neither main file nor library

// Kind: 2 program or library file, 1 unit. IsLibrary is set when a LIBRARY header is seen.
// CleanMode 1: the clause is only found, every line copied. The caller goes on after the
// line that held the closing ";".
std::uint8_t EditUsesClause(EngineState& e, std::uint8_t Kind, bool& IsLibrary,
                            std::uint8_t CleanMode, bool IsMainFile);

// One line of a uses clause as collected: up with every quoted path and the letter case
// of raw put back, trimmed. up and raw have the same length.
std::string CollectUsesText(std::string_view up, std::string_view raw);

// The cleaned, upper-cased line holds a LIBRARY header word.
bool IsLibraryHeader(std::string_view up);

}  // namespace kes
