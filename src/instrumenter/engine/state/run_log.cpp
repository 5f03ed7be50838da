#include "instrumenter/engine/state/run_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "support/log_sink.h"
#include "support/safe_save.h"

namespace kes {

namespace {

// A new file under a fresh name beside Name, renamed over it: the link or the name goes, what
// it led to keeps its bytes. -1 with errno set.
int ReplaceByNewFile(const std::string& name) {
    for (int n = 0; n < 100; ++n) {
        const std::string temp = SaveTempName(name, n);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return -1;
        if (::rename(temp.c_str(), name.c_str()) == 0) return fd;
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        errno = err;
        return -1;
    }
    errno = EEXIST;
    return -1;
}

// A pipe or a socket in the log's place, for the log's first "***" line; empty for a device
// (or anything else), which is neither written nor replaced: the run is refused.
std::string KindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    return std::string();
}

// The file the log goes to, made the run's own: -1 with errno set.
int OpenOwnFile(const std::string& name, std::string& replaced) {
    replaced.clear();
    struct stat st {};
    // Not even opened: opening a device may set it going.
    if (::lstat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) {
        replaced = KindOf(st.st_mode);
        if (replaced.empty()) {
            errno = kNotRegularFile;
            return -1;
        }
        return ReplaceByNewFile(name);
    }
    // O_NONBLOCK: the open never waits for a pipe's reader. A pipe, a device or a socket is
    // never written: a pipe that some process holds open and never reads would hold the run
    // once it is full, half way through the sources.
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0 && errno != ELOOP && errno != ENXIO) return -1;
    if (fd < 0 && errno == ENXIO) {
        // A pipe without a reader, or a socket.
        const int err = errno;
        if (::lstat(name.c_str(), &st) != 0 || KindOf(st.st_mode).empty()) {
            errno = err;
            return -1;
        }
        replaced = KindOf(st.st_mode);
    } else if (fd < 0) {
        char to[PATH_MAX];
        const ssize_t n = ::readlink(name.c_str(), to, sizeof to - 1);
        replaced = "a symbolic link" + (n > 0 ? " to " + std::string(to, static_cast<std::size_t>(n)) : std::string());
    } else if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    } else if (!S_ISREG(st.st_mode)) {
        replaced = KindOf(st.st_mode);
        ::close(fd);
        if (replaced.empty()) {
            errno = kNotRegularFile;
            return -1;
        }
    } else if (st.st_nlink > 1) {
        replaced = "a file with " + std::to_string(st.st_nlink) + " names";
        ::close(fd);
    } else {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // Emptied only now: a file with other names keeps its text.
        if (::ftruncate(fd, 0) != 0) {
            const int err = errno;
            ::close(fd);
            errno = err;
            return -1;
        }
        return fd;
    }
    return ReplaceByNewFile(name);
}

}  // namespace

TLogFiler::TLogFiler(LogSink* sink) : Sink(sink) {}

// A log left open at the end of a run is still closed, so its lines are not lost.
TLogFiler::~TLogFiler() { CloseLog(); }

bool TLogFiler::OpenLog(const std::string& fileName) {
    CloseLog();
    LineCount = 0;
    Failed = false;
    Error.clear();
    Name = fileName;
    const int fd = OpenOwnFile(fileName, ReplacedWhat);
    LogFile = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (fd >= 0 && !LogFile) ::close(fd);
    if (!LogFile) {
        Failed = true;
        Error = OpenErrorText(errno);
    }
    if (Sink) Sink->Show();
    return LogFile != nullptr;
}

bool TLogFiler::WriteLogLine(const std::string& line) {
    ++LineCount;
    if (Sink) Sink->Add(line);
    if (!LogFile || Failed) {
        if (Error.empty()) Error = "the log is not open";
        Failed = true;
        return false;
    }
    // Flushed per line: a full disk shows up at the line that did not fit, not at the close.
    bool ok = std::fwrite(line.data(), 1, line.size(), LogFile) == line.size() &&
              std::fputc('\n', LogFile) != EOF && std::fflush(LogFile) == 0;
    if (!ok && !Failed) Error = std::strerror(errno);
    if (!ok) Failed = true;
    return ok;
}

bool TLogFiler::CloseLog() {
    if (!LogFile) return !Failed;
    bool ok = std::fclose(LogFile) == 0;
    LogFile = nullptr;
    if (!ok && !Failed) Error = std::strerror(errno);
    if (!ok) Failed = true;
    return ok && !Failed;
}

}  // namespace kes
