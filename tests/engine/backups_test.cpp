// The backups on disk: what a killed run leaves is put right when the next run starts, and a
// source in work keeps a whole text under its name at every step.
#include "instrumenter/engine/walk/backups.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "engine/source_fixture.h"
#include "instrumenter/engine/reading/source_io.h"
#include "instrumenter/engine/walk/walker.h"
#include "instrumenter/engine/reading/source_commit.h"
#include "support/safe_save.h"

namespace kes {
namespace {

using testing::Crlf;
using testing::ListDir;
using testing::PathExists;
using testing::ReadBytes;
using testing::SourceFixture;
using testing::WriteBytes;

// The result of stat is not checked; the tests call this only on names they have just made, and
// compare inodes to tell a second name of the source (same inode) from a copy.
ino_t InodeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

// Each case builds a directory, runs RecoverBackups on it once, then checks the names and bytes
// left, the log lines and the error count. Restoring a source from its lone backup counts as an
// error; deleting a redundant leftover does not.
TEST(Backups, RunStartPutsRightWhatAKilledRunLeft) {
    struct Case {
        const char* what;
        // Names mapped to "@x" are made only after every plain file, so the target of the link
        // exists when it is made.
        std::map<std::string, std::string> before;  // "@x" as content: a hard link to x
        std::map<std::string, std::string> after;
        // The expected lines in order; the last case expects its four put-backs in name order (i,
        // k, p, q).
        std::vector<std::string> lines;             // "D/" stands for the directory
        int errors;
    };
    const std::vector<Case> cases = {
        {"a source only as its backup", {{"a.pas_SAV", "old"}}, {{"a.pas", "old"}},
         {"*** Put back D/a.pas_SAV as D/a.pas (left by an interrupted run)"}, 1},
        {"a backup that is a second name of its source", {{"a.pas", "old"}, {"a.pas_SAV", "@a.pas"}},
         {{"a.pas", "old"}}, {"Deleted D/a.pas_SAV (left by an interrupted run)"}, 0},
        {"a backup copy with the same bytes", {{"a.inc", "old"}, {"a.inc_SAV", "old"}}, {{"a.inc", "old"}},
         {"Deleted D/a.inc_SAV (left by an interrupted run)"}, 0},
        {"a backup that differs is kept", {{"a.pas", "new"}, {"a.pas_SAV", "old"}},
         {{"a.pas", "new"}, {"a.pas_SAV", "old"}}, {}, 0},
        {"the temporary file of a save beside its complete file",
         {{"a.pas", "old"}, {".a.pas.kes~0", "half"}, {".b.pas.kes~1", "no b.pas"}, {".a.pas.kes~x", "not ours"}},
         {{"a.pas", "old"}, {".b.pas.kes~1", "no b.pas"}, {".a.pas.kes~x", "not ours"}},
         {"Deleted D/.a.pas.kes~0 (left by an interrupted run)"}, 0},
        {"a free-space probe", {{"R$R$R$7", "#"}, {"R$R$R$x", "mine"}}, {{"R$R$R$x", "mine"}},
         {"Deleted D/R$R$R$7 (left by an interrupted run)"}, 0},
        {"the temporary copy of a backup", {{"a.pas", "old"}, {".a.pas_SAV.kes~0", "ha"}}, {{"a.pas", "old"}},
         {"Deleted D/.a.pas_SAV.kes~0 (left by an interrupted run)"}, 0},
        {"files of other kinds than sources are not the run's",
         {{"x_SAV", "mine"}, {"config.ini_SAV", "[user]"}, {"notes.txt", "n"}, {"notes.txt_SAV", "n"},
          {"config.ini", "c"}, {".config.ini.kes~0", "another program's"}},
         {{"x_SAV", "mine"}, {"config.ini_SAV", "[user]"}, {"notes.txt", "n"}, {"notes.txt_SAV", "n"},
          {"config.ini", "c"}, {".config.ini.kes~0", "another program's"}},
         {}, 0},
        {"every kind of source", {{"p.lpr_SAV", "p"}, {"k.LPK_SAV", "k"}, {"i.INC_SAV", "i"}, {"q.pp_SAV", "q"}},
         {{"p.lpr", "p"}, {"k.LPK", "k"}, {"i.INC", "i"}, {"q.pp", "q"}},
         {"*** Put back D/i.INC_SAV as D/i.INC (left by an interrupted run)",
          "*** Put back D/k.LPK_SAV as D/k.LPK (left by an interrupted run)",
          "*** Put back D/p.lpr_SAV as D/p.lpr (left by an interrupted run)",
          "*** Put back D/q.pp_SAV as D/q.pp (left by an interrupted run)"},
         4},
    };
    // Each case gets a fresh fixture, so no file, log line or error count carries over from the
    // case before.
    for (const Case& c : cases) {
        SourceFixture f;
        const std::string d = f.dir.Path + "/";
        for (const auto& [name, bytes] : c.before)
            if (bytes[0] != '@') WriteBytes(d + name, bytes);
        for (const auto& [name, bytes] : c.before) {
            if (bytes[0] == '@') {
                // A hard link, not a copy: the backup and the source are one inode, which is the
                // case that must be deleted without any error.
                ASSERT_EQ(::link((d + bytes.substr(1)).c_str(), (d + name).c_str()), 0);
            }
        }
        RecoverBackups(f.e, {d});
        std::vector<std::string> names;
        // The after map lists every name that must remain, with its bytes; a name that should have
        // gone but stayed fails the listing check below.
        for (const auto& [name, bytes] : c.after) {
            names.push_back(name);
            EXPECT_EQ(ReadBytes(d + name), bytes) << c.what << ": " << name;
        }
        // The names are sorted because the listing is compared with them as it stands.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(ListDir(f.dir.Path), names) << c.what;
        std::vector<std::string> want;
        for (std::string l : c.lines) {
            // Every "D/" becomes the fixture's directory. The search restarts past the inserted
            // path so that text is never matched again: with d = "/tmp/kes_ab/", "Deleted D/x"
            // matches at 8, and the next search starts at 8 + 12.
            for (auto p = l.find("D/"); p != std::string::npos; p = l.find("D/", p + d.size())) l.replace(p, 2, d);
            want.push_back(l);
        }
        EXPECT_EQ(f.sink.Lines, want) << c.what;
        EXPECT_EQ(f.e.ErrorCount, c.errors) << c.what;
    }
}

// A kill while the output directory's own files were saved leaves their temporary files, also
// where Clean has deleted the file itself; nothing else of the directory is touched.
TEST(Backups, TheOutputDirectoryLosesTheTemporaryFilesOfItsOwnFiles) {
    SourceFixture f;
    const std::string d = f.dir.Path + "/";
    for (const char* n : {".ticroster.asc.kes~0", ".profile.ini.kes~12", ".libticmeter64.so.kes~0", "profile.ini",
                          ".mine.txt.kes~0", ".profile.ini.kes~x", ".profile.ini.kes~"})
        WriteBytes(d + n, "x");
    // ticroster.asc itself is absent, yet its temporary is deleted. Only suffixes of digits count:
    // ".profile.ini.kes~x" and ".profile.ini.kes~" stay, while "~12" goes. mine.txt is not one of
    // the listed names, so its temporary stays.
    RemoveOwnLeftovers(f.e, f.dir.Path, {"ticroster.asc", "profile.ini", "libticmeter64.so"});
    EXPECT_EQ(ListDir(f.dir.Path),
              (std::vector<std::string>{".mine.txt.kes~0", ".profile.ini.kes~", ".profile.ini.kes~x", "profile.ini"}));
    // One line for each of the three temporaries deleted.
    EXPECT_EQ(f.sink.Lines.size(), 3u);
    EXPECT_EQ(f.e.ErrorCount, 0);
}

TEST(Backups, EveryDirectoryOnceAndTheTargetsOfDanglingLinks) {
    SourceFixture f;
    const std::string d = f.dir.Path + "/";
    ::mkdir((d + "lib").c_str(), 0755);
    ::mkdir((d + "real").c_str(), 0755);
    WriteBytes(d + "lib/u.pas_SAV", "u");
    WriteBytes(d + "real/t.pas_SAV", "t");
    // A dangling link: real/t.pas does not exist yet, and real/ is not among the directories
    // passed below. Only the link leads recovery to real/t.pas_SAV.
    ASSERT_EQ(::symlink("real/t.pas", (d + "l.pas").c_str()), 0);
    // Out of the directories walked: the names there are not the run's to change.
    testing::TempDir outside;
    WriteBytes(outside / "o.pas_SAV", "o");
    ASSERT_EQ(::symlink((outside / "o.pas").c_str(), (d + "lib/o.pas").c_str()), 0);
    // Lines noted before the log exists must be written first and then emptied.
    f.e.Walker.RecoveryLines = {"*** noted before the log"};
    // lib is named three ways but must be restored once. "!(X)/" and "missing/" name directories
    // that do not exist.
    RecoverBackups(f.e, {d, d + "lib/", d + "lib", d + "./lib/", d + "!(X)/", d + "missing/"});
    EXPECT_EQ(ReadBytes(d + "lib/u.pas"), "u");
    EXPECT_EQ(ReadBytes(d + "real/t.pas"), "t");
    EXPECT_EQ(ReadBytes(d + "l.pas"), "t");
    EXPECT_EQ(ListDir(d + "real"), std::vector<std::string>{"t.pas"});
    EXPECT_EQ(ListDir(outside.Path), std::vector<std::string>{"o.pas_SAV"});
    // real/t.pas comes before lib/u.pas because it is reached through the link in d, the first
    // directory listed.
    EXPECT_EQ(f.sink.Lines, (std::vector<std::string>{
                                "*** noted before the log",
                                "*** Put back " + d + "real/t.pas_SAV as " + d + "real/t.pas (left by an interrupted run)",
                                "*** Put back " + d + "lib/u.pas_SAV as " + d + "lib/u.pas (left by an interrupted run)"}));
    // Three errors, though the sink holds only the two put-backs beside the noted line.
    EXPECT_EQ(f.e.ErrorCount, 3);
    EXPECT_TRUE(f.e.Walker.RecoveryLines.empty());
}

// At every system call of the backup and the saves, each watched name holds a whole text:
// its old one or its new one. Optionally second names are refused (a file system without
// hard links), so that the backup is a copy.
class WatchNames : public SaveOps {
public:
    // Maps each watched path to its old and new text; at every check, each path must hold exactly
    // one of the two.
    std::map<std::string, std::pair<std::string, std::string>> Files;
    bool RefuseLinks = false;
    // Counts every Link call, refused ones included.
    int Links = 0;
    // Faults are collected rather than asserted, so the save runs to its end and the test reports
    // every bad step at once.
    std::vector<std::string> Faults;

    // Optionally: Follower holds its new text no later than Leader (Clean reaches an include
    // only through a file that still holds inserted text).
    std::string Leader, Follower;

    // Runs before a step, and around a rename, so it sees the names exactly as a kill at that
    // moment would leave them.
    void Check(const std::string& step) {
        if (!Leader.empty() && ReadBytes(Leader) == Files[Leader].second &&
            ReadBytes(Follower) != Files[Follower].second)
            Faults.push_back(step + ": " + Leader + " is new before " + Follower);
        for (const auto& [path, texts] : Files) {
            // A missing name is a fault: a save must never leave the path absent, even for a
            // moment.
            if (!PathExists(path)) {
                Faults.push_back(step + ": " + path + " is missing");
                continue;
            }
            const std::string now = ReadBytes(path);
            // Any text that is neither the old nor the new one, such as a half-written file, is a
            // fault.
            if (now != texts.first && now != texts.second) Faults.push_back(step + ": " + path + " holds a part");
        }
    }
    int Open(const char* path, int flags, mode_t mode) override {
        Check(std::string("open ") + path);
        return SaveOps::Open(path, flags, mode);
    }
    ssize_t Write(int fd, const void* data, std::size_t count) override {
        Check("write");
        return SaveOps::Write(fd, data, count);
    }
    int Fsync(int fd) override {
        Check("sync");
        return SaveOps::Fsync(fd);
    }
    // Checked on both sides, because the rename is the single step at which a name switches from
    // old text to new.
    int Rename(const char* from, const char* to) override {
        Check(std::string("before rename to ") + to);
        const int rc = SaveOps::Rename(from, to);
        Check(std::string("after rename to ") + to);
        return rc;
    }
    int Link(const char* from, const char* to) override {
        ++Links;
        Check(std::string("link ") + to);
        // EPERM stands for a file system that refuses hard links. No check follows, since nothing
        // on disk changed.
        if (RefuseLinks) {
            errno = EPERM;
            return -1;
        }
        const int rc = SaveOps::Link(from, to);
        Check(std::string("after link ") + to);
        return rc;
    }
};

// Runs once with hard links allowed and once with them refused, so the copy path of the backup is
// watched too.
TEST(Backups, TheNameHoldsAWholeTextAtEveryStep) {
    for (const bool refuse : {false, true}) {
        SourceFixture f;
        const std::string unit = f.dir / "u.pas", inc = f.dir / "a.inc";
        // Each new text is the old one without its first line, the profile marker line; that is
        // what the run must leave.
        const std::string unitOld = Crlf({"{$IFDEF PROFILE} {$WARNINGS OFF} {$ENDIF }", "{$I a.inc}", "u"});
        const std::string incOld = Crlf({"{$IFDEF PROFILE} {$WARNINGS OFF} {$ENDIF }", "a"});
        WriteBytes(unit, unitOld);
        WriteBytes(inc, incOld);
        ::chmod(inc.c_str(), 0640);
        WatchNames watch;
        watch.RefuseLinks = refuse;
        // Both the unit and its include are watched.
        watch.Files = {{unit, {unitOld, Crlf({"{$I a.inc}", "u"})}}, {inc, {incOld, Crlf({"a"})}}};
        watch.Leader = unit;
        watch.Follower = inc;
        // The previous ops are put back right after the call and before any assertion, so a
        // failing check never leaves a pointer to the local watch installed.
        SaveOps* old = SetSaveOps(&watch);
        const std::int32_t r = ProcessFile(f.e, unit, 1, false);
        SetSaveOps(old);
        EXPECT_EQ(r, kFileDone) << refuse;
        // One backup link per file, counted even when it is refused.
        EXPECT_EQ(watch.Links, 2) << refuse;
        EXPECT_EQ(watch.Faults, std::vector<std::string>{}) << refuse;
        EXPECT_EQ(ReadBytes(unit), watch.Files[unit].second) << refuse;
        EXPECT_EQ(ReadBytes(inc), watch.Files[inc].second) << refuse;
        // The include keeps its 0640 mode through the save.
        EXPECT_EQ(testing::ModeOf(inc), 0640u) << refuse;
        // No backup and no temporary file remains.
        EXPECT_EQ(ListDir(f.dir.Path), (std::vector<std::string>{"a.inc", "u.pas"})) << refuse;
    }
}

TEST(Backups, TheBackupIsASecondNameOrASyncedCopyOfTheUntouchedSource) {
    for (const bool refuse : {false, true}) {
        SourceFixture f;
        const std::string path = f.dir / "a.pas";
        WriteBytes(path, "old\r\n");
        ::chmod(path.c_str(), 0604);
        // Taken before the backup is made, to prove the source is never moved or replaced.
        const ino_t before = InodeOf(path);
        WatchNames watch;
        watch.RefuseLinks = refuse;
        SaveOps* old = SetSaveOps(&watch);
        std::string backup, bom;
        std::int32_t trim = 0;
        bool u16 = false, mark = false;
        ResetGiveUp(f.e);
        const std::int32_t r = OpenSourcePair(f.e, path, backup, true, bom, trim, u16, mark, 0);
        // Restored before the ASSERT, which would otherwise return with the watch still installed.
        SetSaveOps(old);
        ASSERT_EQ(r, 0) << refuse;
        EXPECT_EQ(backup, path + "_SAV");
        EXPECT_EQ(InodeOf(path), before) << refuse;  // the source itself is not moved
        EXPECT_EQ(ReadBytes(path), "old\r\n") << refuse;
        EXPECT_EQ(ReadBytes(backup), "old\r\n") << refuse;
        // With links, the backup is the source's own inode; with links refused, it must be a
        // separate copy.
        EXPECT_EQ(InodeOf(backup) == before, !refuse) << refuse;
        // The backup takes the source's 0604 mode in both branches.
        EXPECT_EQ(testing::ModeOf(backup), 0604u) << refuse;
        EXPECT_EQ(ListDir(f.dir.Path), (std::vector<std::string>{"a.pas", "a.pas_SAV"})) << refuse;
        // Given up: the backup goes, the source stays the very file it was.
        CloseSourceLevel(f.e, 0, false);
        EXPECT_EQ(InodeOf(path), before) << refuse;
        EXPECT_EQ(ListDir(f.dir.Path), std::vector<std::string>{"a.pas"}) << refuse;
    }
}

// A hard link named as the backup, left by an earlier run, must be removed without an error and
// must not stop the source from being processed.
TEST(Backups, ASecondNameLeftBesideTheSourceDoesNotBlockIt) {
    SourceFixture f;
    const std::string path = f.dir / "a.pas";
    WriteBytes(path, Crlf({"{$IFDEF PROFILE} {$WARNINGS OFF} {$ENDIF }", "a"}));
    ASSERT_EQ(::link(path.c_str(), (path + "_SAV").c_str()), 0);
    EXPECT_EQ(ProcessFile(f.e, path, 1, false), kFileDone);
    EXPECT_EQ(ReadBytes(path), Crlf({"a"}));
    EXPECT_EQ(ListDir(f.dir.Path), std::vector<std::string>{"a.pas"});
    EXPECT_EQ(f.e.ErrorCount, 0);
    // The deletion is the first line logged, before any work on the file.
    EXPECT_EQ(f.sink.Lines.front(), "Deleted " + path + "_SAV (left by an interrupted run)");
}

}  // namespace
}  // namespace kes
