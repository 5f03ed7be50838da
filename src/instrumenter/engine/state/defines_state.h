#pragma once
// State of the define list and switch table; part of the engine state, reset where the run or the file starts.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kes {

// Names a file may define of its own. The compiler's symbols, the mode's, the project's
// definitions and the switch names come on top: they are the same in every file and must not
// leave a large unit less room than it had when the engine knew none of them.
constexpr int kMaxDefines = 401;
constexpr int kSwitchCount = 25;     // letters 'A'..'Y'

struct DefineState {
    // The defined names of the current file, in order of definition; DefineCount of them.
    std::vector<std::string> DefineList;
    std::int32_t DefineCount = 0;
    // Per entry of DefineList: a name the file's own directives defined (counted against
    // kMaxDefines), OwnCount of them.
    std::vector<bool> OwnDefine;
    std::int32_t OwnCount = 0;
    // Optimisation ($O+) in force.
    bool OptOnFlag = false;
    // Per letter 'A'..'Y' (index letter - 'A'): 0 off ("X-" defined), 1 on ("X+"), 2 nothing.
    std::array<std::uint8_t, kSwitchCount> SwitchTable{};
    // A name did not fit into the full list: the file has to be given up.
    bool ListFull = false;
    // What the file's last {$MODE} directive added (and was not defined before it): the next
    // mode directive takes it away again.
    std::vector<std::string> ModeDefines;
};

}  // namespace kes
