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
    if (::stat(dest.c_str(), &dst) == 0 && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
        ::close(in);
        return kCopySameFile;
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
    ::utimensat(AT_FDCWD, dest.c_str(), times, 0);
    return kCopyOk;
}

}  // namespace kes
