#include "instrumenter/engine/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
    // A run that ends deletes the file it locked: a waiting run may then hold a lock on a name
    // that is gone, so the name is checked again after each lock.
    for (int tries = 0; tries < 100; ++tries) {
        bool created = true;
        int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0 && errno == EEXIST) {
            created = false;
            fd = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0 && errno == ENOENT) continue;
        }
        if (fd < 0) {
            error_ = std::strerror(errno);
            return -1;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            if (err == EWOULDBLOCK) return 1;
            error_ = std::strerror(err);
            return -1;
        }
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && ::stat(lockPath.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            if (created) {
                const ssize_t n = ::write(fd, kLockText, sizeof kLockText - 1);
                (void)n;  // a lock file without its text is only left behind, never a fault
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

}  // namespace kes
