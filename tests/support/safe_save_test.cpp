// A second name for a file that is about to be replaced: never over an existing one, and a
// complete copy where the file system refuses hard links.
#include "support/safe_save.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "common/test_files.h"

namespace kes {
namespace {

using testfiles::GetFile;
using testfiles::PutFile;

// Refuses every hard link with EPERM, the way a file system without links does; every other call
// is inherited from SaveOps, so MakeBackupName has to fall back to copying.
class NoLinks : public SaveOps {
public:
    int Link(const char*, const char*) override {
        errno = EPERM;
        return -1;
    }
};

class SafeSaveTest : public testfiles::TempDirTest {
protected:
    SafeSaveTest() : TempDirTest("kes_save") {}
    // Puts the default operations back before the base fixture removes the directory, so a SaveOps
    // object installed by a test never outlives it.
    void TearDown() override {
        SetSaveOps(nullptr);
        TempDirTest::TearDown();
    }
    // Lists the directory sorted, so comparisons do not depend on readdir order; "." and ".." are
    // skipped, and so is any other name that begins with two dots.
    std::vector<std::string> Names() {
        std::vector<std::string> out;
        if (DIR* d = ::opendir(dir.c_str())) {
            while (dirent* ent = ::readdir(d))
                if (ent->d_name[0] != '.' || (ent->d_name[1] != '\0' && ent->d_name[1] != '.')) out.push_back(ent->d_name);
            ::closedir(d);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(SafeSaveTest, ABackupNameIsNeverTakenOverAndALinkOrACopyHoldsTheWholeFile) {
    NoLinks noLinks;
    // The null entry leaves linking allowed; NoLinks forces the copy path. Both must give the same
    // results apart from the link count.
    for (SaveOps* ops : {static_cast<SaveOps*>(nullptr), static_cast<SaveOps*>(&noLinks)}) {
        SetSaveOps(ops);
        const std::string what = ops ? "copy" : "link";
        const std::string a = dir + "a.pas", b = dir + "b.pas";
        PutFile(a, std::string(70000, 'a'));  // more than one block of the copy
        ::chmod(a.c_str(), 0640);
        ASSERT_EQ(MakeBackupName(a, a + "_SAV"), kSaveOk) << what;
        EXPECT_EQ(GetFile(a + "_SAV"), std::string(70000, 'a')) << what;
        struct stat st {};
        ::stat((a + "_SAV").c_str(), &st);
        EXPECT_EQ(st.st_mode & 0777, 0640u) << what;
        // A hard link shares the inode, so it counts 2; a copy is a new file and counts 1.
        EXPECT_EQ(st.st_nlink, ops ? 1u : 2u) << what;

        PutFile(b, "new");
        PutFile(b + "_SAV", "the only original");
        std::string why;
        // An existing _SAV must not be replaced: the call fails and fills the reason.
        EXPECT_EQ(MakeBackupName(b, b + "_SAV", &why), kSaveRenameFailed) << what;
        EXPECT_FALSE(why.empty()) << what;
        EXPECT_EQ(GetFile(b + "_SAV"), "the only original") << what;
        // No temporary or extra name may be left behind by either path.
        EXPECT_EQ(Names(), (std::vector<std::string>{"a.pas", "a.pas_SAV", "b.pas", "b.pas_SAV"})) << what;
        for (const std::string& n : Names()) ::unlink((dir + n).c_str());
    }
}

// CommitNew succeeds only where nothing has the target name yet. The same writer can Begin again
// after a refused commit.
TEST_F(SafeSaveTest, CommitNewRefusesAnExistingTarget) {
    PutFile(dir + "t", "old");
    SafeFileWriter w;
    ASSERT_EQ(w.Begin(dir + "t"), kSaveOk);
    ASSERT_EQ(w.Append("new"), kSaveOk);
    EXPECT_EQ(w.CommitNew(), kSaveRenameFailed);
    EXPECT_EQ(GetFile(dir + "t"), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"t"});
    ASSERT_EQ(w.Begin(dir + "u"), kSaveOk);
    ASSERT_EQ(w.Append("fresh"), kSaveOk);
    EXPECT_EQ(w.CommitNew(), kSaveOk);
    EXPECT_EQ(GetFile(dir + "u"), "fresh");
}

}  // namespace
}  // namespace kes
