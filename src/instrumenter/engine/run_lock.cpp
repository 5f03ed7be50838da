#include "instrumenter/engine/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kes {

std::string RunLockPath(const std::string& projectDir) { return projectDir + "profile.lck"; }

int RunLock::Take(const std::string& lockPath) {
    path_ = lockPath;
    // A run that ends deletes the file it locked: a waiting run may then hold a lock on a name
    // that is gone, so the name is checked again after each lock.
    for (int tries = 0; tries < 100; ++tries) {
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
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
    ::unlink(path_.c_str());
    ::close(fd_);
}

}  // namespace kes
