#include "instrumenter/engine/walk/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

namespace kes {

std::string RunLockPath(const std::string& projectDir) { return projectDir + "profile.lck"; }

namespace {
// What a lock file of ours holds: a file of that name with anything else is the user's, and stays.
constexpr char kLockText[] = "Kestrinor run lock\n";

bool HoldsLockText(int fd) {
    char buf[sizeof kLockText] = {};
    const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
    return n == static_cast<ssize_t>(sizeof kLockText - 1) && std::memcmp(buf, kLockText, sizeof kLockText - 1) == 0;
}
}  // namespace

int RunLock::Take(const std::string& lockPath) {
    path_ = lockPath;
    inTheWay_ = false;
    auto inTheWay = [this](const char* what) {
        error_ = what;
        inTheWay_ = true;
        return -1;
    };
    // A run that ends deletes the file it locked: a waiting run may then hold a lock on a name
    // that is gone, so the name is checked again after each lock.
    for (int tries = 0; tries < 100; ++tries) {
        int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0 && errno == EEXIST) {
            // Never blocks: a pipe of that name is refused below, unopened by anyone else.
            fd = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            // A user's file we may not write is locked all the same, and never written.
            if (fd < 0 && errno == EACCES) fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            if (fd < 0 && errno == ENOENT) continue;
        }
        if (fd < 0) {
            const int err = errno;
            struct stat st {};
            if (::lstat(lockPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return inTheWay("it is a symbolic link");
            if (err == EISDIR) return inTheWay("it is a directory");
            error_ = std::strerror(err);
            return -1;
        }
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(fd);
            return inTheWay("it is not a plain file");
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            if (err == EWOULDBLOCK) return 1;
            error_ = std::strerror(err);
            return -1;
        }
        struct stat named {};
        if (::fstat(fd, &held) == 0 && ::stat(lockPath.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            // New, or left empty by a run that ended before its text was in (no one holds it):
            // ours from here on. One with other names is only locked, never written.
            if (held.st_size == 0 && held.st_nlink == 1) {
                const ssize_t n = ::pwrite(fd, kLockText, sizeof kLockText - 1, 0);
                (void)n;  // a lock file without its text is only taken again, never a fault
            }
            fd_ = fd;
            return 0;
        }
        ::close(fd);
    }
    error_ = "the lock file keeps changing";
    return -1;
}

RunLock::~RunLock() {
    if (fd_ < 0) return;
    // Deleted while still locked: a run that opened it meanwhile finds the name gone and retries.
    // Ours only: one this run made, or one a killed run left; a user's file of that name stays.
    if (HoldsLockText(fd_)) ::unlink(path_.c_str());
    ::close(fd_);
}

DirectoryLocks::~DirectoryLocks() { Release(); }

void DirectoryLocks::Release() {
    for (const int fd : fds_) ::close(fd);
    fds_.clear();
}

int DirectoryLocks::Take(const std::vector<std::string>& writeDirs) {
    Release();
    busy_.clear();
    // Real path -> exclusive; the directories above each are wanted shared.
    std::map<std::string, bool> wanted;
    for (const std::string& dir : writeDirs) {
        char* real = dir.empty() ? nullptr : ::realpath(dir.c_str(), nullptr);
        if (real == nullptr) continue;
        const std::string path = real;
        std::free(real);
        wanted[path] = true;
        for (std::size_t p = path.rfind('/'); p != std::string::npos && p > 0; p = path.rfind('/', p - 1))
            wanted.emplace(path.substr(0, p), false);
        if (path != "/") wanted.emplace("/", false);
    }
    // One lock per directory: two open files of one directory would exclude each other, and a
    // directory may be reached under two names (a bind mount).
    struct Dir {
        std::string path;
        bool exclusive;
        int fd;
    };
    std::vector<Dir> dirs;
    std::map<std::pair<dev_t, ino_t>, std::size_t> seen;
    for (const auto& [path, exclusive] : wanted) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0) continue;
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            continue;
        }
        const auto [it, fresh] = seen.emplace(std::make_pair(st.st_dev, st.st_ino), dirs.size());
        if (!fresh) {
            dirs[it->second].exclusive = dirs[it->second].exclusive || exclusive;
            ::close(fd);
            continue;
        }
        dirs.push_back({path, exclusive, fd});
    }
    // The map gave them in the order of their paths. A file system without locks excludes no
    // one: its directories are left out as well.
    std::size_t i = 0;
    for (; i < dirs.size(); ++i) {
        if (::flock(dirs[i].fd, (dirs[i].exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
            fds_.push_back(dirs[i].fd);
        } else if (errno == EWOULDBLOCK) {
            break;
        } else {
            ::close(dirs[i].fd);
        }
    }
    if (i == dirs.size()) return 0;
    busy_ = dirs[i].path;
    for (std::size_t k = i; k < dirs.size(); ++k) ::close(dirs[k].fd);
    Release();
    return 1;
}

}  // namespace kes
