// Files kept in memory during a run: a reader gets the bytes on disk whatever happened to the
// file between two reads, and memory stays within its bound.
#include <gtest/gtest.h>

#include "common/test_files.h"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "support/read_cache.h"
#include "support/safe_save.h"
#include "support/text_stream.h"

namespace kes {
namespace {

using testfiles::PutFile;

std::string ReadThrough(const std::string& path) {
    TTextStream r(path, kTextRead);
    return r.Status == kTextOpenFailed ? std::string("<failed>") : r.Bytes();
}

// Sets the file's modification time (seconds since the epoch, nanoseconds).
void SetMtime(const std::string& path, std::time_t sec, long nsec) {
    const timespec times[2] = {{0, UTIME_OMIT}, {sec, nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Same length, other bytes, same inode: the way a program that writes in place changes a file.
void OverwriteInPlace(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

timespec ChangeTime(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_ctim;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

class ReadCacheTest : public testfiles::TempDirTest {
protected:
    ReadCacheTest() : TempDirTest("kes_rcache") {}
    // A file last changed long ago: its bytes are kept from its second read on.
    std::string OldFile(const std::string& name, const std::string& bytes) {
        const std::string path = dir + name;
        PutFile(path, bytes);
        SetMtime(path, 1600000000, 123456789);
        return path;
    }
};

TEST_F(ReadCacheTest, AFileReadAgainComesFromMemoryWithTheSameBytes) {
    const std::string text = "unit a;\r\ninterface\r\n";
    const std::string path = OldFile("a.inc", text);
    {
        // Its change time is now: kept only when no time has to settle.
        const ReadCacheScope scope(kReadCacheBytes, 0);
        EXPECT_EQ(ReadThrough(path), text);
        EXPECT_EQ(ReadThrough(path), text);
        EXPECT_EQ(ReadCacheHits(), 0u);  // kept now, not yet served
        TTextStream r(path, kTextRead);
        EXPECT_EQ(ReadCacheHits(), 1u);
        EXPECT_EQ(r.Bytes(), text);
        EXPECT_EQ(r.FileSize, static_cast<std::int64_t>(text.size()));
        std::string line;
        r.ReadLn(line);
        EXPECT_EQ(line, "unit a;");
        EXPECT_EQ(r.LineEnd, TLineEnd::CRLF);
        EXPECT_EQ(r.TrimBytes, 0);
        // A head reader always goes to the disk.
        TTextStream head(path, std::size_t(4));
        EXPECT_EQ(head.Bytes(), "unit");
        EXPECT_EQ(ReadCacheHits(), 1u);
    }
    // Outside a run nothing is kept.
    EXPECT_EQ(ReadCacheHeldBytes(), 0u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadThrough(path), text);
    EXPECT_EQ(ReadCacheHeldBytes(), 0u);
    EXPECT_EQ(ReadCacheHits(), 0u);
}

// Whatever happens to a kept file between two readers, the second one reads what is on disk.
TEST_F(ReadCacheTest, AFileChangedBetweenReadsIsReadAgain) {
    const std::string before = "procedure P; begin Writeln(1); end;\n";
    const std::string after = "procedure P; begin Writeln(7); end;\n";
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> change;
        std::string expected;
    };
    const Case cases[] = {
        {"written in place, same size", [&](const std::string& p) { OverwriteInPlace(p, after); }, after},
        {"written in place, same size, its modification time put back",
         [&](const std::string& p) {
             // Until the change time moves on from the one read (it may keep a clock tick).
             const timespec was = ChangeTime(p);
             do {
                 OverwriteInPlace(p, after);
                 SetMtime(p, 1600000000, 123456789);
             } while (SameTime(ChangeTime(p), was));
         },
         after},
        {"replaced by another file of the same size and time",
         [&](const std::string& p) {
             const std::string other = p + ".new";
             PutFile(other, after);
             SetMtime(other, 1600000000, 123456789);
             ASSERT_EQ(std::rename(other.c_str(), p.c_str()), 0);
         },
         after},
        {"saved by the run", [&](const std::string& p) { ASSERT_EQ(SaveFileSafely(p, after), kSaveOk); }, after},
        {"grown", [&](const std::string& p) { PutFile(p, before + "end.\n"); }, before + "end.\n"},
        {"emptied", [&](const std::string& p) { PutFile(p, ""); }, ""},
        {"deleted", [&](const std::string& p) { ::unlink(p.c_str()); }, "<failed>"},
        {"a directory now", [&](const std::string& p) {
             ::unlink(p.c_str());
             ::mkdir(p.c_str(), 0755);
         },
         "<failed>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = OldFile("x.inc", before);
        {
            const ReadCacheScope scope(kReadCacheBytes, 0);
            ASSERT_EQ(ReadThrough(path), before);
            ASSERT_EQ(ReadThrough(path), before);
            ASSERT_EQ(ReadThrough(path), before);
            ASSERT_EQ(ReadCacheHits(), 1u);
            c.change(path);
            EXPECT_EQ(ReadThrough(path), c.expected);
        }
        std::remove(path.c_str());
        ::rmdir(path.c_str());
    }
}

// The time of a file changed just before it was read can stay the same through another write
// of the same size (one clock tick): such bytes are not kept.
TEST_F(ReadCacheTest, BytesOfAFileChangedJustBeforeTheReadAreNotKept) {
    const std::string before = "const A = 1;\n", after = "const A = 2;\n";
    struct Case {
        const char* what;
        std::time_t sec;
        long nsec;
    };
    const std::time_t now = std::time(nullptr);
    // Times ahead of the clock stand for "now" without depending on how fast the test runs.
    const Case cases[] = {
        {"a time with nanoseconds", now + 3600, 5},
        {"a time of whole seconds", now + 3600, 0},
        // Set back after the write: only the change time tells.
        {"an old time put back", 1600000000, 123456789},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir + "fresh.inc";
        PutFile(path, before);
        SetMtime(path, c.sec, c.nsec);
        const ReadCacheScope scope;
        ASSERT_EQ(ReadThrough(path), before);
        ASSERT_EQ(ReadThrough(path), before);
        OverwriteInPlace(path, after);
        SetMtime(path, c.sec, c.nsec);
        EXPECT_EQ(ReadThrough(path), after);
        EXPECT_EQ(ReadCacheHits(), 0u);
        EXPECT_EQ(ReadCacheHeldBytes(), 0u);
    }
}

TEST_F(ReadCacheTest, MemoryStaysWithinTheBoundAndTheLeastUsedGoFirst) {
    const std::string text(100, 'x');
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i) paths.push_back(OldFile("f" + std::to_string(i) + ".inc", text));
    const ReadCacheScope scope(450, 0);
    // f0 is read in between, so it is the most recently used when room is needed.
    for (const std::string& p : paths) {
        for (int k = 0; k < 2; ++k) ASSERT_EQ(ReadThrough(p), text);
        ASSERT_EQ(ReadThrough(paths[0]), text);
        EXPECT_LE(ReadCacheHeldBytes(), 450u);
    }
    EXPECT_EQ(ReadCacheHeldBytes(), 400u);
    const std::size_t hits = ReadCacheHits();
    ASSERT_EQ(ReadThrough(paths[0]), text);
    ASSERT_EQ(ReadThrough(paths[5]), text);
    EXPECT_EQ(ReadCacheHits(), hits + 2);
    ASSERT_EQ(ReadThrough(paths[1]), text);  // gone to make room
    EXPECT_EQ(ReadCacheHits(), hits + 2);
    // A file of more than a quarter of the bound is never kept.
    const std::string big = OldFile("big.inc", std::string(100, 'y'));
    const ReadCacheScope small(390, 0);
    for (int k = 0; k < 3; ++k) ASSERT_EQ(ReadThrough(big), std::string(100, 'y'));
    EXPECT_EQ(ReadCacheHeldBytes(), 0u);
}

}  // namespace
}  // namespace kes
