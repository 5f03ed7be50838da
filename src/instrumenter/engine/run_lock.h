#pragma once
// One run at a time on a project: an exclusive lock on a file in the project directory, held
// while the run goes on and released by the system when the process ends, however it ends.
#include <string>

namespace kes {

class RunLock {
public:
    RunLock() = default;
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    // Unlocks, and deletes the lock file while it is still the one locked, when it is ours.
    ~RunLock();

    // 0 locked; 1 another process holds the lock; -1 no lock could be taken (ErrorText).
    int Take(const std::string& lockPath);
    const std::string& ErrorText() const { return error_; }

private:
    int fd_ = -1;
    std::string path_;
    std::string error_;
};

// The lock file of the project in ProjectDir (ending with "/").
std::string RunLockPath(const std::string& projectDir);

}  // namespace kes
