/*
 * Tests a path for a regular file through POSIX stat; the include functions here report no
 * directive (0), an empty name and not found (-1).
 */
#include "instrumenter/engine/include_files.h"

#include <sys/stat.h>

#include "instrumenter/engine/state.h"

namespace kes {

bool IsRegularFile(const std::string& Path) {
    struct stat st {};
    // A failed stat gives false before st_mode is read; a directory fails S_ISREG.
    return ::stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::int32_t FindIncludeDirective(EngineState&, std::string&) { return 0; }
void ExtractIncludeName(const std::string&, std::int32_t, std::string& Name) { Name.clear(); }
std::int32_t TIncFiler::OpenInclude(EngineState&, const std::string&) { return -1; }
void TIncFiler::CloseInclude(EngineState&) {}

}  // namespace kes
