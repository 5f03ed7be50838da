#pragma once
// The unit driver: instruments (or, for program files, cleans) one source file whose reader and
// writer the walker has opened, by the file's kind.
#include <cstdint>
#include <string>

namespace kes {

struct EngineState;

// File kinds.
constexpr std::uint8_t kKindUnit = 1;     // units and every other non-program, non-package file
constexpr std::uint8_t kKindProgram = 2;  // program and library files
constexpr std::uint8_t kKindPackage = 3;  // package files

// Result codes.
constexpr std::int32_t kUnitDone = 0;          // keep the written file
constexpr std::int32_t kUnitNoHeader = 1000;   // a unit-kind file without a UNIT header
constexpr std::int32_t kUnitPutBack = 1005;    // a program file that is neither main file nor library

// UnitName: the file name without its extension. Mode: 0 instrumenting, 1 cleaning.
std::int32_t ProcessUnit(EngineState& e, std::uint8_t Kind, const std::string& UnitName,
                         std::uint8_t Mode, bool IsMainFile);

// The per-file reset of the engine state.
void ResetFileState(EngineState& e);

}  // namespace kes
