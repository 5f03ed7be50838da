#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <string>
#include <vector>

#include "common/test_files.h"
#include "instrumenter/engine/reading/project_bounds.h"
#include "instrumenter/engine/walk/run_lock.h"
#include "instrumenter/engine/state/state.h"

namespace kes {
namespace {

TEST(ProjectBounds, PathBelowTakesWholeSteps) {
    struct Case {
        const char* path;
        const char* dir;
        bool below;
    };
    const std::vector<Case> cases = {
        {"/a/b/x.inc", "/a/b", true},
        {"/a/b", "/a/b", true},
        {"/a/b/c/d.pas", "/a/b", true},
        {"/a/bc/x.inc", "/a/b", false},  // a sibling whose name starts alike
        {"/a/x.inc", "/a/b", false},
        {"/etc/passwd", "/", true},
        {"/a/b/x.inc", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(PathBelow(c.path, c.dir), c.below) << c.path << " in " << c.dir;
}

class ProjectBoundsFiles : public testfiles::TempDirTest {
protected:
    ProjectBoundsFiles() : TempDirTest("bounds") {}
};

TEST_F(ProjectBoundsFiles, LinksCountWhereTheyLead) {
    ::mkdir((dir + "proj").c_str(), 0755);
    ::mkdir((dir + "lib").c_str(), 0755);
    ::mkdir((dir + "outside").c_str(), 0755);
    testfiles::PutFile(dir + "proj/u.pas");
    testfiles::PutFile(dir + "lib/l.pas");
    testfiles::PutFile(dir + "outside/o.pas");
    ASSERT_EQ(::symlink((dir + "outside/o.pas").c_str(), (dir + "proj/out.pas").c_str()), 0);
    ASSERT_EQ(::symlink((dir + "lib/l.pas").c_str(), (dir + "proj/lib.pas").c_str()), 0);
    // A search-path directory reached through a link counts as where it leads.
    ASSERT_EQ(::symlink((dir + "lib").c_str(), (dir + "proj/libdir").c_str()), 0);
    EngineState e;
    e.ProjectDir = dir + "proj/";
    e.SearchDirs = {dir + "proj/", dir + "proj/libdir/"};
    const std::vector<std::pair<std::string, bool>> cases = {
        {"proj/u.pas", true},          {"proj/lib.pas", true},  {"lib/l.pas", true},
        {"proj/out.pas", false},       {"outside/o.pas", false}, {"proj/../outside/o.pas", false},
        {"proj/missing.pas", false},
    };
    for (const auto& [rel, inside] : cases) EXPECT_EQ(InsideProject(e, dir + rel), inside) << rel;
    // The directories are looked at again when the search path changes.
    e.SearchDirs = {dir + "proj/"};
    EXPECT_FALSE(InsideProject(e, dir + "lib/l.pas"));
}

TEST_F(ProjectBoundsFiles, HeadMarkedOnlyInTheFirstTwoLines) {
    const std::string head = "{$IFDEF PROFILE} {$WARNINGS OFF} {$ENDIF }";
    const std::vector<std::pair<std::string, bool>> cases = {
        {head + "\r\nunit u;\r\n", true},
        {"unit u;\n" + head + "\n", true},
        {"unit u;\n\n" + head + "\n", false},
        {"{$IFDEF PROFILE} uses x; {$ENDIF}\nunit u;\n", false},
        {"", false},
    };
    int n = 0;
    for (const auto& [text, marked] : cases) {
        const std::string f = dir + "f" + std::to_string(n++) + ".inc";
        testfiles::PutFile(f, text);
        EXPECT_EQ(HeadMarked(f), marked) << text;
    }
}

TEST_F(ProjectBoundsFiles, OneLockHolderAtATime) {
    const std::string path = RunLockPath(dir);
    {
        RunLock first;
        ASSERT_EQ(first.Take(path), 0);
        // Another process's lock: flock locks of two open files exclude each other as well.
        RunLock second;
        EXPECT_EQ(second.Take(path), 1);
    }
    struct stat st {};
    EXPECT_NE(::stat(path.c_str(), &st), 0) << "the lock file stays behind";
    // A lock left by a process that died is no lock: the system dropped it.
    testfiles::PutFile(path, "");
    RunLock again;
    EXPECT_EQ(again.Take(path), 0);
}


// What stands in the lock's place: what cannot be locked as a plain file of ours refuses the
// run (the caller's box); an empty file no one holds is one a killed run left.
TEST_F(ProjectBoundsFiles, ALockFileThatCannotBeTakenRefusesTheRun) {
    struct Case {
        const char* what;
        int result;
        const char* error;  // for -1
        bool gone;          // the name is gone once the lock is released
    };
    const std::vector<Case> cases = {
        {"link", -1, "it is a symbolic link", false},
        {"dangling link", -1, "it is a symbolic link", false},
        {"directory", -1, "it is a directory", false},
        {"pipe", -1, "it is not a plain file", false},
        {"empty file", 0, "", true},
        {"empty file with a second name", 0, "", false},
        {"the user's file", 0, "", false},
    };
    const std::string path = RunLockPath(dir);
    for (const Case& c : cases) {
        const std::string what = c.what;
        testfiles::PutFile(dir + "target", "target\n");
        if (what == "link") {
            ASSERT_EQ(::symlink("target", path.c_str()), 0);
        }
        if (what == "dangling link") {
            ASSERT_EQ(::symlink("made", path.c_str()), 0);
        }
        if (what == "directory") {
            ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
        }
        if (what == "pipe") {
            ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        }
        if (what == "empty file") testfiles::PutFile(path, "");
        if (what == "empty file with a second name") {
            testfiles::PutFile(dir + "target", "");
            ASSERT_EQ(::link((dir + "target").c_str(), path.c_str()), 0);
        }
        if (what == "the user's file") testfiles::PutFile(path, "notes\n");
        {
            RunLock lock;
            EXPECT_EQ(lock.Take(path), c.result) << c.what;
            EXPECT_EQ(lock.InTheWay(), c.result < 0) << c.what;
            if (c.result < 0) {
                EXPECT_EQ(lock.ErrorText(), c.error) << c.what;
            }
            if (c.result == 0) {
                RunLock second;
                EXPECT_EQ(second.Take(path), 1) << c.what << ": taken, so held";
            }
        }
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st) != 0, c.gone) << c.what;
        EXPECT_FALSE(testfiles::Exists(dir + "made")) << c.what;
        EXPECT_EQ(testfiles::GetFile(dir + "target"), what == "empty file with a second name" ? "" : "target\n")
            << c.what;
        std::system(("rm -rf '" + path + "' '" + dir + "target'").c_str());
    }
}

// Runs of two projects exclude each other where one may write what the other may: in the same
// directory, or one below the other's; directories side by side do not clash.
TEST_F(ProjectBoundsFiles, DirectoryLocksExcludeRunsThatMayWriteTheSameFiles) {
    for (const char* d : {"lib", "lib/sub", "other", "p"}) ASSERT_EQ(::mkdir((dir + d).c_str(), 0755), 0);
    const std::string root = dir.substr(0, dir.size() - 1);
    struct Case {
        std::vector<std::string> held, wanted;
        std::string busy;  // empty: taken
    };
    const std::vector<Case> cases = {
        {{"lib"}, {"p", "lib/"}, "lib"},
        {{"p", "lib"}, {"other", "./lib"}, "lib"},
        {{"lib/sub"}, {"lib"}, "lib"},
        {{"lib"}, {"lib/sub"}, "lib"},
        {{""}, {"p"}, "."},
        {{"lib"}, {"other", "p"}, ""},
        {{"lib/sub"}, {"p", "other"}, ""},
        {{"lib"}, {"missing"}, ""},
    };
    auto paths = [&](const std::vector<std::string>& rel) {
        std::vector<std::string> out;
        for (const std::string& r : rel) out.push_back(dir + r);
        return out;
    };
    for (const Case& c : cases) {
        const std::string name = c.held[0] + " held, " + c.wanted[0] + " wanted";
        DirectoryLocks first, second;
        ASSERT_EQ(first.Take(paths(c.held)), 0) << name;
        const int got = second.Take(paths(c.wanted));
        EXPECT_EQ(got, c.busy.empty() ? 0 : 1) << name;
        EXPECT_EQ(second.Busy(), c.busy.empty() ? "" : c.busy == "." ? root : root + "/" + c.busy) << name;
        // A refused run holds nothing: the first one's neighbour can go ahead at once.
        if (got == 1) {
            DirectoryLocks third;
            EXPECT_EQ(third.Take(paths({"other"})), c.held[0].empty() ? 1 : 0) << name;
        }
    }
    // Released at the end: the same directory can be taken again.
    DirectoryLocks again;
    EXPECT_EQ(again.Take(paths({"lib"})), 0);
}

}  // namespace
}  // namespace kes
