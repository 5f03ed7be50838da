#include "instrumenter/engine/walk/package_unit.h"

#include <dirent.h>

#include "instrumenter/engine/conditions/file_names.h"

namespace kes {

namespace {

bool Holds(const std::string& text, const std::string& upperPart) {
    return UpperAsciiText(text).find(upperPart) != std::string::npos;
}

// A file named Base + ".lpk" in any letter case stands in Dir.
bool PackageFileBeside(const std::string& dir, const std::string& base) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return false;
    const std::string want = UpperAsciiText(base + ".lpk");
    bool found = false;
    while (const dirent* ent = ::readdir(d))
        if (UpperAsciiText(ent->d_name) == want) {
            found = true;
            break;
        }
    ::closedir(d);
    return found;
}

}  // namespace

bool IsGeneratedPackageUnit(const std::string& path, const std::string& line1, const std::string& line2) {
    const std::string head = line1 + "\n" + line2;
    if (!Holds(head, "THIS SOURCE IS ONLY USED TO COMPILE AND INSTALL THE PACKAGE") || !Holds(head, "DO NOT EDIT"))
        return false;
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.erase(dot);
    return !base.empty() && PackageFileBeside(dir, base);
}

}  // namespace kes
