#pragma once
// One run at a time on a project: an exclusive lock on a file in the project directory, held
// while the run goes on and released by the system when the process ends, however it ends.
// One run at a time in a directory too: two projects may share one, so each run also locks
// every directory it may write, on the directory itself (no file is made there).
#include <string>
#include <vector>

namespace kes {

class RunLock {
public:
    RunLock() = default;
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    // Unlocks, and deletes the lock file while it is still the one locked, when it is ours.
    ~RunLock();

    // 0 locked; 1 another process holds the lock; -1 no lock could be taken (ErrorText; a
    // link, a directory or any other file that is no plain file in its place, or the system's
    // refusal). An empty file that no one holds is one a run left before it wrote its text:
    // it is taken as ours.
    int Take(const std::string& lockPath);
    const std::string& ErrorText() const { return error_; }
    // The failure is the file in the lock's place, which the user may remove.
    bool InTheWay() const { return inTheWay_; }

private:
    int fd_ = -1;
    std::string path_;
    std::string error_;
    bool inTheWay_ = false;
};

// The lock file of the project in ProjectDir (ending with "/").
std::string RunLockPath(const std::string& projectDir);

// Locks on the directories a run may write, held until destroyed. A run may write below each
// of them as well, so each is locked exclusively and each directory above it shared: two runs
// clash when one may write where the other may. All are taken in the order of their real
// paths, so that of two runs that clash at least one goes ahead.
class DirectoryLocks {
public:
    DirectoryLocks() = default;
    DirectoryLocks(const DirectoryLocks&) = delete;
    DirectoryLocks& operator=(const DirectoryLocks&) = delete;
    ~DirectoryLocks();

    // 0 all taken (directories that cannot be resolved or opened are left out: no file is
    // written there); 1 another run holds Busy(), and nothing is held.
    int Take(const std::vector<std::string>& writeDirs);
    const std::string& Busy() const { return busy_; }

private:
    void Release();
    std::vector<int> fds_;
    std::string busy_;
};

}  // namespace kes
