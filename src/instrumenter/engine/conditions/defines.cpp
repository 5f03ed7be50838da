/*
 * Builds the symbol set that a file's conditions are judged against and takes directive arguments
 * apart. ResetSwitchTable fixes the run's switch letters. ResetDefineList rebuilds the list for
 * each file from the compiler's symbols, the project's definitions and those letters.
 * DefineModeSymbols swaps the symbols of one {$MODE} for another's during the file.
 * TrimDirectiveArg and NextSwitch take a switch directive's argument apart one switch at a time.
 */
#include "instrumenter/engine/conditions/defines.h"

#include "instrumenter/engine/conditions/predefined.h"
#include "instrumenter/engine/state/state.h"

namespace kes {

namespace {

std::string AsciiUpper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

bool IsBlankChar(char c) {
    // The unsigned cast keeps bytes of 128 and above from counting as blank.
    return static_cast<unsigned char>(c) <= 32;
}

void TrimDirectiveArg(std::string& s) {
    if (s.size() > 1) {
        std::size_t n = 0;
        while (n < s.size() && IsBlankChar(s[n])) ++n;
        s.erase(0, n);
    }
    std::size_t p = s.find(')');
    // For example " R+)" becomes "R+)", then "R+ ", then "R+".
    if (p != std::string::npos) s[p] = ' ';
    while (s.size() >= 2 && IsBlankChar(s.back())) s.pop_back();
    if (s.size() == 1 && IsBlankChar(s[0])) s.clear();
}

void NextSwitch(std::string& rest, std::string& sw) {
    if (rest.size() >= 2 && (rest[1] == '+' || rest[1] == '-')) {
        sw = rest.substr(0, 2);
        // A second switch needs at least "X+,Y+", which is five characters.
        if (rest.size() < 5) {
            rest.clear();
            return;
        }
        std::string after = rest.substr(2);
        std::size_t comma = after.find(',');
        // A comma with fewer than two characters behind it leaves no switch.
        if (comma == std::string::npos || comma + 1 > after.size() - 2) {
            rest.clear();
            return;
        }
        rest = after.substr(comma + 1);
        TrimDirectiveArg(rest);
        return;
    }
    // Long forms (RANGECHECKS ON ...) and anything else set no define.
    rest.clear();
    sw.clear();
}

void ResetSwitchTable(DefineState& d) {
    auto& t = d.SwitchTable;
    t.fill(0);
    // In ResetDefineList, 2 gives no define, 1 gives "X+" and 0 gives "X-".
    for (char c : {'E', 'F', 'K', 'N'}) t[c - 'A'] = 2;
    for (char c : {'C', 'D', 'H', 'I', 'J', 'X'}) t[c - 'A'] = 1;
}

void ResetDefineList(EngineState& e) {
    DefineState& d = e.Defines;
    d.DefineList.clear();
    d.OwnDefine.clear();
    d.DefineCount = 0;
    d.OwnCount = 0;
    d.ListFull = false;
    d.ModeDefines.clear();

    // No mode directive yet: the compiler's default mode, which adds no symbol.
    for (std::string_view name : PredefinedSymbols(e.Is64Bit)) DefineIn(d, std::string(name), false);

    std::string defs = AsciiUpper(e.DefinitionsSetting);
    TrimDirectiveArg(defs);
    for (char& c : defs)
        if (c == ',' || c == ';') c = ' ';
    // Trimming again drops separators at either end, now blanks. For example ";A;B;" becomes " A B
    // " and then "A B".
    TrimDirectiveArg(defs);
    std::size_t pos = 0;
    while (pos < defs.size()) {
        std::size_t end = defs.find(' ', pos);
        if (end == std::string::npos) end = defs.size();
        // "A,,B" leaves an empty word; defining "" would make DEFINED X (no parentheses) true.
        if (end > pos) DefineIn(d, defs.substr(pos, end - pos), false);
        pos = end + 1;
    }

    for (int k = 0; k < kSwitchCount; ++k) {
        const char letter = static_cast<char>('A' + k);
        if (d.SwitchTable[k] == 1) DefineIn(d, std::string(1, letter) + "+");
        else if (d.SwitchTable[k] == 0) DefineIn(d, std::string(1, letter) + "-");
    }
}

void DefineModeSymbols(DefineState& d, const std::string& text) {
    if (text.size() <= 5 || text.compare(0, 4, "MODE") != 0 || !IsBlankChar(text[4])) return;
    std::size_t from = 5;
    while (from < text.size() && IsBlankChar(text[from])) ++from;
    std::size_t to = from;
    while (to < text.size() && !IsBlankChar(text[to])) ++to;
    // The old mode's symbols go first, so a symbol that both modes share is defined again and
    // recorded for the next change.
    for (const std::string& name : d.ModeDefines) UndefineIn(d, name);
    d.ModeDefines.clear();
    for (std::string_view name : ModeSymbols(std::string_view(text).substr(from, to - from))) {
        const std::string n(name);
        if (IsDefined(d, n)) continue;  // the user's own stays when the mode changes
        DefineIn(d, n, false);
        d.ModeDefines.push_back(n);
    }
}

}  // namespace kes
