/*
 * Tests the settings store that reads and writes keys of a [PROFILER] section through two slots,
 * app and project, each pointed at a file by its Set...SettingsFile call. The fixture gives each
 * test its own temporary path, empties both slots before the test and removes the directory after
 * it. Reads of a missing file return the default and create nothing. Writes create missing
 * directories and keep other sections, comments and a byte-order mark. They go through SaveOps, so
 * a Write that fails as on a full disk must leave the old file whole. Integer reads are checked
 * against Pascal-style number texts.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include <cstdlib>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include "common/test_files.h"
#include "support/ini_tools.h"
#include "support/safe_save.h"

namespace kes {
namespace {

class IniToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testfiles::MakeTempPath("kes_ini");
        // The slots are set by free functions, so emptying both here keeps a path from an earlier
        // test out of this one.
        SetAppSettingsFile("");
        SetProjectSettingsFile("");
    }
    void TearDown() override {
        // A nonzero exit fails the test, so a directory that could not be removed is reported.
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string Path(const std::string& n) const { return dir + "/" + n; }
    static void Put(const std::string& file, const std::string& text) {
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete before the code under test reads it.
        std::ofstream(file, std::ios::binary) << text;
    }
    static std::string Get(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static bool Exists(const std::string& file) {
        // Lets a test show that a read made no file.
        return g_file_test(file.c_str(), G_FILE_TEST_EXISTS);
    }
    std::string dir;
};

TEST_F(IniToolsTest, ReadingAMissingFileGivesTheDefaultAndCreatesNothing) {
    SetAppSettingsFile(Path("none.ini"));
    EXPECT_EQ(ReadAppSetting("LASTPROJECT", "dflt"), "dflt");
    EXPECT_EQ(ReadAppSettingInt("THREADS", 7), 7);
    EXPECT_FALSE(Exists(Path("none.ini")));
}

TEST_F(IniToolsTest, WritingCreatesTheFileAndItsDirectories) {
    SetProjectSettingsFile(Path("a/b/c/Tallyrun.ini"));
    ASSERT_TRUE(WriteProjectSetting("EXEPFAD", "/out"));
    // A new file gets the section name in capitals, the key as given and LF line ends.
    EXPECT_EQ(Get(Path("a/b/c/Tallyrun.ini")), "[PROFILER]\nEXEPFAD=/out\n");
}

TEST_F(IniToolsTest, NamesIgnoreCaseAndValuesAreTrimmedAfterTheFirstEquals) {
    // The file has CRLF ends, a lower-case section and a padded key. The value is all text after
    // the first '=', trimmed at both ends, so "/a=b c" keeps its inner '=' and space.
    Put(Path("s.ini"), "[profiler]\r\n  ExePfad  =  /a=b c  \r\nQ=\"x\"\r\nEMPTY=\r\n");
    SetAppSettingsFile(Path("s.ini"));
    EXPECT_EQ(ReadAppSetting("EXEPFAD", "d"), "/a=b c");
    EXPECT_EQ(ReadAppSetting("q", "d"), "\"x\"");  // quotes are kept
    EXPECT_EQ(ReadAppSetting("EMPTY", "d"), "");   // present but empty is not the default
    EXPECT_EQ(ReadAppSetting("MISSING", "d"), "d");
}

// Some editors save the settings with a UTF-8 byte-order mark: read as without it, and a
// write keeps the mark and every other line.
TEST_F(IniToolsTest, AByteOrderMarkIsNoPartOfTheFirstLine) {
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"section first", bom + "[PROFILER]\r\nPROJEKT=/p/demo.lpr\r\n"},
        {"comment first", bom + "; saved by hand\n[PROFILER]\nPROJEKT=/p/demo.lpr\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(Path("s.ini"), c.text);
        SetAppSettingsFile(Path("s.ini"));
        EXPECT_EQ(ReadAppSetting("PROJEKT", "d"), "/p/demo.lpr");
        ASSERT_TRUE(WriteAppSetting("EXEPFAD", "/out"));
        const std::string written = Get(Path("s.ini"));
        // rfind from 0 gives 0 only when the text starts with the mark; the find from 1 shows no
        // second mark was written.
        EXPECT_EQ(written.rfind(bom, 0), 0u);
        EXPECT_EQ(written.find(bom, 1), std::string::npos);
        EXPECT_EQ(ReadAppSetting("PROJEKT", "d"), "/p/demo.lpr");
        EXPECT_EQ(ReadAppSetting("EXEPFAD", "d"), "/out");
    }
    // A mark alone: an empty file.
    Put(Path("m.ini"), bom);
    SetAppSettingsFile(Path("m.ini"));
    ASSERT_TRUE(WriteAppSetting("A", "1"));
    // A file holding only the mark counts as empty: the section follows the mark at once, with no
    // blank line before it.
    EXPECT_EQ(Get(Path("m.ini")), bom + "[PROFILER]\nA=1\n");
}

TEST_F(IniToolsTest, OnlyTheSectionProfilerIsRead) {
    Put(Path("s.ini"), "[OTHER]\nKEY=other\n[PROFILER]\nX=1\n");
    SetAppSettingsFile(Path("s.ini"));
    EXPECT_EQ(ReadAppSetting("KEY", "none"), "none");
    EXPECT_EQ(ReadAppSetting("X", "none"), "1");
}

TEST_F(IniToolsTest, WritingKeepsOtherSectionsKeysAndComments) {
    Put(Path("s.ini"),
        "; settings\n[OTHER]\nKEY=other\n\n[Profiler]\nKeep=yes\nLastProject=/old.lpr\n\n[TAIL]\nT=1\n");
    SetAppSettingsFile(Path("s.ini"));
    ASSERT_TRUE(WriteAppSetting("LASTPROJECT", "/new.lpr"));
    ASSERT_TRUE(WriteAppSetting("VIEWLEFT", "12"));
    EXPECT_EQ(Get(Path("s.ini")),
              "; settings\n[OTHER]\nKEY=other\n\n[Profiler]\nKeep=yes\nLastProject=/new.lpr\n"
              "VIEWLEFT=12\n\n[TAIL]\nT=1\n");
}

TEST_F(IniToolsTest, ANewSectionIsAppendedAfterTheOthers) {
    Put(Path("s.ini"), "[OTHER]\nKEY=other\n");
    SetAppSettingsFile(Path("s.ini"));
    ASSERT_TRUE(WriteAppSetting("A", "1"));
    // A section added after another one gets a blank line before it.
    EXPECT_EQ(Get(Path("s.ini")), "[OTHER]\nKEY=other\n\n[PROFILER]\nA=1\n");
}

TEST_F(IniToolsTest, TwoWritesInARowBothReachTheDisk) {
    SetAppSettingsFile(Path("s.ini"));
    ASSERT_TRUE(WriteAppSetting("A", "1"));
    ASSERT_TRUE(WriteAppSetting("B", "2"));
    EXPECT_EQ(Get(Path("s.ini")), "[PROFILER]\nA=1\nB=2\n");
    EXPECT_EQ(ReadAppSettingInt("A", 0), 1);
    EXPECT_EQ(ReadAppSettingInt("B", 0), 2);
}

TEST_F(IniToolsTest, SlotsFollowTheirCurrentPath) {
    Put(Path("one.ini"), "[PROFILER]\nK=one\n");
    Put(Path("two.ini"), "[PROFILER]\nK=two\n");
    SetProjectSettingsFile(Path("one.ini"));
    EXPECT_EQ(ReadProjectSetting("K", ""), "one");
    SetProjectSettingsFile(Path("two.ini"));
    EXPECT_EQ(ReadProjectSetting("K", ""), "two");
    // Slot 1 and slot 2 on the same file see each other's writes at once.
    SetAppSettingsFile(Path("two.ini"));
    ASSERT_TRUE(WriteAppSetting("K", "changed"));
    EXPECT_EQ(ReadProjectSetting("K", ""), "changed");
}

TEST_F(IniToolsTest, AFileThatCannotBeWrittenReportsFailureAndStoresNothing) {
    Put(Path("blocker"), "a file, not a directory");
    // A regular file stands where a directory must be made, so the write fails. The read after it
    // shows that no value was kept in memory either.
    SetAppSettingsFile(Path("blocker/sub/s.ini"));
    EXPECT_FALSE(WriteAppSetting("A", "1"));
    EXPECT_EQ(ReadAppSetting("A", "d"), "d");
    // An empty path also makes the write fail.
    SetAppSettingsFile("");
    EXPECT_FALSE(WriteAppSetting("A", "1"));
    EXPECT_EQ(ReadAppSetting("A", "d"), "d");
}

TEST_F(IniToolsTest, SeveralKeysGoInOneSaveOrNotAtAll) {
    Put(Path("p.ini"), "[PROFILER]\nPROJEKT=/p/demo.lpr\nthreads=1\n");
    SetProjectSettingsFile(Path("p.ini"));
    // The existing "threads" matches THREADS without regard to case and is changed in place with
    // its own spelling. New keys are added in the order given.
    ASSERT_TRUE(WriteProjectSettings({{"THREADS", "0"}, {"MINIMAX", "1"}, {"RESULTNAME", "demo"}}));
    EXPECT_EQ(Get(Path("p.ini")), "[PROFILER]\nPROJEKT=/p/demo.lpr\nthreads=0\nMINIMAX=1\nRESULTNAME=demo\n");
    // Each Write through these ops fails with ENOSPC, as on a full disk.
    struct FullDisk : SaveOps {
        ssize_t Write(int, const void*, std::size_t) override {
            errno = ENOSPC;
            return -1;
        }
    } full;
    // SetSaveOps returns the ops it replaces; they are put back straight after the call so later
    // writes work normally.
    SaveOps* old = SetSaveOps(&full);
    EXPECT_FALSE(WriteProjectSettings({{"THREADS", "1"}, {"CALLGRAPH", "1"}}));
    SetSaveOps(old);
    // Neither THREADS nor the new CALLGRAPH reached the file: a failed batch changes none of its
    // keys.
    EXPECT_EQ(Get(Path("p.ini")), "[PROFILER]\nPROJEKT=/p/demo.lpr\nthreads=0\nMINIMAX=1\nRESULTNAME=demo\n");
}

TEST_F(IniToolsTest, AFullDiskLeavesTheOldSettingsWhole) {
    struct FullDisk : SaveOps {
        ssize_t Write(int, const void*, std::size_t) override {
            errno = ENOSPC;
            return -1;
        }
    } full;
    Put(Path("s.ini"), "[PROFILER]\nLASTPROJECT=/p/demo.lpr\nVIEWLEFT=3\n");
    SetAppSettingsFile(Path("s.ini"));
    SaveOps* old = SetSaveOps(&full);
    EXPECT_FALSE(WriteAppSetting("VIEWLEFT", "4"));
    SetSaveOps(old);
    EXPECT_EQ(Get(Path("s.ini")), "[PROFILER]\nLASTPROJECT=/p/demo.lpr\nVIEWLEFT=3\n");
}

TEST_F(IniToolsTest, IntegerReadsAcceptPascalIntegerTextsOnly) {
    struct Case {
        const char* text;
        // Examples: '$' and "0x" read hex, '&' octal (&17 = 15), '%' binary (%101 = 5).
        // "$FFFFFFFF" wraps to -1 in 32 bits, but decimal 2147483648 and "$100000000" are out of
        // range and give the default.
        std::int32_t expected;  // -999 is the default
    } cases[] = {
        {"1", 1},           {"0", 0},          {"-12", -12},         {"+7", 7},
        {"$1F", 31},        {"$ff", 255},      {"0x10", 16},         {"-$10", -16},
        {"&17", 15},        {"%101", 5},       {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},            {"$FFFFFFFF", -1},    {"007", 7},
        {"", -999},         {"abc", -999},     {"1.0", -999},        {"12x", -999},
        {"$", -999},        {"-", -999},       {"2147483648", -999}, {"$100000000", -999},
        {"1 2", -999},      {"$G", -999},      {"%2", -999},
    };
    SetProjectSettingsFile(Path("n.ini"));
    for (const Case& c : cases) {
        // Each text is written and read back through the project slot, so the read sees the text
        // exactly as it was stored.
        ASSERT_TRUE(WriteProjectSetting("N", c.text));
        EXPECT_EQ(ReadProjectSettingInt("N", -999), c.expected) << "value \"" << c.text << "\"";
    }
}

TEST_F(IniToolsTest, TranslateTextGivesTheDefaultWhateverTheSection) {
    // The default text comes back both before and after a translation section is chosen.
    EXPECT_EQ(TranslateText("X", "Start viewer"), "Start viewer");
    SetTranslationSection("German");
    EXPECT_EQ(TranslateText("X", "Start viewer"), "Start viewer");
    EXPECT_EQ(TranslateText("", ""), "");
}

}  // namespace
}  // namespace kes
