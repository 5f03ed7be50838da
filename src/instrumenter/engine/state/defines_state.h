#pragma once
// State of the define list and switch table; part of the engine state, reset where the run or the file starts.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kes {

constexpr int kMaxDefines = 401;     // entries 0..400
constexpr int kSwitchCount = 25;     // letters 'A'..'Y'

struct DefineState {
    // The defined names of the current file, in order of definition; only the first DefineCount
    // entries are in use.
    std::array<std::string, kMaxDefines> DefineList;
    std::int32_t DefineCount = 0;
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
