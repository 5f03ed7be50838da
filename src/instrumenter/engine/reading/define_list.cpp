#include "instrumenter/engine/reading/define_list.h"

#include "instrumenter/engine/state/state.h"

namespace kes {

namespace {

int FindDefine(const DefineState& d, const std::string& name) {
    for (int k = 0; k < d.DefineCount; ++k)
        if (d.DefineList[k] == name) return k;
    return -1;
}

}  // namespace

bool IsDefined(const DefineState& d, const std::string& name) {
    return FindDefine(d, name) >= 0;
}

bool DefineIn(DefineState& d, const std::string& name, bool own) {
    if (name == "O+") d.OptOnFlag = true;
    if (name == "O-") d.OptOnFlag = false;
    if (FindDefine(d, name) >= 0) return true;
    // A switch letter has two names at most: they cannot fill the list.
    if (name.size() == 2 && (name[1] == '+' || name[1] == '-')) own = false;
    if (own && d.OwnCount >= kMaxDefines) {
        // No room: the file cannot be followed as the compiler would; it is given up.
        d.ListFull = true;
        return false;
    }
    d.DefineList.push_back(name);
    d.OwnDefine.push_back(own);
    ++d.DefineCount;
    if (own) ++d.OwnCount;
    return true;
}

void UndefineIn(DefineState& d, const std::string& name) {
    int k = FindDefine(d, name);
    if (k < 0) return;
    if (d.OwnDefine[k]) --d.OwnCount;
    d.DefineList.erase(d.DefineList.begin() + k);
    d.OwnDefine.erase(d.OwnDefine.begin() + k);
    --d.DefineCount;
}

bool Define(EngineState& e, const std::string& name) { return DefineIn(e.Defines, name); }

void Undefine(EngineState& e, const std::string& name) { UndefineIn(e.Defines, name); }

bool DefineListFull(const DefineState& d) {
    return d.ListFull;
}

}  // namespace kes
