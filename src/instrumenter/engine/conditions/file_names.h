#pragma once
// Small file-name and file-system helpers of the walk and of the include files.
#include <string>

namespace kes {

// After the last "/" (the whole text without one).
std::string FileNamePart(const std::string& path);
// Up to and including the last "/" (empty without one).
std::string DirectoryPart(const std::string& path);
// From the last "." of the file name on, dot included; empty without one.
std::string ExtensionPart(const std::string& path);
// Letter case changed for a-z / A-Z only, so byte positions stay.
std::string UpperAsciiText(std::string s);
std::string LowerAsciiText(std::string s);
// Path names a directory (a symbolic link to one too).
bool DirectoryExists(const std::string& path);

}  // namespace kes
