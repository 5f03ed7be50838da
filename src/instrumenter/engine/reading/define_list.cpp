#include "instrumenter/engine/reading/define_list.h"

#include "instrumenter/engine/state/state.h"

namespace kes {

namespace {

int FindDefine(const DefineState& d, const std::string& name) {
    for (int k = 0; k < d.DefineCount && k < kMaxDefines; ++k)
        if (d.DefineList[k] == name) return k;
    return -1;
}

}  // namespace

bool IsDefined(const DefineState& d, const std::string& name) {
    return FindDefine(d, name) >= 0;
}

bool DefineIn(DefineState& d, const std::string& name) {
    if (name == "O+") d.OptOnFlag = true;
    if (name == "O-") d.OptOnFlag = false;
    if (FindDefine(d, name) >= 0) return true;
    if (d.DefineCount >= kMaxDefines) {
        // No room: the file cannot be followed as the compiler would; it is given up.
        d.ListFull = true;
        return false;
    }
    d.DefineList[d.DefineCount] = name;
    ++d.DefineCount;
    return true;
}

void UndefineIn(DefineState& d, const std::string& name) {
    int k = FindDefine(d, name);
    if (k < 0) return;
    for (; k + 1 < d.DefineCount; ++k) d.DefineList[k] = std::move(d.DefineList[k + 1]);
    --d.DefineCount;
    d.DefineList[d.DefineCount].clear();
}

bool Define(EngineState& e, const std::string& name) { return DefineIn(e.Defines, name); }

void Undefine(EngineState& e, const std::string& name) { UndefineIn(e.Defines, name); }

bool DefineListFull(const DefineState& d) {
    return d.ListFull;
}

}  // namespace kes
