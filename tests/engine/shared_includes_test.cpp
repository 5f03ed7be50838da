// An include file shared by the units of a run is kept in memory between them: each unit still
// works on the text on disk, the one an earlier unit wrote or one changed behind the run's back.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "instrument_fixture.h"
#include "support/read_cache.h"

namespace kes::test {
namespace {

class SharedIncludes : public InstrumentRun {
protected:
    void SetUp() override {
        InstrumentRun::SetUp();
        for (const char* u : {"ua", "ub", "uc", "ud"})
            Put(std::string(u) + ".pas", std::string("unit ") + u +
                                             ";\ninterface\nuses SysUtils;\nimplementation\n{$I shared.inc}\nend.\n");
        Put("shared.inc", kShared);
    }
    static ino_t Inode(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    // The text on disk with one of its bytes changed, as another program would change it.
    void EditBehindTheRun(const std::function<void(const std::string&, const std::string&)>& write) {
        std::string text = Read("shared.inc");
        const std::size_t at = text.find("Writeln(1)");
        ASSERT_NE(at, std::string::npos);
        text[at + 8] = '7';
        write(Dir + "shared.inc", text);
    }
    static constexpr const char* kShared = "procedure Q;\nbegin\n  Writeln(1);\nend;\n";
};

TEST_F(SharedIncludes, EachUnitReadsTheIncludeAsTheUnitBeforeLeftIt) {
    // Kept from its second read on, whatever its age: the first unit reads it twice, before
    // it writes it.
    const ReadCacheScope scope(kReadCacheBytes, 0);
    Put("ua.pas", "unit ua;\ninterface\nuses SysUtils;\nimplementation\n{$I shared.inc}\n{$I shared.inc}\nend.\n");
    ASSERT_EQ(Instrument("ua.pas"), 0);
    const std::string once = Read("shared.inc");
    ASSERT_NE(once, kShared);
    const ino_t written = Inode(Dir + "shared.inc");
    // The second unit finds the text it would write there already: the file is not written again.
    ASSERT_EQ(Instrument("ub.pas"), 0);
    EXPECT_EQ(Read("shared.inc"), once);
    EXPECT_EQ(Inode(Dir + "shared.inc"), written);
    ASSERT_EQ(Instrument("uc.pas"), 0);
    EXPECT_EQ(Read("shared.inc"), once);
    EXPECT_EQ(Inode(Dir + "shared.inc"), written);
    // Each unit's backup, a second name of the include, changes its change time: every read
    // of a file in work goes to the disk.
    EXPECT_EQ(ReadCacheHits(), 0u);
    EXPECT_EQ(e.ErrorCount, 0);
    // One procedure number for the include's routine in every unit.
    EXPECT_EQ(List(), (std::vector<std::string>{"2,shared.inc-Q;shared.inc;4"}));
}

TEST_F(SharedIncludes, AnIncludeChangedBetweenUnitsIsReadAgain) {
    struct Case {
        const char* what;
        std::function<void(const std::string&, const std::string&)> write;
    };
    const Case cases[] = {
        {"written in place",
         [](const std::string& path, const std::string& text) {
             const int fd = ::open(path.c_str(), O_WRONLY);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
             ::close(fd);
         }},
        {"replaced, keeping its time",
         [](const std::string& path, const std::string& text) {
             struct stat st {};
             ASSERT_EQ(::stat(path.c_str(), &st), 0);
             const std::string other = path + ".new";
             std::ofstream(other, std::ios::binary) << text;
             const timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
             ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put("shared.inc", kShared);
        const ReadCacheScope scope(kReadCacheBytes, 0);
        for (const char* u : {"ua.pas", "ub.pas", "uc.pas"}) ASSERT_EQ(Instrument(u), 0);
        EditBehindTheRun(c.write);
        ASSERT_EQ(Instrument("ud.pas"), 0);
        const std::string text = Read("shared.inc");
        // The edit stays: it is not written over with the text read before it.
        EXPECT_NE(text.find("Writeln(7)"), std::string::npos) << text;
        EXPECT_EQ(text.find("Writeln(1)"), std::string::npos) << text;
        ASSERT_EQ(Clean("ua.pas"), 0);
        EXPECT_EQ(Read("shared.inc"), "procedure Q;\nbegin\n  Writeln(7);\nend;\n");
    }
}

}  // namespace
}  // namespace kes::test
