#pragma once
// A full disk for the tests: while one lives, a file of this process grows no further than the
// bytes given, and a write beyond them fails (EFBIG) instead of ending the program.
#include <sys/resource.h>

#include <csignal>

namespace kes::testfiles {

class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes) {
        oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &was_);
        rlimit small = was_;
        small.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~TFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &was_);
        std::signal(SIGXFSZ, oldSignal_);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit was_{};
    void (*oldSignal_)(int) = nullptr;
};

}  // namespace kes::testfiles
