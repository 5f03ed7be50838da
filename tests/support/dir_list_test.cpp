/*
 * Tests how TDirString lists a directory's unit and project files, and how CopyFilesByMask and
 * CopyFileUTF8Blocks copy files, each test in its own temporary directory. The masks set through
 * SetMasks outlive a test, so the fixture restores the default project mask before and after each
 * one. List builds a new TDirString every time, so it always scans. FileCopyTest adds a source and
 * a destination directory under the test's directory.
 */
#include <gtest/gtest.h>

#include "common/test_files.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/dir_list.h"
#include "support/file_copy.h"

namespace kes {
namespace {

using testfiles::Exists;
using testfiles::GetFile;
using testfiles::PutFile;

class DirListTest : public testfiles::TempDirTest {
protected:
    DirListTest() : TempDirTest("kes_dir") {}
    void SetUp() override {
        TempDirTest::SetUp();
        SetMasks("*.lpr");
    }
    void TearDown() override {
        SetMasks("*.lpr");
        TempDirTest::TearDown();
    }
    std::vector<std::string> List(std::int32_t attr = kAttrAllButReadOnly) {
        TDirString d;
        d.SearchAttr = attr;
        // dir ends with '/', so file names are appended to it directly.
        d.SetDirectory(dir);
        return d.Names();
    }
};

using Names = std::vector<std::string>;

// Besides the project mask, .pas and .pp files are listed while notes.txt and d.app are not, and
// the order ignores case, so A.pas comes before b.pas.
TEST_F(DirListTest, ListsBothMasksInOneCaseInsensitiveOrder) {
    for (const char* n : {"b.pas", "A.pas", "proj.lpr", "notes.txt", "UNIT1.PAS", "c.pp", "d.app", "E.PP"})
        PutFile(dir + n);
    // Masks are case-sensitive: UNIT1.PAS is not found by "*.pas". Free Pascal's .pp units count.
    EXPECT_EQ(List(), (Names{"A.pas", "b.pas", "c.pp", "proj.lpr"}));
}

TEST_F(DirListTest, OrderIsFixedForNamesThatDifferOnlyInCase) {
    for (const char* n : {"ab.pas", "aB.pas", "Ab.pas", "AB.pas", "a_b.pas", "a.pas", "Z.pas"})
        PutFile(dir + n);
    // Names are compared in lower case first, so '.' and '_' come before 'b', and a.pas and
    // a_b.pas come before AB.pas; names equal but for case then follow in byte order, upper case
    // first.
    const Names want = {"a.pas", "a_b.pas", "AB.pas", "Ab.pas", "aB.pas", "ab.pas", "Z.pas"};
    EXPECT_EQ(List(), want);
    // Each neighbouring pair must compare less one way and not the other, which holds DirNameLess
    // to a strict order.
    for (std::size_t i = 0; i + 1 < want.size(); ++i) {
        EXPECT_TRUE(DirNameLess(want[i], want[i + 1])) << want[i];
        EXPECT_FALSE(DirNameLess(want[i + 1], want[i])) << want[i];
    }
}

TEST_F(DirListTest, LeavesOutReadOnlyFilesDirectoriesAndSpecialFiles) {
    PutFile(dir + "w.pas");
    PutFile(dir + "x.pas");
    ::chmod((dir + "x.pas").c_str(), 0444);
    ::mkdir((dir + "sub.pas").c_str(), 0755);
    ::mkfifo((dir + "pipe.pas").c_str(), 0644);
    ::symlink("w.pas", (dir + "link.pas").c_str());
    ::symlink("gone.pas", (dir + "dangling.pas").c_str());
    PutFile(dir + "y.pp");
    ::chmod((dir + "y.pp").c_str(), 0444);
    PutFile(dir + "z.txt");
    ::chmod((dir + "z.txt").c_str(), 0444);
    TDirString d;
    d.SearchAttr = kAttrAllButReadOnly;
    d.SetDirectory(dir);
    // Only the plain writable file and the link to it are listed; the read-only files, the
    // directory, the pipe and the dangling link are not.
    EXPECT_EQ(d.Names(), (Names{"link.pas", "w.pas"}));
    // What was left out for being read-only, so that it can be reported.
    EXPECT_EQ(d.ReadOnlyNames(), (Names{"x.pas", "y.pp"}));
    d.SetDirectory("");
    EXPECT_EQ(d.ReadOnlyNames(), Names{});
    // Adding kAttrReadOnly lists the read-only matches too; z.txt stays out because it matches no
    // mask.
    EXPECT_EQ(List(kAttrAllButReadOnly | kAttrReadOnly), (Names{"link.pas", "w.pas", "x.pas", "y.pp"}));
}

TEST_F(DirListTest, HiddenNamesOnlyWithTheHiddenAttribute) {
    PutFile(dir + ".h.pas");
    PutFile(dir + "v.pas");
    PutFile(dir + ".v.pas.kes~0");  // a leftover temporary file never counts as a unit
    EXPECT_EQ(List(), (Names{".h.pas", "v.pas"}));
    // The default attribute includes hidden names; attribute 0 drops .h.pas.
    EXPECT_EQ(List(0), (Names{"v.pas"}));
}

TEST_F(DirListTest, SetDirectoryScansOnlyWhenTheTextChanges) {
    PutFile(dir + "one.pas");
    TDirString d;
    d.SearchAttr = kAttrAllButReadOnly;
    d.SetDirectory(dir);
    PutFile(dir + "two.pas");
    // The same text again does not rescan, so two.pas, made after the first scan, stays unlisted.
    d.SetDirectory(dir);
    EXPECT_EQ(d.Names(), (Names{"one.pas"}));
    std::string noSlash = dir.substr(0, dir.size() - 1);
    // The same directory without its slash counts as new text, so it scans again and keeps the
    // text as given.
    d.SetDirectory(noSlash);
    EXPECT_EQ(d.Directory, noSlash);
    EXPECT_EQ(d.Names(), (Names{"one.pas", "two.pas"}));
    // IndexOf ignores case and gives -1 for a name that is not listed.
    EXPECT_EQ(d.IndexOf("TWO.PAS"), 1);
    EXPECT_EQ(d.IndexOf("three.pas"), -1);
    d.SetDirectory("");
    EXPECT_EQ(d.Count(), 0u);
    d.SetDirectory(dir + "missing/");
    EXPECT_EQ(d.Count(), 0u);
}

TEST_F(DirListTest, MainMaskChoosesTheProjectKind) {
    for (const char* n : {"proj.dpr", "proj.lpr", "u.pas"}) PutFile(dir + n);
    // Under the .dpr mask, proj.lpr is no longer a project and is left out, while the unit is
    // still listed.
    SetMasks("*.dpr", "*.dpk");
    EXPECT_EQ(List(), (Names{"proj.dpr", "u.pas"}));
    // With "*" as the main mask, neither project file is listed, only the unit.
    SetMasks("*");
    EXPECT_EQ(List(), (Names{"u.pas"}));
    SetMasks("*.pas");  // both masks find u.pas: still one entry
    EXPECT_EQ(List(), (Names{"u.pas"}));
}

class FileCopyTest : public DirListTest {
protected:
    void SetUp() override {
        DirListTest::SetUp();
        src = dir + "src/";
        dst = dir + "dst/";
        // An ASSERT in SetUp ends the test before its body runs if a directory cannot be made.
        ASSERT_EQ(::mkdir(src.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(dst.c_str(), 0755), 0);
    }
    std::string src, dst;
};

TEST_F(FileCopyTest, CopiesMatchingPlainFilesByteForByteWithTheirTime) {
    std::string big;
    // 3073 bytes covering every byte value, zero included, all of which the copy must keep.
    for (int i = 0; i < 3073; ++i) big += static_cast<char>(i * 7);
    PutFile(src + "big.pas", big);
    PutFile(src + "empty.pas", "");
    PutFile(src + ".hidden.pas");
    ::mkdir((src + "dir.pas").c_str(), 0755);
    PutFile(src + "other.txt");
    struct timespec t[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, (src + "big.pas").c_str(), t, 0);

    // Only plain, visible files matching the mask are copied, an empty one included, and each
    // keeps its modification time.
    EXPECT_TRUE(CopyFilesByMask(src + "*.pas", dst));
    EXPECT_EQ(GetFile(dst + "big.pas"), big);
    EXPECT_TRUE(Exists(dst + "empty.pas"));
    EXPECT_EQ(GetFile(dst + "empty.pas"), "");
    EXPECT_FALSE(Exists(dst + ".hidden.pas"));
    EXPECT_FALSE(Exists(dst + "dir.pas"));
    EXPECT_FALSE(Exists(dst + "other.txt"));
    struct stat st {};
    ASSERT_EQ(::stat((dst + "big.pas").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
}

TEST_F(FileCopyTest, NoMatchReturnsFalseAndCreatesNothing) {
    EXPECT_FALSE(CopyFilesByMask(src + "*.so", dst));
    // A mask in a missing directory matches nothing, so it also returns false.
    EXPECT_FALSE(CopyFilesByMask(dir + "nodir/x.pas", dst));
    EXPECT_FALSE(Exists(dst + "x.pas"));
}

TEST_F(FileCopyTest, DirectoryPartOfAMaskIsLiteral) {
    const std::string odd = dir + "a*[1]?/";
    ASSERT_EQ(::mkdir(odd.c_str(), 0755), 0);
    ::mkdir((dir + "ab[1]x/").c_str(), 0755);
    PutFile(odd + "m.pas", "from odd");
    PutFile(dir + "ab[1]x/m.pas", "from lookalike");
    // The directory part is taken as written, so its '*', '[' and '?' are plain characters.
    EXPECT_TRUE(CopyFilesByMask(odd + "m.pas", dst));
    EXPECT_EQ(GetFile(dst + "m.pas"), "from odd");
    // A wildcard in the directory part matches only a directory of that very name.
    EXPECT_FALSE(CopyFilesByMask(dir + "ab*/m.pas", dst));
}

TEST_F(FileCopyTest, CopyOntoItselfCopiesNothing) {
    PutFile(src + "self.so", "library bytes");
    // The destination is the source's own directory, so nothing is copied; the same is detected
    // through a symlink to that directory.
    EXPECT_EQ(CopyFileUTF8Blocks(src + "self.so", src), kCopySameFile);
    EXPECT_TRUE(CopyFilesByMask(src + "self.so", src));
    ::symlink(src.c_str(), (dir + "alias").c_str());
    EXPECT_EQ(CopyFileUTF8Blocks(src + "self.so", dir + "alias/"), kCopySameFile);
    EXPECT_EQ(GetFile(src + "self.so"), "library bytes");
}

// A run copies the measurement files each time: a destination with the same bytes is kept (no
// rewrite, no sync), one that differs anywhere, even in its last byte, is replaced.
TEST_F(FileCopyTest, ADestinationWithTheSameBytesIsKeptAnyOtherReplaced) {
    std::string bytes;
    for (int i = 0; i < 30001; ++i) bytes += static_cast<char>(i * 13);
    PutFile(src + "lib.so", bytes);
    // The destination's inode shows whether the file was replaced or kept.
    auto inode = [&] {
        struct stat st {};
        ::stat((dst + "lib.so").c_str(), &st);
        return st.st_ino;
    };
    ASSERT_EQ(CopyFileUTF8Blocks(src + "lib.so", dst), kCopyOk);
    const auto first = inode();
    struct timespec t[2] = {{1200000000, 0}, {1200000000, 0}};
    ::utimensat(AT_FDCWD, (src + "lib.so").c_str(), t, 0);
    ASSERT_EQ(CopyFileUTF8Blocks(src + "lib.so", dst), kCopyOk);
    // With the same bytes the file is kept, yet it takes the source's new time.
    EXPECT_EQ(inode(), first);
    struct stat st {};
    ASSERT_EQ(::stat((dst + "lib.so").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
    // A single flipped bit at the end, the start or inside the file forces a replacement each
    // time, and the replacement is a new file rather than one written in place.
    for (const std::size_t at : {bytes.size() - 1, std::size_t{0}, std::size_t{24576}}) {
        bytes[at] = static_cast<char>(bytes[at] ^ 1);
        PutFile(src + "lib.so", bytes);
        ASSERT_EQ(CopyFileUTF8Blocks(src + "lib.so", dst), kCopyOk);
        EXPECT_EQ(GetFile(dst + "lib.so"), bytes) << at;
    }
    EXPECT_NE(inode(), first);
}

// A destination that is a link, or a second name of a file elsewhere, is replaced by a plain
// copy: the other file keeps its bytes and its time, whether or not it holds the same bytes.
TEST_F(FileCopyTest, ALinkInTheDestinationIsReplacedNeverWrittenThrough) {
    const std::string outside = dir + "outside/";
    ASSERT_EQ(::mkdir(outside.c_str(), 0755), 0);
    PutFile(src + "lib.so", "library bytes");
    struct timespec srcTime[2] = {{1300000000, 0}, {1300000000, 0}};
    ::utimensat(AT_FDCWD, (src + "lib.so").c_str(), srcTime, 0);
    // Symbolic and hard links, each tried against the same bytes and against different ones.
    for (const bool hard : {false, true}) {
        for (const char* bytes : {"library bytes", "other bytes!"}) {
            const std::string other = outside + "other.so", name = dst + "lib.so";
            PutFile(other, bytes);
            struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
            ::utimensat(AT_FDCWD, other.c_str(), old, 0);
            ASSERT_EQ(hard ? ::link(other.c_str(), name.c_str()) : ::symlink(other.c_str(), name.c_str()), 0);
            const std::string what = std::string(hard ? "second name" : "link") + " to " + bytes;
            ASSERT_EQ(CopyFileUTF8Blocks(src + "lib.so", dst), kCopyOk) << what;
            struct stat st {};
            ASSERT_EQ(::stat(other.c_str(), &st), 0);
            EXPECT_EQ(st.st_mtim.tv_sec, 1000000000) << what;
            EXPECT_EQ(GetFile(other), bytes) << what;
            ASSERT_EQ(::lstat(name.c_str(), &st), 0);
            // The destination is now a plain file with one name, carrying the source's bytes and
            // time.
            EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_nlink == 1) << what;
            EXPECT_EQ(st.st_mtim.tv_sec, 1300000000) << what;
            EXPECT_EQ(GetFile(name), "library bytes") << what;
            ::unlink(name.c_str());
            ::unlink(other.c_str());
        }
    }
}

TEST_F(FileCopyTest, FailuresAreReportedAndLeaveTheDestinationAlone) {
    PutFile(src + "a.pas", "new");
    PutFile(dst + "a.pas", "old");
    // A missing source and a missing destination directory give different codes.
    EXPECT_EQ(CopyFileUTF8Blocks(src + "missing.pas", dst), kCopyOpenFailed);
    EXPECT_EQ(CopyFileUTF8Blocks(src + "a.pas", dir + "nodir/"), kCopyCreateFailed);
    std::vector<std::string> failures;
    // A match whose copy fails still returns true, and a message naming the file goes into
    // failures.
    EXPECT_TRUE(CopyFilesByMask(src + "a.pas", dir + "nodir/", &failures));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("a.pas"), std::string::npos);
    // The failed attempts left the existing destination as it was.
    EXPECT_EQ(GetFile(dst + "a.pas"), "old");
    EXPECT_EQ(CopyFileUTF8Blocks(src + "a.pas", dst), kCopyOk);
    EXPECT_EQ(GetFile(dst + "a.pas"), "new");
}

}  // namespace
}  // namespace kes
