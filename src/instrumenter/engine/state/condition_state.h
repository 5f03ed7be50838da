#pragma once
// State of the condition stack; part of the engine state, reset where the run or the file starts.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kes {

constexpr int kMaxCondLevel = 50;    // open conditionals; the arrays hold levels 0..50

struct ConditionState {
    // Open conditionals of the current file (include files share them), 0..50.
    std::int32_t CondLevel = 0;
    // Below CondLevel: the branch being read of that conditional is the chosen one;
    // at CondLevel: the active flag of the code being read.
    std::array<bool, kMaxCondLevel + 1> CondState{true};
    // Below CondLevel: a branch of that conditional was chosen already.
    std::array<bool, kMaxCondLevel + 1> CondTaken{};
    // Conditionals opened while the stack was full (never stored); the file has to be given up.
    std::int32_t OverflowDepth = 0;
    bool StackFull = false;
    // The first {$ENDIF}/{$IFEND} met with no conditional open since the per-file reset: the
    // compiler rejects it, so the scanner no longer sees what the compiler sees. Where it stood.
    bool Underflow = false;
    std::string UnderflowFile;
    std::int32_t UnderflowLine = 0;
};

}  // namespace kes
