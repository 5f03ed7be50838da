/*
 * Answers two questions a save asks. BackupIsRedundant compares a source with its backup, first by
 * file identity, then by size and bytes. SourceWritable tests the owner's write bit and this
 * process's access; its EngineState overload caches the answer per path and records no-link files
 * for project_bounds.
 */
#include "instrumenter/engine/reading/save_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "instrumenter/engine/reading/project_bounds.h"
#include "instrumenter/engine/state/state.h"
#include "support/safe_save.h"

namespace kes {

namespace {

bool SameBytes(const std::string& a, const std::string& b) {
    std::string x, y;
    return ReadRegularFile(a, x) && ReadRegularFile(b, y) && x == y;
}

}  // namespace

bool BackupIsRedundant(const std::string& name, const std::string& backup) {
    struct stat a {}, b {};
    if (::stat(name.c_str(), &a) != 0 || ::stat(backup.c_str(), &b) != 0) return false;
    // The same device and inode means one file, as with a hard link, so the backup holds nothing
    // more.
    if (a.st_dev == b.st_dev && a.st_ino == b.st_ino) return true;
    if (!S_ISREG(a.st_mode) || !S_ISREG(b.st_mode) || a.st_size != b.st_size) return false;
    return SameBytes(name, backup);
}

bool SourceWritable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    // The owner bit keeps a file the user made read-only from being written even where access
    // alone would allow it.
    return (st.st_mode & S_IWUSR) != 0 && ::access(path.c_str(), W_OK) == 0;
}

bool SourceWritable(EngineState& e, const std::string& path) {
    auto& known = e.Walker.Bounds.Writable;
    if (const auto it = known.find(path); it != known.end()) return it->second;
    // One look tells a file that is no link (what the run asks next) and its permissions.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;  // may be there later in the run
    bool writable = false;
    if (S_ISLNK(st.st_mode)) {
        writable = SourceWritable(path);
    } else {
        // This lstat spares the separate one KnownNoLink would otherwise lead to.
        NoteNoLink(e, path);
        writable = (st.st_mode & S_IWUSR) != 0 && ::access(path.c_str(), W_OK) == 0;
    }
    known.emplace(path, writable);
    return writable;
}

}  // namespace kes
