#pragma once
// Replacing a file so that it is either the new text in full or untouched: the bytes go to a
// fresh temporary file in the same directory (created with O_EXCL, never over an existing
// name), every write is checked, the file is flushed and synced, then renamed over the name.
// On any failure the temporary file is removed and the target stays as it was.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace kes {

constexpr std::int32_t kSaveOk = 0;
constexpr std::int32_t kSaveCreateFailed = -2;  // no temporary file could be created
constexpr std::int32_t kSaveWriteFailed = -3;   // write, flush or sync failed (disk full, I/O)
constexpr std::int32_t kSaveRenameFailed = -4;  // the rename over the target failed

// The system calls of a save. Tests install their own (SetSaveOps) to simulate a full disk,
// a failing sync or rename; each has the contract of the POSIX call of the same name.
class SaveOps {
public:
    virtual ~SaveOps() = default;
    virtual int Open(const char* path, int flags, mode_t mode);
    virtual ssize_t Write(int fd, const void* data, std::size_t count);
    virtual int Fsync(int fd);
    virtual int Close(int fd);
    virtual int Rename(const char* from, const char* to);
    virtual int Link(const char* from, const char* to);
};

// Installs the operations used by every later save; null restores the real ones. Returns the
// previous ones (null when the real ones were in use).
SaveOps* SetSaveOps(SaveOps* ops);

// Name of the n-th temporary candidate for Target: "." + file name + ".kes~" + n, in the
// directory of Target. Candidates that exist already are skipped, never replaced.
std::string SaveTempName(const std::string& target, int n);

// The same in steps, for copies that stream: Begin, Append as often as needed, Commit. A
// writer dropped before Commit removes its temporary file.
class SafeFileWriter {
public:
    SafeFileWriter() = default;
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    std::int32_t Begin(const std::string& target, const std::string& modeFrom = {});
    std::int32_t Append(std::string_view bytes);
    std::int32_t Commit();  // flush, sync, close, rename over the target
    // As Commit, but never over an existing target (kSaveRenameFailed with EEXIST).
    std::int32_t CommitNew();
    void Abort();
    const std::string& ErrorText() const { return error_; }
    const std::string& TempName() const { return temp_; }

private:
    std::int32_t Finish(bool replace);
    std::int32_t Fail(std::int32_t code, const char* step);
    std::string target_, temp_, error_;
    int fd_ = -1;
};

// Writes Bytes as the new content of Target. The new file gets the permission bits of
// ModeFrom when that names an existing file, else those of Target when it exists, else
// 0666 less the umask. Returns kSaveOk or a negative code; ErrorText (when given) receives
// the failing step and the system's message.
std::int32_t SaveFileSafely(const std::string& target, std::string_view bytes,
                            const std::string& modeFrom = {}, std::string* errorText = nullptr);

// Syncs Dir so that renames in it are durable; while a DeferDirectorySyncs lives, the sync is
// put off until the last one ends (one sync per directory for a run over many files).
void SyncDirectory(const std::string& Dir);
class DeferDirectorySyncs {
public:
    DeferDirectorySyncs();
    ~DeferDirectorySyncs();
    DeferDirectorySyncs(const DeferDirectorySyncs&) = delete;
    DeferDirectorySyncs& operator=(const DeferDirectorySyncs&) = delete;
};

// Renames From to To unless To exists (then -1 with EEXIST). 0 or -1 with errno set.
int RenameNoReplace(const std::string& from, const std::string& to);

// Gives the file Name the second name Backup, so that the backup is never the only copy: a
// hard link, or where the file system or its rules refuse one, a copy written and synced
// under a temporary name first and then given the name. An existing Backup is never replaced.
// kSaveOk or a negative code (kSaveRenameFailed with EEXIST: Backup exists); ErrorText (when
// given) receives the failing step.
std::int32_t MakeBackupName(const std::string& name, const std::string& backup,
                            std::string* errorText = nullptr);

// Opens Path for reading only when it is a regular file (links followed): a named pipe, a device
// or a socket in a file's place is never waited on or read. The descriptor (blocking, close on
// exec) or -1 with errno set, kNotRegularFile for a file of another kind.
int OpenRegularForReading(const std::string& path);
// The same for any open(2) Flags (a writer's O_WRONLY | O_CREAT | O_TRUNC): a name that holds
// no file yet is created as a regular one; any other kind of file is refused without waiting.
int OpenRegularFile(const std::string& path, int flags, int mode = 0666);
// The whole of a regular file (as OpenRegularForReading); false when it cannot be read.
bool ReadRegularFile(const std::string& path, std::string& out);
// errno of OpenRegularForReading for a file that is not a regular one; no open() gives it.
constexpr int kNotRegularFile = EMEDIUMTYPE;
// The system's message for Err, and "not a regular file" for kNotRegularFile.
std::string OpenErrorText(int err);

}  // namespace kes
