#pragma once
// The symbols the target compiler (Free Pascal 3.2.2 on Linux) defines before the first line of
// every source, for each word size, the values of its version macros, and the symbols that a
// {$MODE} directive adds.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kes {

// Upper-case names, in the order they are defined at a file's start.
const std::vector<std::string_view>& PredefinedSymbols(bool is64Bit);
// The value of a predefined macro that has one (FPC_FULLVERSION ...); false for any other name.
bool PredefinedValue(bool is64Bit, std::string_view name, std::int64_t& value);
// The symbols that the mode named by the upper-case word adds; empty for FPC and unknown modes.
std::vector<std::string_view> ModeSymbols(std::string_view mode);

}  // namespace kes
