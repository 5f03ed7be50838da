#include "support/read_cache.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <unordered_map>

namespace kes {

namespace {

// What identifies one version of a file without reading it.
struct Stamp {
    std::uint64_t Dev = 0, Ino = 0, Size = 0;
    // A file made unreadable reads as an error again, as it would from the disk.
    std::uint32_t Mode = 0, Uid = 0, Gid = 0;
    // The change time too: a user can put the modification time back, never this one.
    std::int64_t MSec = 0, CSec = 0, BSec = 0;
    std::uint32_t MNsec = 0, CNsec = 0, BNsec = 0;
    bool operator==(const Stamp&) const = default;
};

struct Entry {
    Stamp Was;
    std::string Bytes;
    bool Held = false;  // false: read once, only its name is known
    std::uint64_t LastUse = 0;
};

// Names read once, kept to know a second read; past this many they are forgotten.
constexpr std::size_t kMaxNames = 65536;

struct Cache {
    bool On = false;
    std::size_t Max = 0, Held = 0, Hits = 0;
    std::int64_t SettledNs = kReadCacheSettledNs;
    std::uint64_t Clock = 0;
    std::unordered_map<std::string, Entry> Files;

    void Clear() {
        Files.clear();
        Held = Hits = 0;
        Clock = 0;
    }
    void Unhold(Entry& k) {
        if (k.Held) Held -= k.Bytes.size();
        k.Held = false;
        std::string().swap(k.Bytes);
    }
    void Drop(std::unordered_map<std::string, Entry>::iterator it) {
        if (it->second.Held) Held -= it->second.Bytes.size();
        Files.erase(it);
    }
    void MakeRoom(std::size_t need) {
        while (Held + need > Max) {
            auto oldest = Files.end();
            for (auto it = Files.begin(); it != Files.end(); ++it)
                if (it->second.Held && (oldest == Files.end() || it->second.LastUse < oldest->second.LastUse))
                    oldest = it;
            if (oldest == Files.end()) return;
            Drop(oldest);
        }
    }
};

Cache& TheCache() {
    static Cache c;
    return c;
}

Stamp StampOf(const struct statx& st) {
    Stamp s;
    s.Dev = (static_cast<std::uint64_t>(st.stx_dev_major) << 32) | st.stx_dev_minor;
    s.Ino = st.stx_ino;
    s.Size = st.stx_size;
    s.Mode = st.stx_mode;
    s.Uid = st.stx_uid;
    s.Gid = st.stx_gid;
    s.MSec = st.stx_mtime.tv_sec;
    s.MNsec = st.stx_mtime.tv_nsec;
    s.CSec = st.stx_ctime.tv_sec;
    s.CNsec = st.stx_ctime.tv_nsec;
    if ((st.stx_mask & STATX_BTIME) != 0) {
        s.BSec = st.stx_btime.tv_sec;
        s.BNsec = st.stx_btime.tv_nsec;
    }
    return s;
}

bool SettledSince(std::int64_t sec, std::uint32_t nsec, std::int64_t settledNs) {
    timespec now {};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
    const std::int64_t age = (static_cast<std::int64_t>(now.tv_sec) - sec) * 1'000'000'000 +
                             (static_cast<std::int64_t>(now.tv_nsec) - static_cast<std::int64_t>(nsec));
    return age >= (nsec == 0 ? std::max(settledNs, kReadCacheCoarseNs) : settledNs);
}

// Both times: a write and a put-back modification time in the tick of the change time seen
// would leave every part of the stamp as it was.
bool Settled(const Stamp& s, std::int64_t settledNs) {
    return SettledSince(s.MSec, s.MNsec, settledNs) && SettledSince(s.CSec, s.CNsec, settledNs);
}

}  // namespace

ReadCacheScope::ReadCacheScope(std::size_t maxBytes, std::int64_t settledNs)
    : oldMax_(TheCache().Max), oldSettled_(TheCache().SettledNs), oldOn_(TheCache().On) {
    Cache& c = TheCache();
    c.Clear();
    c.Max = maxBytes;
    c.SettledNs = settledNs;
    c.On = true;
}

ReadCacheScope::~ReadCacheScope() {
    Cache& c = TheCache();
    c.Clear();
    c.Max = oldMax_;
    c.SettledNs = oldSettled_;
    c.On = oldOn_;
}

bool ReadCacheOn() { return TheCache().On; }

bool ReadCached(const std::string& name, std::string& out) {
    Cache& c = TheCache();
    if (!c.On) return false;
    const auto it = c.Files.find(name);
    if (it == c.Files.end() || !it->second.Held) return false;
    struct statx st {};
    if (::statx(AT_FDCWD, name.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) != 0 || !S_ISREG(st.stx_mode) ||
        !(StampOf(st) == it->second.Was)) {
        // Read again from the disk, and kept again: the name is one that is read often.
        c.Unhold(it->second);
        return false;
    }
    out = it->second.Bytes;
    it->second.LastUse = ++c.Clock;
    ++c.Hits;
    return true;
}

void NoteWholeRead(const std::string& name, const struct statx& st, const std::string& bytes) {
    Cache& c = TheCache();
    if (!c.On || !S_ISREG(st.stx_mode)) return;
    const Stamp s = StampOf(st);
    auto it = c.Files.find(name);
    if (it == c.Files.end()) {
        if (c.Files.size() >= kMaxNames) {
            for (auto k = c.Files.begin(); k != c.Files.end();)
                k = k->second.Held ? std::next(k) : c.Files.erase(k);
            if (c.Files.size() >= kMaxNames) return;
        }
        Entry& n = c.Files[name];
        n.Was = s;
        return;
    }
    // The bytes must be those of the file as stamped: it did not change while it was read.
    c.Unhold(it->second);
    it->second.Was = s;
    if (bytes.size() != s.Size || !Settled(s, c.SettledNs) || bytes.size() > c.Max / 4) return;
    c.MakeRoom(bytes.size());  // drops held entries only, never this one
    Entry& k = it->second;
    k.Bytes = bytes;
    k.Held = true;
    k.LastUse = ++c.Clock;
    c.Held += bytes.size();
}

void ForgetCached(const std::string& name) {
    Cache& c = TheCache();
    if (!c.On) return;
    const auto it = c.Files.find(name);
    if (it != c.Files.end()) c.Drop(it);
}

std::size_t ReadCacheHeldBytes() { return TheCache().Held; }
std::size_t ReadCacheHits() { return TheCache().Hits; }

}  // namespace kes
