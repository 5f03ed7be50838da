#include "instrumenter/engine/conditions/file_names.h"

#include <sys/stat.h>

#include "instrumenter/engine/conditions/defines.h"
#include "instrumenter/engine/conditions/scanner.h"
#include "instrumenter/engine/reading/source_io.h"
#include "instrumenter/engine/state/state.h"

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
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void CheckFileLimits(EngineState& e, const std::string& fileName) {
    // The scanner gives a file up at once at a bound it meets in the source; the definitions of
    // the settings fill the list before any line is read, so they are checked here.
    if (FileGivenUp(e) || !DirectiveLimitReached(e)) return;
    GiveUpFile(e, DirectiveLimitLine(e, fileName));
}

}  // namespace kes
