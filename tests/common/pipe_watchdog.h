#pragma once
// Named pipes in place of files, for the tests that a reader or writer never waits on one. A
// call that does wait is released by the watchdog, which opens the pipe's other end, and the
// test fails instead of hanging.
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kes::testfiles {

inline bool MakePipe(const std::string& path) { return ::mkfifo(path.c_str(), 0644) == 0; }

inline bool IsPipe(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Runs Call; true when it waited on the pipe Path until the watchdog let it go. The bound
// only ends a call that would wait for ever: a call that does not wait returns at once.
inline bool WaitsOnPipe(const std::string& path, const std::function<void()>& call) {
    // A writer let go finds no reader: a failed write, not the end of the test program.
    void (*oldPipe)(int) = std::signal(SIGPIPE, SIG_IGN);
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread t([&] {
        call();
        std::lock_guard<std::mutex> lock(m);
        done = true;
        cv.notify_one();
    });
    bool waited = false;
    {
        std::unique_lock<std::mutex> lock(m);
        if (!cv.wait_for(lock, std::chrono::seconds(30), [&] { return done; })) waited = true;
    }
    // Both ends at once never block, and free an open or a read waiting for the other side.
    while (waited) {
        const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        std::unique_lock<std::mutex> lock(m);
        if (cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; })) break;
    }
    t.join();
    std::signal(SIGPIPE, oldPipe);
    return waited;
}

}  // namespace kes::testfiles
