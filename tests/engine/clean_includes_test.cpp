// Cleaning a program gives back every include file that instrumenting followed, wherever the
// directive stands: before the uses clause, among the routines, in the main block, nested.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "instrument_fixture.h"

namespace kes::test {
namespace {

// Full paths of every file and directory below dir, recursively. Comparing the sets before and
// after catches any backup or temporary left anywhere, the inc/ subdirectory included.
std::set<std::string> Names(const std::string& dir) {
    std::set<std::string> out;
    for (const auto& ent : std::filesystem::recursive_directory_iterator(dir))
        out.insert(ent.path().string());
    return out;
}

// Tests for the marker line that instrumenting writes into a file it followed.
bool HoldsMarkup(const std::string& text) { return text.find("{$IFDEF PROFILE}") != std::string::npos; }

class CleanIncludes : public InstrumentRun {};

// In each case the program and its includes are instrumented and then cleaned; every file must
// come back byte for byte, with nothing added to the directory.
TEST_F(CleanIncludes, EveryFollowedIncludeOfAProgramIsGivenBack) {
    struct Case {
        const char* what;
        std::string program;
        // Include names are relative to Dir; some sit in inc/, which is created for each case.
        std::vector<std::pair<std::string, std::string>> includes;
    };
    const std::string procs = "procedure Q;\nbegin\n  Writeln(2);\nend;\n";
    const Case cases[] = {
        {"main block",
         "program demo;\nuses Classes;\nbegin\n  {$I inc/x.inc}\nend.\n",
         {{"inc/x.inc", "  Writeln(1);\n"}}},
        {"routines after the uses clause",
         "program demo;\nuses Classes;\n{$I procs.inc}\nbegin\n  Q;\nend.\n",
         {{"procs.inc", procs}}},
        {"inside a routine body",
         "program demo;\nuses Classes;\nprocedure P;\nbegin\n  {$I inc/x.inc}\nend;\nbegin\n  P;\nend.\n",
         {{"inc/x.inc", "  Writeln(1);\n"}}},
        {"nested include",
         "program demo;\nuses Classes;\n{$I outer.inc}\nbegin\n  Q;\nend.\n",
         {{"outer.inc", "{$I procs.inc}\nprocedure R;\nbegin\nend;\n"}, {"procs.inc", procs}}},
        {"before the uses clause",
         "program demo;\n{$I defs.inc}\nuses Classes;\nbegin\nend.\n",
         {{"defs.inc", "{$mode objfpc}\n"}}},
    };
    // Dir is shared across cases, so the names are snapshotted per case, after this case's files
    // are written.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::create_directories(Dir + "inc");
        Put("demo.lpr", c.program);
        for (const auto& [name, text] : c.includes) Put(name, text);
        const auto before = Names(Dir);
        ASSERT_EQ(Instrument("demo.lpr"), 0);
        // Proves instrumenting really reached each include, so the byte comparison after Clean
        // tests the give-back and not an untouched file.
        for (const auto& [name, text] : c.includes) ASSERT_TRUE(HoldsMarkup(Read(name))) << name;
        ASSERT_EQ(Clean("demo.lpr"), 0);
        EXPECT_EQ(Read("demo.lpr"), c.program);
        for (const auto& [name, text] : c.includes) EXPECT_EQ(Read(name), text) << name;
        EXPECT_EQ(Names(Dir), before);  // no backup left behind
    }
}

// A program that is not the project's main file goes back as it was, and so do its includes.
TEST_F(CleanIncludes, IncludeOfAProgramPutBackStaysAsItWas) {
    const std::string marked = "{$IFDEF PROFILE} {$WARNINGS OFF} {$ENDIF }\n  Writeln(1);\n";
    Put("other.lpr", "program other;\nuses Classes;\nbegin\n  {$I y.inc}\nend.\n");
    Put("y.inc", marked);
    // The project's first routine number is reset before processing.
    e.NextProcNumber = 0;
    EXPECT_EQ(ProcessFile(e, Dir + "other.lpr", 1, false), 1005);
    // The include already holding the marker line is left with exactly those bytes.
    EXPECT_EQ(Read("y.inc"), marked);
}

}  // namespace
}  // namespace kes::test
