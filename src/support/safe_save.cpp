#include "support/safe_save.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/read_cache.h"

namespace kes {

int SaveOps::Open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t SaveOps::Write(int fd, const void* data, std::size_t count) {
    return ::write(fd, data, count);
}
int SaveOps::Fsync(int fd) { return ::fsync(fd); }
int SaveOps::Close(int fd) { return ::close(fd); }
int SaveOps::Rename(const char* from, const char* to) { return ::rename(from, to); }
int SaveOps::Link(const char* from, const char* to) { return ::link(from, to); }

namespace {

SaveOps g_realOps;
SaveOps* g_ops = nullptr;

SaveOps& Ops() { return g_ops ? *g_ops : g_realOps; }

// Enough tries to step over leftovers of earlier crashes, few enough to end fast.
constexpr int kTempTries = 100;

std::string DirOf(const std::string& path) {
    auto p = path.rfind('/');
    return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

// Directories whose renames are not yet synced, while syncs are deferred. The umask is read
// once for such a run over many files (reading it means setting it twice).
struct DirectorySyncs {
    int deferred = 0;
    std::set<std::string> pending;
    bool umaskKnown = false;
    mode_t umask = 0;
};

DirectorySyncs& Syncs() {
    static DirectorySyncs s;
    return s;
}

mode_t CurrentUmask() {
    DirectorySyncs& s = Syncs();
    if (s.deferred > 0 && s.umaskKnown) return s.umask;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (s.deferred > 0) {
        s.umask = mask;
        s.umaskKnown = true;
    }
    return mask;
}

bool UmaskIsCheap() { return Syncs().deferred > 0; }

// The process never changes its user or group.
uid_t EffectiveUid() {
    static const uid_t id = ::geteuid();
    return id;
}

gid_t EffectiveGid() {
    static const gid_t id = ::getegid();
    return id;
}

}  // namespace

SaveOps* SetSaveOps(SaveOps* ops) {
    SaveOps* old = g_ops;
    g_ops = ops;
    return old;
}

std::string SaveTempName(const std::string& target, int n) {
    auto p = target.rfind('/');
    std::string dir = p == std::string::npos ? std::string() : target.substr(0, p + 1);
    std::string name = p == std::string::npos ? target : target.substr(p + 1);
    return dir + "." + name + ".kes~" + std::to_string(n);
}

SafeFileWriter::~SafeFileWriter() { Abort(); }

std::int32_t SafeFileWriter::Fail(std::int32_t code, const char* step) {
    int err = errno;
    error_ = std::string(step) + " " + (temp_.empty() ? target_ : temp_) + ": " + std::strerror(err);
    Abort();
    return code;
}

void SafeFileWriter::Abort() {
    if (fd_ >= 0) {
        Ops().Close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

std::int32_t SafeFileWriter::Begin(const std::string& target, const std::string& modeFrom) {
    Abort();
    target_ = target;
    error_.clear();
    // The permission bits the new file gets; without a model the umask decides as for a
    // plain create.
    bool haveMode = false;
    mode_t mode = 0666;
    struct stat st {};
    if (!modeFrom.empty() && ::stat(modeFrom.c_str(), &st) == 0) {
        haveMode = true;
    } else if (::stat(target.c_str(), &st) == 0) {
        haveMode = true;
    }
    if (haveMode) mode = st.st_mode & 07777;
    // Plain permission bits the umask leaves alone are given by the create itself; where the
    // umask is not known at no cost they are set afterwards.
    const bool maskKnown = !haveMode || UmaskIsCheap();
    const mode_t mask = maskKnown ? CurrentUmask() : 0;
    const mode_t wanted = haveMode ? mode : mode & ~mask;
    const bool createGives = maskKnown && (wanted & ~mode_t(0777)) == 0 && (wanted & mask) == 0;
    for (int n = 0; n < kTempTries; ++n) {
        std::string name = SaveTempName(target, n);
        int fd = Ops().Open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createGives ? wanted : 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            temp_.clear();
            return Fail(kSaveCreateFailed, "cannot create");
        }
        fd_ = fd;
        temp_ = name;
        // Keep the owner where we may (as root); anyone else keeps what the create gave.
        if (haveMode && (st.st_uid != EffectiveUid() || st.st_gid != EffectiveGid()))
            (void)!::fchown(fd_, st.st_uid, st.st_gid);
        if (!createGives && ::fchmod(fd_, wanted) != 0) return Fail(kSaveCreateFailed, "cannot set mode of");
        return kSaveOk;
    }
    errno = EEXIST;
    return Fail(kSaveCreateFailed, "no free temporary name for");
}

std::int32_t SafeFileWriter::Append(std::string_view bytes) {
    if (fd_ < 0) {
        errno = EBADF;
        return Fail(kSaveWriteFailed, "not open:");
    }
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = Ops().Write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(kSaveWriteFailed, "cannot write");
        }
        if (n == 0) {
            errno = ENOSPC;
            return Fail(kSaveWriteFailed, "cannot write");
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return kSaveOk;
}

std::int32_t SafeFileWriter::Commit() { return Finish(true); }

std::int32_t SafeFileWriter::CommitNew() { return Finish(false); }

std::int32_t SafeFileWriter::Finish(bool replace) {
    if (fd_ < 0) {
        errno = EBADF;
        return Fail(kSaveWriteFailed, "not open:");
    }
    if (Ops().Fsync(fd_) != 0) return Fail(kSaveWriteFailed, "cannot sync");
    int fd = fd_;
    fd_ = -1;
    if (Ops().Close(fd) != 0) return Fail(kSaveWriteFailed, "cannot close");
    ForgetCached(target_);
    if ((replace ? Ops().Rename(temp_.c_str(), target_.c_str()) : RenameNoReplace(temp_, target_)) != 0)
        return Fail(kSaveRenameFailed, "cannot rename");
    temp_.clear();
    SyncDirectory(DirOf(target_));
    return kSaveOk;
}

namespace {

void SyncDirectoryNow(const std::string& dir) {
    int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

}  // namespace

// Makes the rename itself durable; a failure here leaves a complete file either way (until
// the directory is synced a crash leaves the old text, never a partial one).
void SyncDirectory(const std::string& dir) {
    if (Syncs().deferred > 0) {
        Syncs().pending.insert(dir);
        return;
    }
    SyncDirectoryNow(dir);
}

DeferDirectorySyncs::DeferDirectorySyncs() { ++Syncs().deferred; }

DeferDirectorySyncs::~DeferDirectorySyncs() {
    if (--Syncs().deferred > 0) return;
    Syncs().umaskKnown = false;
    for (const std::string& dir : Syncs().pending) SyncDirectoryNow(dir);
    Syncs().pending.clear();
}

int RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // File systems without the flag: the test and the rename are two steps there.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.c_str(), to.c_str());
}

std::int32_t MakeBackupName(const std::string& name, const std::string& backup,
                            std::string* errorText) {
    auto fail = [&](std::int32_t code, const std::string& why) {
        if (errorText) *errorText = why;
        return code;
    };
    if (Ops().Link(name.c_str(), backup.c_str()) == 0) return kSaveOk;
    const int err = errno;
    // Only a refused second name falls back to a copy; anything else (the name exists, the
    // directory is locked) would fail for the copy as well.
    if (err != EPERM && err != EMLINK && err != ENOTSUP && err != EOPNOTSUPP && err != ENOSYS &&
        err != EXDEV)
        return fail(err == EEXIST ? kSaveRenameFailed : kSaveCreateFailed,
                    "cannot link " + backup + ": " + std::strerror(err));
    const int in = OpenRegularForReading(name);
    if (in < 0) return fail(kSaveCreateFailed, "cannot open " + name + ": " + OpenErrorText(errno));
    SafeFileWriter out;
    std::int32_t rc = out.Begin(backup, name);
    char block[65536];
    while (rc == kSaveOk) {
        const ssize_t n = ::read(in, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const std::string why = "cannot read " + name + ": " + std::strerror(errno);
            ::close(in);
            return fail(kSaveWriteFailed, why);
        }
        if (n == 0) break;
        rc = out.Append(std::string_view(block, static_cast<std::size_t>(n)));
    }
    ::close(in);
    if (rc == kSaveOk) rc = out.CommitNew();
    if (rc != kSaveOk) return fail(rc, out.ErrorText());
    if (errorText) errorText->clear();
    return kSaveOk;
}

std::int32_t SaveFileSafely(const std::string& target, std::string_view bytes,
                            const std::string& modeFrom, std::string* errorText) {
    SafeFileWriter w;
    std::int32_t rc = w.Begin(target, modeFrom);
    if (rc == kSaveOk) rc = w.Append(bytes);
    if (rc == kSaveOk) rc = w.Commit();
    if (errorText) *errorText = rc == kSaveOk ? std::string() : w.ErrorText();
    return rc;
}

int OpenRegularFile(const std::string& path, int flags, int mode) {
    // A device is not even opened: opening one can act (a tape rewinds, a line hangs up).
    struct stat before {};
    if (::stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) {
        errno = S_ISDIR(before.st_mode) ? EISDIR : kNotRegularFile;
        return -1;
    }
    // Without O_NONBLOCK the open itself waits for a pipe's writer, and one may have been put
    // in the file's place since the test above.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, static_cast<mode_t>(mode));
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = errno;
        ::close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : st.st_mode != 0 ? kNotRegularFile : err;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int OpenRegularForReading(const std::string& path) { return OpenRegularFile(path, O_RDONLY); }

bool ReadRegularFile(const std::string& path, std::string& out) {
    out.clear();
    const int fd = OpenRegularForReading(path);
    if (fd < 0) return false;
    char block[16384];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return n == 0;
        }
        out.append(block, static_cast<std::size_t>(n));
    }
}

std::string OpenErrorText(int err) {
    return err == kNotRegularFile ? std::string("not a regular file") : std::string(std::strerror(err));
}

}  // namespace kes
