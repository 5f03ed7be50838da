#pragma once
// Whole files kept in memory while a run lasts, for files that the run reads more than once
// (an include file is read again by every unit that includes it). A file's bytes are kept
// from its second read on, within a bound (the least recently used go first), and served
// only while one stat finds the same file (device, inode, birth time) with the same size,
// modification and change times, owner and permissions. Bytes whose modification or change
// time was too recent to tell a later write of the same size apart are not kept. A save through safe_save.h drops what is held for
// its target. Outside a ReadCacheScope nothing is kept and every read goes to the disk.
#include <cstddef>
#include <cstdint>
#include <string>

struct statx;

namespace kes {

constexpr std::size_t kReadCacheBytes = std::size_t{32} << 20;
// A write in the same clock tick as the modification time seen may leave that time as it was:
// bytes whose file changed less than this before they were read are not kept. A time of whole
// seconds may come from a file system that keeps no finer one (ext3, FAT: 2 s): such bytes
// wait for kReadCacheCoarseNs.
constexpr std::int64_t kReadCacheSettledNs = 50'000'000;
constexpr std::int64_t kReadCacheCoarseNs = 3'000'000'000;

// Keeping is on while the innermost scope lives; each scope starts and ends empty.
class ReadCacheScope {
public:
    explicit ReadCacheScope(std::size_t maxBytes = kReadCacheBytes, std::int64_t settledNs = kReadCacheSettledNs);
    ~ReadCacheScope();
    ReadCacheScope(const ReadCacheScope&) = delete;
    ReadCacheScope& operator=(const ReadCacheScope&) = delete;

private:
    std::size_t oldMax_;
    std::int64_t oldSettled_;
    bool oldOn_;
};

bool ReadCacheOn();
// True with Out holding Name's bytes when they are held and the file is as when it was read.
bool ReadCached(const std::string& name, std::string& out);
// Name was read whole, from a descriptor whose statx is St (basic stats and birth time).
void NoteWholeRead(const std::string& name, const struct statx& st, const std::string& bytes);
// Name is about to be written or replaced by this run.
void ForgetCached(const std::string& name);

// For tests: bytes held now, and reads served from memory since the scope began.
std::size_t ReadCacheHeldBytes();
std::size_t ReadCacheHits();

}  // namespace kes
