#include "support/file_copy.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/safe_save.h"

namespace kes {

namespace {

std::int32_t Fail(std::string* errorText, std::int32_t code, const std::string& what) {
    if (errorText) *errorText = what;
    return code;
}

std::string SysText(const std::string& step, const std::string& name) {
    return step + " " + name + ": " + std::strerror(errno);
}

// The rest of In (read from its start; put back there) and the file Name hold the same bytes.
bool SameBytes(int in, const std::string& name) {
    const int other = OpenRegularForReading(name);
    if (other < 0) return false;
    bool same = true;
    char a[kCopyBlockSize * 8], b[kCopyBlockSize * 8];
    while (same) {
        const ssize_t n = ::read(in, a, sizeof a);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            char c;
            same = n == 0 && ::read(other, &c, 1) == 0;
            break;
        }
        ssize_t got = 0;
        while (got < n) {
            const ssize_t m = ::read(other, b + got, static_cast<std::size_t>(n - got));
            if (m < 0 && errno == EINTR) continue;
            if (m <= 0) break;
            got += m;
        }
        same = got == n && std::memcmp(a, b, static_cast<std::size_t>(n)) == 0;
    }
    ::close(other);
    ::lseek(in, 0, SEEK_SET);
    return same;
}

}  // namespace

std::int32_t CopyFileUTF8Blocks(const std::string& sourceFile, const std::string& destDir,
                                std::string* errorText) {
    if (errorText) errorText->clear();
    auto slash = sourceFile.rfind('/');
    const std::string dest =
        destDir + (slash == std::string::npos ? sourceFile : sourceFile.substr(slash + 1));

    int in = OpenRegularForReading(sourceFile);
    if (in < 0)
        return Fail(errorText, kCopyOpenFailed,
                    (errno == EISDIR || errno == kNotRegularFile ? "cannot copy " : "cannot open ") + sourceFile + ": " + OpenErrorText(errno));
    struct stat src {};
    if (::fstat(in, &src) != 0) {
        std::string why = SysText("cannot copy", sourceFile);
        ::close(in);
        return Fail(errorText, kCopyOpenFailed, why);
    }
    // Copying a file onto itself would only put its own bytes back, at the risk of losing them.
    struct stat dst {};
    if (::stat(dest.c_str(), &dst) == 0 && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
        ::close(in);
        return kCopySameFile;
    }

    // A destination that holds these bytes already (the copy of an earlier run) stays as it is:
    // rewriting and syncing it would only cost time. Not a link or a file with other names,
    // though: its time is another file's; the copy takes its place instead.
    if (::lstat(dest.c_str(), &dst) == 0 && S_ISREG(dst.st_mode) && dst.st_nlink == 1 &&
        dst.st_size == src.st_size && SameBytes(in, dest)) {
        ::close(in);
        struct timespec times[2] = {src.st_mtim, src.st_mtim};
        ::utimensat(AT_FDCWD, dest.c_str(), times, AT_SYMLINK_NOFOLLOW);
        return kCopyOk;
    }

    SafeFileWriter out;
    if (out.Begin(dest) != kSaveOk) {
        ::close(in);
        return Fail(errorText, kCopyCreateFailed, out.ErrorText());
    }
    char block[kCopyBlockSize];
    for (;;) {
        ssize_t n = ::read(in, block, sizeof block);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::string why = SysText("cannot read", sourceFile);
            ::close(in);
            return Fail(errorText, kCopyReadFailed, why);
        }
        if (n == 0) break;
        if (out.Append(std::string_view(block, static_cast<std::size_t>(n))) != kSaveOk) {
            ::close(in);
            return Fail(errorText, kCopyWriteFailed, out.ErrorText());
        }
    }
    ::close(in);
    if (out.Commit() != kSaveOk) return Fail(errorText, kCopyWriteFailed, out.ErrorText());
    struct timespec times[2] = {src.st_mtim, src.st_mtim};
    ::utimensat(AT_FDCWD, dest.c_str(), times, AT_SYMLINK_NOFOLLOW);
    return kCopyOk;
}

}  // namespace kes
