// The line reader and writer: round trips, and the failure paths that must leave every source
// as it was.
#include "instrumenter/engine/reading/source_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/source_fixture.h"
#include "instrumenter/engine/conditions/include_files.h"
#include "instrumenter/engine/reading/markup.h"
#include "instrumenter/engine/reading/inserted_text_removal.h"
#include "instrumenter/engine/reading/source_commit.h"
#include "support/safe_save.h"

namespace kes {
namespace {

using testing::Crlf;
using testing::FinishLevelZero;
using testing::FullDiskFor;
using testing::ListDir;
using testing::ModeOf;
using testing::OpenLevelZero;
using testing::PassThrough;
using testing::PathExists;
using testing::ReadBytes;
using testing::SourceFixture;
using testing::WriteBytes;

// Each case makes one cleaning pass over a fresh file and requires the bytes written back to equal
// the input, with no "_SAV" backup and no other file left behind. Line ends, a missing final line
// end, byte-order marks, 8-bit bytes and a zero byte all count as content that must survive.
TEST(SourceIo, CleaningPassKeepsEveryEncodingByteForByte) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string expected;  // empty: the input itself
    };
    // The mark FF FE is followed by "a", CR, LF, "b", CR, LF as two-byte little-endian units, 2 +
    // 12 = 14 bytes. The explicit lengths are needed because the literals hold zero bytes that
    // would otherwise end the copy.
    const std::string utf16 = std::string("\xFF\xFE", 2) + std::string("a\0\r\0\n\0b\0\r\0\n\0", 12);
    const std::vector<Case> cases = {
        {"CR LF", "unit a;\r\nend.\r\n", ""},
        {"LF", "unit a;\nend.\n", ""},
        {"lone CR", "a\rb\r", ""},
        {"LF without a final line end", "unit a;\nend.", ""},
        {"mixed: each line keeps its own end", "a\nb\r\nc\rd\n", ""},
        {"no final line end", "unit a;\r\nend.", ""},
        {"empty file", "", ""},
        {"UTF-8 mark only", "\xEF\xBB\xBF", ""},
        {"UTF-8 with mark", "\xEF\xBB\xBFunit \xC3\xA4;\r\n", ""},
        {"UTF-16 little endian", utf16, ""},
        {"8-bit bytes and a zero byte", std::string("x\xE4\0y\r\n", 6), ""},
    };
    for (const Case& c : cases) {
        // Each case gets a new fixture, so it has its own temporary directory and log, and a file
        // left over by one case cannot appear in the next case's ListDir.
        SourceFixture f;
        const std::string path = f.dir / "a.pas";
        WriteBytes(path, c.bytes);
        EXPECT_EQ(PassThrough(f.e, path, true), 0) << c.what;
        EXPECT_EQ(ReadBytes(path), c.expected.empty() ? c.bytes : c.expected) << c.what;
        EXPECT_FALSE(PathExists(path + "_SAV")) << c.what;
        EXPECT_EQ(ListDir(f.dir.Path), std::vector<std::string>{"a.pas"}) << c.what;
    }
}


// After "a" is read, PeekSourceLine holds the empty second line but does not count it: the counter
// stays at 1 and becomes 2 only when ReadRawLine delivers the held line.
TEST(SourceIo, PeekHoldsOneLineThatIsDeliveredNext) {
    SourceFixture f;
    const std::string path = f.dir / "a.pas";
    WriteBytes(path, Crlf({"a", "", "c"}));
    ASSERT_EQ(OpenLevelZero(f.e, path), 0);
    std::string line;
    ReadRawLine(f.e, line);
    PeekSourceLine(f.e);
    EXPECT_TRUE(f.e.Reader.HeldLine);
    EXPECT_EQ(f.e.LineCounter[0], 1);
    ReadRawLine(f.e, line);
    EXPECT_EQ(line, "");
    EXPECT_EQ(f.e.LineCounter[0], 2);
    ReadRawLine(f.e, line);
    EXPECT_EQ(line, "c");
    EXPECT_TRUE(AtEndOfSource(f.e));
    // Closing with false leaves the source exactly as it was, as the byte check below confirms.
    CloseSourceLevel(f.e, 0, false);
    EXPECT_EQ(ReadBytes(path), Crlf({"a", "", "c"}));
}

// An existing "_SAV" file stops the pass with kErrBackupExists. Both files keep their bytes, the
// one "*** " log line names the backup path, and ErrorCount is 1.
TEST(SourceIo, AnExistingBackupIsNeverReplaced) {
    SourceFixture f;
    const std::string path = f.dir / "a.pas";
    WriteBytes(path, "new\r\n");
    WriteBytes(path + "_SAV", "the only original\r\n");
    EXPECT_EQ(PassThrough(f.e, path, true), kErrBackupExists);
    EXPECT_EQ(ReadBytes(path), "new\r\n");
    EXPECT_EQ(ReadBytes(path + "_SAV"), "the only original\r\n");
    ASSERT_EQ(f.ErrorLines().size(), 1u);
    EXPECT_NE(f.ErrorLines()[0].find(path + "_SAV"), std::string::npos);
    EXPECT_EQ(f.e.ErrorCount, 1);
}

// The mark FE FF is refused with kErrBigEndian, and neither the file nor the directory changes.
TEST(SourceIo, BigEndianFileIsPutBackUnchanged) {
    SourceFixture f;
    const std::string path = f.dir / "a.pas";
    const std::string bytes = std::string("\xFE\xFF\0a\0\r\0\n", 8);
    WriteBytes(path, bytes);
    EXPECT_EQ(PassThrough(f.e, path, true), kErrBigEndian);
    EXPECT_EQ(ReadBytes(path), bytes);
    EXPECT_EQ(ListDir(f.dir.Path), std::vector<std::string>{"a.pas"});
}

// The file is nine bytes, the two-byte mark plus seven, so the final "b" has no second byte. The
// pass returns kErrOpenFailed, logs one error line and keeps the file.
TEST(SourceIo, OddByteUtf16FileIsPutBackWithALine) {
    SourceFixture f;
    const std::string path = f.dir / "a.pas";
    const std::string bytes = std::string("\xFF\xFE" "a\0\r\0\n\0b", 9);
    WriteBytes(path, bytes);
    EXPECT_EQ(PassThrough(f.e, path, true), kErrOpenFailed);
    EXPECT_EQ(ReadBytes(path), bytes);
    EXPECT_EQ(ListDir(f.dir.Path), std::vector<std::string>{"a.pas"});
    EXPECT_EQ(f.ErrorLines().size(), 1u);
}

// The cleaning pass drops the directive header, leaving just "a", so the file really is rewritten
// and still keeps mode 0640.
TEST(SourceIo, PermissionBitsAreKept) {
    SourceFixture f;
    const std::string path = f.dir / "a.pas";
    WriteBytes(path, Crlf({"{$IFDEF PROFILE} {$WARNINGS OFF} {$ENDIF }", "a"}));
    ::chmod(path.c_str(), 0640);
    ASSERT_EQ(PassThrough(f.e, path, true), 0);
    EXPECT_EQ(ModeOf(path), 0640u);
    EXPECT_EQ(ReadBytes(path), Crlf({"a"}));
}

// A directory where no name may be added or renamed: read-only, or for root immutable.
bool LockDirectory(const std::string& dir, bool on) {
    // Without root, mode 0555 blocks adding and renaming entries. Root ignores those bits, so the
    // immutable attribute is set with chattr instead. A false result makes the caller skip its
    // test.
    if (::geteuid() != 0) return ::chmod(dir.c_str(), on ? 0555 : 0755) == 0;
    const std::string cmd = std::string("chattr ") + (on ? "+i" : "-i") + " '" + dir + "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
}

// The pass rewrites the file the link points to, while the link itself stays a link. "real" ends
// up holding only target.pas, so no backup or scratch file is left beside the target.
TEST(SourceIo, ASymbolicLinkStaysALinkAndItsTargetIsRewritten) {
    SourceFixture f;
    ::mkdir((f.dir / "real").c_str(), 0755);
    WriteBytes(f.dir / "real/target.pas", Crlf({"{$IFDEF PROFILE} {$WARNINGS OFF} {$ENDIF }", "a"}));
    ASSERT_EQ(::symlink("real/target.pas", (f.dir / "a.pas").c_str()), 0);
    ASSERT_EQ(PassThrough(f.e, f.dir / "a.pas", true), 0);
    struct stat st {};
    ASSERT_EQ(::lstat((f.dir / "a.pas").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadBytes(f.dir / "real/target.pas"), Crlf({"a"}));
    EXPECT_EQ(ListDir(f.dir / "real"), std::vector<std::string>{"target.pas"});
}

// Renaming a.pas to a.pas_SAV fails in the locked directory, so the pass returns kErrRename with
// the file untouched. The last two log lines are the error and " --- Break".
TEST(SourceIo, ReadOnlyDirectoryLeavesTheFileAlone) {
    SourceFixture f;
    const std::string path = f.dir / "a.pas";
    WriteBytes(path, "a\r\n");
    if (!LockDirectory(f.dir.Path, true)) GTEST_SKIP() << "cannot lock a directory here";
    const std::int32_t r = PassThrough(f.e, path, true);
    // The directory is unlocked right after the pass, before any ASSERT could leave the test, so
    // the fixture can still remove it.
    LockDirectory(f.dir.Path, false);
    EXPECT_EQ(r, kErrRename);
    EXPECT_EQ(ReadBytes(path), "a\r\n");
    EXPECT_EQ(ListDir(f.dir.Path), std::vector<std::string>{"a.pas"});
    EXPECT_EQ(f.e.ErrorCount, 1);
    ASSERT_GE(f.sink.Lines.size(), 2u);
    EXPECT_EQ(f.sink.Lines[f.sink.Lines.size() - 2], "*** Error at renaming of a.pas to a.pas_SAV");
    EXPECT_EQ(f.sink.Lines.back(), " --- Break");
}

// Every write to a file whose path contains "a.pas" fails with ENOSPC. The pass then returns
// kErrSaveFailed, the original bytes come back, and only a.pas remains.
TEST(SourceIo, FailedSaveBringsTheBackupBack) {
    SourceFixture f;
    const std::string path = f.dir / "a.pas";
    const std::string bytes = Crlf({"{$IFDEF PROFILE} {$WARNINGS OFF} {$ENDIF }", "a"});
    WriteBytes(path, bytes);
    FullDiskFor full("a.pas");
    SaveOps* old = SetSaveOps(&full);
    const std::int32_t r = PassThrough(f.e, path, true);
    // SetSaveOps returned the previous operations, and they are restored at once so that later
    // writes go through normally.
    SetSaveOps(old);
    EXPECT_EQ(r, kErrSaveFailed);
    EXPECT_EQ(ReadBytes(path), bytes);
    EXPECT_EQ(ListDir(f.dir.Path), std::vector<std::string>{"a.pas"});
    EXPECT_EQ(f.e.ErrorCount, 1);
    ASSERT_EQ(f.ErrorLines().size(), 1u);
}

// After one line has been read and written, the file is given up twice. ErrorCount is still 1,
// reading yields only empty lines, and FinishLevelZero puts back the original bytes and returns
// kFilePutBack.
TEST(SourceIo, GiveUpIsLoggedOnceAndStopsReadingAndWriting) {
    SourceFixture f;
    const std::string path = f.dir / "a.pas";
    const std::string bytes = Crlf({"a", "b", "c"});
    WriteBytes(path, bytes);
    ASSERT_EQ(OpenLevelZero(f.e, path), 0);
    std::string line;
    ASSERT_FALSE(GetSourceLine(f.e, line));
    WriteSourceLine(f.e, line);
    GiveUpFile(f.e, "*** table full");
    GiveUpFile(f.e, "*** table full again");
    EXPECT_TRUE(FileGivenUp(f.e));
    EXPECT_TRUE(AtEndOfSource(f.e));
    ReadRawLine(f.e, line);
    EXPECT_EQ(line, "");
    EXPECT_EQ(f.e.ErrorCount, 1);
    EXPECT_EQ(FinishLevelZero(f.e), kFilePutBack);
    EXPECT_EQ(ReadBytes(path), bytes);
    EXPECT_EQ(ListDir(f.dir.Path), std::vector<std::string>{"a.pas"});
}

TEST(SourceIo, RestartLevelZeroReadsAndWritesAgainFromTheTop) {
    SourceFixture f;
    const std::string path = f.dir / "a.pas";
    WriteBytes(path, std::string("\xEF\xBB\xBF") + Crlf({"a", "b"}));
    ASSERT_EQ(OpenLevelZero(f.e, path), 0);
    f.e.CleanMode = true;
    std::string line;
    GetSourceLine(f.e, line);
    WriteSourceLine(f.e, "junk");
    // The restart drops the "junk" already written and sets the counter back to 0. The final file
    // holds the byte-order mark and both lines once.
    RestartLevelZero(f.e);
    EXPECT_EQ(f.e.LineCounter[0], 0);
    while (!AtEndOfSource(f.e)) {
        if (GetSourceLine(f.e, line)) break;
        WriteSourceLine(f.e, line);
    }
    ASSERT_EQ(CloseSourceLevel(f.e, 0, true), 0);
    EXPECT_EQ(ReadBytes(path), std::string("\xEF\xBB\xBF") + Crlf({"a", "b"}));
}

TEST(SourceIo, CleanSourceGivesBackTheOriginalLinesOfUnitAndIncludes) {
    SourceFixture f;
    const std::string unit = f.dir / "u.pas";
    const std::string inc = f.dir / "part.inc";
    const std::vector<std::string> original = {"unit u;", "interface", "uses A, B;", "implementation",
                                               "{$I part.inc}", "procedure P;", "begin", "end;", "end."};
    // The inserted text is built with the markup helpers rather than written out literally.
    std::vector<std::string> instrumented = {MarkupHeaderLine(1, false), MarkupHeaderLine(2, false),
                                             MarkupHeaderLine(3, false), "unit u;", "interface",
                                             "uses A, B" + UsesPatchText(kUsesUnitList), "implementation",
                                             "{$I part.inc}", "procedure P;", "begin",
                                             EntryBlock("Ticlink", false, 2, "$00000000"), "end;", "end."};
    WriteBytes(unit, Crlf(instrumented));
    WriteBytes(inc, Crlf({MarkupHeaderLine(1, false), MarkupHeaderLine(2, false), MarkupHeaderLine(3, false),
                          "procedure Q;", "begin", ExitBlock("Ticlink", 3), "end;"}));
    ASSERT_EQ(OpenLevelZero(f.e, unit), 0);
    f.e.CleanMode = true;
    EXPECT_EQ(CleanSource(f.e), 0);
    ASSERT_EQ(FinishLevelZero(f.e), 0);
    EXPECT_EQ(ReadBytes(unit), Crlf(original));
    EXPECT_EQ(ReadBytes(inc), Crlf({"procedure Q;", "begin", "end;"}));
    // Only the two sources remain, so neither keeps a "_SAV" backup after a successful clean.
    EXPECT_EQ(ListDir(f.dir.Path), (std::vector<std::string>{"part.inc", "u.pas"}));
    EXPECT_EQ(f.e.ErrorCount, 0);
}


}  // namespace
}  // namespace kes
