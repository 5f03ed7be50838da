#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <string>
#include <vector>

#include "common/test_files.h"
#include "instrumenter/engine/project_bounds.h"
#include "instrumenter/engine/run_lock.h"
#include "instrumenter/engine/state.h"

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

}  // namespace
}  // namespace kes
