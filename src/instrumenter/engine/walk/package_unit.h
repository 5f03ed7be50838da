#pragma once
// The main unit of a Lazarus package: Lazarus writes it (named after the .lpk, headed by its
// own note) and writes it anew at every build of the package, so it is left as it is.
#include <string>

namespace kes {

// path: a listed source file; line1, line2: its first two lines.
bool IsGeneratedPackageUnit(const std::string& path, const std::string& line1, const std::string& line2);

}  // namespace kes
