#include "instrumenter/engine/walk/backups.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>

#include "instrumenter/engine/state/log_lines.h"
#include "instrumenter/engine/reading/project_bounds.h"
#include "instrumenter/engine/state/state.h"
#include "support/dir_list.h"
#include "support/safe_save.h"

namespace kes {

namespace {

constexpr std::string_view kBackupSuffix = "_SAV";
constexpr std::string_view kTempMark = ".kes~";

bool EndsWith(const std::string& s, std::string_view end) {
    return s.size() > end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

bool IsRegular(const std::string& path, bool follow) {
    struct stat st {};
    const int rc = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    return rc == 0 && S_ISREG(st.st_mode);
}

bool Missing(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

std::string DirOf(const std::string& path) {
    const auto p = path.rfind('/');
    return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

// Where a dangling symbolic link points, its directory made real: the place its source was
// rewritten (and backed up). Empty when that cannot be told.
std::string DanglingTarget(const std::string& link) {
    std::string at = link;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) break;
        if (!S_ISLNK(st.st_mode)) return {};
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(at.c_str(), buf, sizeof buf - 1);
        if (n <= 0) return {};
        std::string to(buf, static_cast<std::size_t>(n));
        at = to[0] == '/' ? to : DirOf(at) + to;
    }
    const std::string dir = DirOf(at);
    char* real = ::realpath(dir.empty() ? "." : dir.c_str(), nullptr);
    if (real == nullptr) return {};
    std::string out = std::string(real) + "/" + at.substr(dir.size());
    std::free(real);
    return out;
}

struct Entry {
    std::string name;
    // The directory's word on the kind (DT_*), DT_UNKNOWN where the file system gives none.
    unsigned char type = DT_UNKNOWN;
};

std::vector<Entry> Entries(const std::string& dir) {
    std::vector<Entry> entries;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* ent = ::readdir(d)) {
            std::string n = ent->d_name;
            if (n != "." && n != "..") entries.push_back({std::move(n), ent->d_type});
        }
        ::closedir(d);
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return DirNameLess(a.name, b.name); });
    return entries;
}

// ".NAME.kes~N": the file a save was writing; NAME itself, or for a backup being copied the
// source it copies, is complete on disk.
// Only a source's, or its backup's: another program may name its files alike.
bool IsTempOfCompleteFile(const EngineState& e, const std::string& dir, const std::string& entry) {
    if (entry.size() < 2 || entry[0] != '.') return false;
    const auto mark = entry.rfind(kTempMark);
    if (mark == std::string::npos || mark <= 1 || mark + kTempMark.size() == entry.size()) return false;
    for (std::size_t i = mark + kTempMark.size(); i < entry.size(); ++i)
        if (entry[i] < '0' || entry[i] > '9') return false;
    std::string target = entry.substr(1, mark - 1);
    const std::string source =
        EndsWith(target, kBackupSuffix) ? target.substr(0, target.size() - kBackupSuffix.size()) : target;
    if (!SourceKind(e, source)) return false;
    return IsRegular(dir + target, false) || IsRegular(dir + source, false);
}

void Report(EngineState& e, const std::string& line) {
    if (line.empty()) return;
    LogLine(e, line);
    if (line.rfind("*** ", 0) == 0) ++e.ErrorCount;
}

void DeleteLeftover(EngineState& e, const std::string& path) {
    if (::unlink(path.c_str()) == 0)
        Report(e, "Deleted " + path + " (left by an interrupted run)");
    else
        Report(e, "*** Could not delete " + path + ": " + std::strerror(errno));
}

void RecoverDirectory(EngineState& e, const std::string& dir, const std::vector<std::string>& bounds) {
    for (const Entry& listed : Entries(dir)) {
        const std::string& entry = listed.name;
        const std::string path = dir + entry;
        std::string line;
        if (EndsWith(entry, kBackupSuffix) && IsRegular(path, false)) {
            const std::string source = path.substr(0, path.size() - kBackupSuffix.size());
            if (!SourceKind(e, entry.substr(0, entry.size() - kBackupSuffix.size()))) continue;
            if (Missing(source)) {
                PutBackOrphanBackup(source, bounds, line);
                Report(e, line);
            } else if (IsRegular(source, false) && BackupIsRedundant(source, path)) {
                DeleteLeftover(e, path);
            }
            // Any other backup is kept; the walk reports it when it meets its source.
            continue;
        }
        // Only a link can dangle: the listing tells most entries apart without a look each.
        struct stat st {};
        const bool maybeLink = listed.type == DT_LNK || listed.type == DT_UNKNOWN;
        if (maybeLink && SourceKind(e, entry) && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
            ::stat(path.c_str(), &st) != 0) {
            PutBackOrphanBackup(path, bounds, line);
            Report(e, line);
            continue;
        }
        if (IsTempOfCompleteFile(e, dir, entry) && IsRegular(path, false)) DeleteLeftover(e, path);
        // A free-space probe of a killed run: only ever created under a fresh name of this form.
        else if (entry.size() > 6 && entry.compare(0, 6, "R$R$R$") == 0 &&
                 entry.find_first_not_of("0123456789", 6) == std::string::npos && IsRegular(path, false))
            DeleteLeftover(e, path);
    }
}

}  // namespace

void PutBackOrphanBackup(const std::string& name, const std::vector<std::string>& bounds, std::string& line) {
    line.clear();
    std::string source = name;
    struct stat st {};
    if (::lstat(name.c_str(), &st) == 0) {
        // A link whose target is there, or any other file: nothing is missing.
        if (!S_ISLNK(st.st_mode) || ::stat(name.c_str(), &st) == 0) return;
        source = DanglingTarget(name);
        if (source.empty() || !Missing(source)) return;
    } else if (errno != ENOENT) {
        return;
    }
    // Where the names are changed: inside the directories the run may write, or not at all.
    const std::string dir = DirOf(source);
    const std::string real = RealPathOf(dir.empty() ? "." : dir);
    if (std::none_of(bounds.begin(), bounds.end(), [&](const std::string& b) { return PathBelow(real, b); })) return;
    const std::string backup = source + std::string(kBackupSuffix);
    if (!IsRegular(backup, false)) return;
    if (RenameNoReplace(backup, source) == 0)
        line = "*** Put back " + backup + " as " + source + " (left by an interrupted run)";
    else
        line = "*** Could not put back " + backup + " as " + source + ": " + std::strerror(errno);
}

void RemoveOwnLeftovers(EngineState& e, std::string dir, const std::vector<std::string>& names) {
    if (dir.empty()) return;
    if (dir.back() != '/') dir += '/';
    for (const Entry& listed : Entries(dir)) {
        const std::string& entry = listed.name;
        for (const std::string& name : names) {
            const std::string head = "." + name + std::string(kTempMark);
            if (entry.size() <= head.size() || entry.compare(0, head.size(), head) != 0) continue;
            if (entry.find_first_not_of("0123456789", head.size()) != std::string::npos) continue;
            if (IsRegular(dir + entry, false)) DeleteLeftover(e, dir + entry);
        }
    }
}

void RecoverBackups(EngineState& e, const std::vector<std::string>& dirs) {
    for (const std::string& line : e.Walker.RecoveryLines) Report(e, line);
    e.Walker.RecoveryLines.clear();
    std::set<std::string> done;
    std::vector<std::string> todo, bounds;
    for (std::string dir : dirs) {
        if (dir.empty() || dir.find("!(") != std::string::npos) continue;
        if (dir.back() != '/') dir += '/';
        // Resolved through the run's cache: the walk asks for the same directories later.
        const std::string& real = RealPathOf(e, dir);
        if (real.empty()) continue;
        if (!done.insert(real).second) continue;
        todo.push_back(dir);
        bounds.push_back(real);
    }
    for (const std::string& dir : todo) RecoverDirectory(e, dir, bounds);
}

}  // namespace kes
