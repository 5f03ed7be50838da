/*
 * Checks how TUTF8Stream reads and writes files in a temporary directory, and checks the
 * plain-file helpers around it. Reading tests write raw bytes with PutFile and collect ReadLn
 * results until Eof. Writing tests compare the file bytes from GetFile before and after the stream
 * object is destroyed, because content reaches the file only when the writer is freed or Save is
 * called. The full-disk case installs a SaveOps object with SetSaveOps and must put the previous
 * one back, since that setting affects every later save. The pipe and directory cases run inside
 * WaitsOnPipe, so a blocking open fails the test instead of hanging it.
 */
#include <gtest/gtest.h>

#include "common/pipe_watchdog.h"
#include "common/test_files.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <vector>

#include "support/safe_save.h"
#include "support/utf8_stream.h"

namespace kes {
namespace {

using testfiles::Exists;
using testfiles::IsPipe;
using testfiles::MakePipe;
using testfiles::WaitsOnPipe;
using testfiles::GetFile;
using testfiles::PutFile;

class Utf8StreamTest : public testfiles::TempDirTest {
protected:
    // Each test gets its own directory named from this prefix, and `dir` is its path. It ends with
    // a separator, since the tests append file names to it directly.
    Utf8StreamTest() : TempDirTest("kes_utf8") {}
};

// One reading case: the raw file bytes and the lines that ReadLn is expected to return for them.
struct Reading {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;  // ReadLn until EOF
};

TEST_F(Utf8StreamTest, ReadsLinesOfEveryLineEnd) {
    const std::string longLine(9000, 'q');
    // A lone CR, a lone LF, CR LF and LF CR each count as one line end, so "a\n\rb" gives two
    // lines while "a\n\r\nb" gives an empty line between them. A zero byte drops the rest of its
    // line, but reading goes on with the next line.
    const std::vector<Reading> cases = {
        {"mixed ends, no final end", "a\r\nb\nc", {"a", "b", "c"}},
        {"lone CR", "a\rb", {"a", "b"}},
        {"CR LF LF", "a\r\n\n", {"a", ""}},
        {"LF CR", "a\n\rb\n\rc\n\r", {"a", "b", "c"}},
        {"LF CR LF", "a\n\r\nb", {"a", "", "b"}},
        {"final line end gives no extra line", "a\r\n", {"a"}},
        {"mark stays in the first line", "\xEF\xBB\xBFx\r\n", {"\xEF\xBB\xBFx"}},
        {"zero byte ends the text", std::string("ab\0cd\r\ne", 8), {"ab", "e"}},
        {"long line whole", longLine + "\n", {longLine}},
    };
    for (const Reading& c : cases) {
        SCOPED_TRACE(c.what);
        PutFile(dir + "r.txt", c.bytes);
        TUTF8Stream r(dir + "r.txt", kUtf8Read);
        ASSERT_EQ(r.Status, kUtf8Ok);
        std::vector<std::string> got;
        std::string s;
        // The cap of 100 lines ends the loop if Eof never turns true, so a broken stream fails the
        // comparison instead of hanging.
        while (!r.Eof() && got.size() < 100) {
            r.ReadLn(s);
            EXPECT_EQ(r.Status, kUtf8Ok);
            got.push_back(s);
        }
        EXPECT_EQ(got, c.lines);
    }
}

// Reading past the end sets kUtf8AtEnd and empties the target string. A missing file reports
// kUtf8Missing at construction and after that behaves like an empty one.
TEST_F(Utf8StreamTest, StatusAtTheEndAndForMissingFiles) {
    PutFile(dir + "e.txt", "");
    TUTF8Stream empty(dir + "e.txt", kUtf8Read);
    EXPECT_EQ(empty.Status, kUtf8Ok);
    std::string s = "junk";
    empty.ReadLn(s);
    EXPECT_EQ(s, "");
    EXPECT_EQ(empty.Status, kUtf8AtEnd);
    EXPECT_TRUE(empty.Eof());

    TUTF8Stream missing(dir + "none.txt", kUtf8Read);
    EXPECT_EQ(missing.Status, kUtf8Missing);
    missing.ReadLn(s);
    EXPECT_EQ(s, "");
    EXPECT_EQ(missing.Status, kUtf8AtEnd);

    PutFile(dir + "two.txt", "1\r\n2\r\n");
    TUTF8Stream r(dir + "two.txt", kUtf8Read);
    r.ReadLn(s);
    r.ReadLn(s);
    EXPECT_TRUE(r.Eof());
    r.ReadLn(s);
    EXPECT_EQ(r.Status, kUtf8AtEnd);
    // Rewind returns to the first byte and clears the end state. Size counts raw bytes, which is 6
    // for "1\r\n2\r\n".
    r.Rewind();
    EXPECT_FALSE(r.Eof());
    r.ReadLn(s);
    EXPECT_EQ(s, "1");
    EXPECT_EQ(r.Size(), 6);
}

// The old file stays untouched until the writer is destroyed. Afterwards it holds exactly what was
// written: WriteLn adds CR LF, and Write adds nothing after its text.
TEST_F(Utf8StreamTest, WriterReplacesTheWholeFileWhenFreed) {
    PutFile(dir + "w.txt", "a much longer old content\r\n");
    {
        TUTF8Stream w(dir + "w.txt", kUtf8Write);
        w.WriteLn("x");
        w.Write("y");
        w.Write("");
        EXPECT_EQ(GetFile(dir + "w.txt"), "a much longer old content\r\n");  // not yet
    }
    EXPECT_EQ(GetFile(dir + "w.txt"), "x\r\ny");
    { TUTF8Stream w(dir + "w.txt", kUtf8Write); }
    // The unnamed block above wrote nothing, yet freeing it still replaced the file with an empty
    // one.
    EXPECT_EQ(GetFile(dir + "w.txt"), "");
    {
        TUTF8Stream w(dir + "c.txt", kUtf8Write);
        w.Write('Z');
        w.WriteLineEnd();
    }
    EXPECT_EQ(GetFile(dir + "c.txt"), "Z\r\n");
    {
        // Lines taken back are not saved; a size beyond the end changes nothing.
        TUTF8Stream w(dir + "t.txt", kUtf8Write);
        w.WriteLn("keep");
        // Size is the byte count written so far, 6 for "keep\r\n", and it serves as the truncation
        // point.
        const std::int64_t mark = w.Size();
        w.WriteLn("drop");
        w.Truncate(mark);
        w.Truncate(mark + 100);
        w.WriteLn("next");
    }
    EXPECT_EQ(GetFile(dir + "t.txt"), "keep\r\nnext\r\n");
}

class FullDisk : public SaveOps {
public:
    // Every write fails the way a full disk would: it returns -1 with errno set to ENOSPC.
    ssize_t Write(int, const void*, std::size_t) override { return errno = ENOSPC, -1; }
};

TEST_F(Utf8StreamTest, ExplicitSaveReportsAFullDiskAndKeepsTheOldFile) {
    PutFile(dir + "p.asc", "old\r\n");
    FullDisk ops;
    // SetSaveOps returns the hooks it replaces. They are restored right after the block, so saves
    // later in the process use them again.
    SaveOps* old = SetSaveOps(&ops);
    std::int32_t rc;
    std::string why;
    {
        TUTF8Stream w(dir + "p.asc", kUtf8Write);
        w.WriteLn("new");
        // Save reports the failure both in its return code and in ErrorText, and ErrorText must
        // name the file.
        rc = w.Save();
        why = w.ErrorText;
    }  // saved already: freeing does not try again
    SetSaveOps(old);
    EXPECT_EQ(rc, kSaveWriteFailed);
    EXPECT_NE(why.find("p.asc"), std::string::npos);
    EXPECT_EQ(GetFile(dir + "p.asc"), "old\r\n");
}

// A pipe would hold a reader until someone writes, and a saved file would take its place; a
// directory cannot be saved over either. Each is refused at once and stays what it was.
TEST_F(Utf8StreamTest, NeitherReadsNorReplacesWhatIsNotAPlainFile) {
    // make creates the special entry. still checks afterwards that it is still that kind of entry,
    // which catches a save that put a plain file in its place.
    struct Case {
        const char* what;
        std::function<bool(const std::string&)> make;
        std::function<bool(const std::string&)> still;
    } cases[] = {
        {"pipe", MakePipe, IsPipe},
        {"directory", [](const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0; },
         [](const std::string& p) { return !PlainFileExists(p) && FileExistsCompat(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = dir + c.what;
        ASSERT_TRUE(c.make(name));
        EXPECT_FALSE(PlainFileExists(name));
        EXPECT_FALSE(PlainFileOrNone(name));
        std::int32_t status = kUtf8Ok;
        std::string why;
        // WaitsOnPipe must report that the code ran without blocking. The constructor must refuse
        // the entry with kUtf8Missing and an error text that names it.
        EXPECT_FALSE(WaitsOnPipe(name, [&] {
            TUTF8Stream r(name, kUtf8Read);
            status = r.Status;
            why = r.ErrorText;
        }));
        EXPECT_EQ(status, kUtf8Missing);
        EXPECT_NE(why.find(name), std::string::npos) << why;
        std::int32_t rc = kSaveOk;
        EXPECT_FALSE(WaitsOnPipe(name, [&] {
            TUTF8Stream w(name, kUtf8Write);
            w.WriteLn("line");
            rc = w.Save();
            why = w.ErrorText;
        }));
        // Save must refuse with a negative code, and the error text must name the entry.
        EXPECT_LT(rc, 0);
        EXPECT_NE(why.find(name), std::string::npos) << why;
        EXPECT_TRUE(c.still(name));
    }
    // For contrast, a plain file passes both checks, while a missing name passes only
    // PlainFileOrNone.
    PutFile(dir + "plain", "");
    EXPECT_TRUE(PlainFileExists(dir + "plain"));
    EXPECT_TRUE(PlainFileOrNone(dir + "plain"));
    EXPECT_FALSE(PlainFileExists(dir + "missing"));
    EXPECT_TRUE(PlainFileOrNone(dir + "missing"));
}

TEST_F(Utf8StreamTest, FileExistsCompatSeesFilesAndDirectories) {
    PutFile(dir + "f", "");
    EXPECT_TRUE(FileExistsCompat(dir + "f"));
    // A directory counts as existing here, unlike for PlainFileExists. An empty path never counts.
    EXPECT_TRUE(FileExistsCompat(dir));
    EXPECT_FALSE(FileExistsCompat(dir + "missing"));
    EXPECT_FALSE(FileExistsCompat(""));
}

}  // namespace
}  // namespace kes
