/*
 * Splits "/"-separated paths into name, directory and extension, changes ASCII letter case, and
 * asks the file system whether a directory exists.
 */
#include "instrumenter/engine/conditions/file_names.h"

#include <sys/stat.h>

namespace kes {

std::string FileNamePart(const std::string& path) {
    const auto p = path.rfind('/');
    return p == std::string::npos ? path : path.substr(p + 1);
}

std::string DirectoryPart(const std::string& path) {
    const auto p = path.rfind('/');
    return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

std::string ExtensionPart(const std::string& path) {
    const std::string name = FileNamePart(path);
    const auto p = name.rfind('.');
    // The dot is looked for in the file name only, so "a.b/c" has no extension.
    return p == std::string::npos ? std::string() : name.substr(p);
}

std::string UpperAsciiText(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string LowerAsciiText(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    // An empty path is false without calling stat. stat follows symbolic links, so a link to a
    // directory counts.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace kes
