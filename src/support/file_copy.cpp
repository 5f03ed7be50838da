#include "support/file_copy.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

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

// A block for a file of Size bytes: no larger than the file (a fresh block costs a page fault
// per page it spans), and left unset (it is read into).
struct Block {
    explicit Block(off_t size)
        : bytes(size > 0 && static_cast<std::uint64_t>(size) < kCopyBlockSize ? static_cast<std::size_t>(size) + 1
                                                                              : kCopyBlockSize),
          data(new char[bytes]) {}
    std::size_t bytes;
    std::unique_ptr<char[]> data;
};

// The rest of In (read from its start; put back there) and the file Name hold the same bytes.
bool SameBytes(int in, const std::string& name, off_t size) {
    const int other = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (other < 0) return false;
    bool same = true;
    Block blockA(size), blockB(size);
    char* a = blockA.data.get();
    char* b = blockB.data.get();
    while (same) {
        const ssize_t n = ::read(in, a, blockA.bytes);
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

    int in = ::open(sourceFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return Fail(errorText, kCopyOpenFailed, SysText("cannot open", sourceFile));
    struct stat src {};
    if (::fstat(in, &src) != 0 || !S_ISREG(src.st_mode)) {
        if (S_ISDIR(src.st_mode)) errno = EISDIR;
        std::string why = SysText("cannot copy", sourceFile);
        ::close(in);
        return Fail(errorText, kCopyOpenFailed, why);
    }
    // Copying a file onto itself would only put its own bytes back, at the risk of losing them.
    struct stat dst {};
    const bool destThere = ::stat(dest.c_str(), &dst) == 0;
    if (destThere && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
        ::close(in);
        return kCopySameFile;
    }

    // A destination that holds these bytes already (the copy of an earlier run) stays as it is:
    // rewriting and syncing it would only cost time.
    if (destThere && S_ISREG(dst.st_mode) && dst.st_size == src.st_size && SameBytes(in, dest, src.st_size)) {
        ::close(in);
        struct timespec times[2] = {src.st_mtim, src.st_mtim};
        ::utimensat(AT_FDCWD, dest.c_str(), times, 0);
        return kCopyOk;
    }

    SafeFileWriter out;
    if (out.Begin(dest) != kSaveOk) {
        ::close(in);
        return Fail(errorText, kCopyCreateFailed, out.ErrorText());
    }
    Block buffer(src.st_size);
    char* block = buffer.data.get();
    for (;;) {
        ssize_t n = ::read(in, block, buffer.bytes);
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
    ::utimensat(AT_FDCWD, dest.c_str(), times, 0);
    return kCopyOk;
}

}  // namespace kes
