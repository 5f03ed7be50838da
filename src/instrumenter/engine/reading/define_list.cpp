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

bool IsDefined(const EngineState& e, const std::string& name) {
    return FindDefine(e.Defines, name) >= 0;
}

bool Define(EngineState& e, const std::string& name) {
    DefineState& d = e.Defines;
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

void Undefine(EngineState& e, const std::string& name) {
    DefineState& d = e.Defines;
    int k = FindDefine(d, name);
    if (k < 0) return;
    for (; k + 1 < d.DefineCount; ++k) d.DefineList[k] = std::move(d.DefineList[k + 1]);
    --d.DefineCount;
    d.DefineList[d.DefineCount].clear();
}

bool DefineListFull(const EngineState& e) {
    return e.Defines.ListFull;
}

}  // namespace kes
