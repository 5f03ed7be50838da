/*
 * Checks the define list and the helpers that read directive arguments: trimming an argument,
 * splitting a switch list, telling blanks apart, and defining or undefining names with their
 * order, case and optimisation flag. Each test builds its own EngineState. The file-start cases
 * call ResetSwitchTable before ResetDefineList, because the switch names come from that table. The
 * capacity cases fill the file's own names to kMaxDefines and expect the next new one to be
 * refused and the file given up. They also expect a reset for the next file to return the count to
 * its starting value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instrumenter/engine/conditions/defines.h"
#include "instrumenter/engine/conditions/predefined.h"
#include "instrumenter/engine/reading/source_io.h"
#include "instrumenter/engine/conditions/scanner.h"
#include "instrumenter/engine/state/state.h"
#include "instrumenter/engine/reading/source_commit.h"

namespace kes {
namespace {

// Only the first DefineCount entries are the live list; anything stored after them is left out of
// the comparison.
std::vector<std::string> Defines(const EngineState& e) {
    return std::vector<std::string>(e.Defines.DefineList.begin(),
                                    e.Defines.DefineList.begin() + e.Defines.DefineCount);
}

// The first ")" is replaced by a blank before the ends are trimmed, so " X)" becomes "X" and "A)
// B)" becomes "A  B)" with two blanks; tab and \x01 are trimmed like a blank.
TEST(TrimDirectiveArg, Table) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"  R+ ", "R+"},
        {" X)", "X"},
        {"X)", "X"},
        {"", ""},
        {" ", ""},
        {"\t", ""},
        {"   \t\x01 ", ""},
        {")", ""},
        {"A", "A"},
        {" \tDEBUG\t ", "DEBUG"},
        {"A) B)", "A  B)"},   // only the first ")" goes
        {"\xC3\xA4X", "\xC3\xA4X"},  // bytes above 127 are no blanks
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        TrimDirectiveArg(s);
        EXPECT_EQ(s, c.out) << "in: [" << c.in << "]";
    }
}

// Each call moves one two-character switch such as R+ from the front of rest into sw, passing a
// comma and blanks. An empty sw ends the list, which happens at a long word, a missing comma or an
// empty item. rest must be empty afterwards, so the last call drops what it could not read.
TEST(NextSwitch, Sequences) {
    struct Case {
        std::string arg;
        std::vector<std::string> switches;
    } cases[] = {
        {"R+,I-", {"R+", "I-"}},
        {"R+,I", {"R+"}},                  // 4 characters: only the first
        {"R+", {"R+"}},
        {"R+,Q-,O+", {"R+", "Q-", "O+"}},
        {"R+ , Q-", {"R+", "Q-"}},
        {"R+,RANGECHECKS ON", {"R+"}},     // a long form ends the list
        {"RANGECHECKS ON", {}},
        {"RANGECHECKS\tOFF", {}},
        {"MODE DELPHI", {}},
        {"", {}},
        {"+", {}},
        {"R+Q-", {"R+"}},                  // no comma: nothing more
        {"R+,", {"R+"}},
        {"R+,,Q-", {"R+"}},                // ",Q-" does not start with a switch
    };
    for (const auto& c : cases) {
        std::string rest = c.arg, sw;
        std::vector<std::string> got;
        for (int guard = 0; guard < 20; ++guard) {
            NextSwitch(rest, sw);
            if (sw.empty()) break;
            got.push_back(sw);
        }
        EXPECT_EQ(got, c.switches) << "arg: [" << c.arg << "]";
        EXPECT_TRUE(rest.empty());
    }
}

// Blank, NUL and tab count as blanks, while bytes 0x80 and 0xFF must not, whatever the signedness
// of char.
TEST(IsBlankChar, ControlCharactersAndBlank) {
    EXPECT_TRUE(IsBlankChar(' '));
    EXPECT_TRUE(IsBlankChar('\0'));
    EXPECT_TRUE(IsBlankChar('\t'));
    EXPECT_FALSE(IsBlankChar('!'));
    EXPECT_FALSE(IsBlankChar('\x80'));
    EXPECT_FALSE(IsBlankChar('\xFF'));
}

// Define appends a new name and ignores one already present, IsDefined compares the exact
// spelling, and Undefine closes the gap while keeping the order; undefining an absent name changes
// nothing and the empty name is never found.
TEST(DefineList, DefineUndefineKeepOrderAndCase) {
    EngineState e;
    Define(e, "A");
    Define(e, "B");
    Define(e, "C");
    Define(e, "B");  // already there
    EXPECT_EQ(Defines(e), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_FALSE(IsDefined(e.Defines, "b"));
    EXPECT_TRUE(IsDefined(e.Defines, "B"));
    Undefine(e, "B");
    Undefine(e, "MISSING");
    EXPECT_EQ(Defines(e), (std::vector<std::string>{"A", "C"}));
    Undefine(e, "A");
    Undefine(e, "C");
    EXPECT_EQ(e.Defines.DefineCount, 0);
    EXPECT_FALSE(IsDefined(e.Defines, ""));
}

// OptOnFlag follows the last O+ or O- passed to Define, even when the name is already listed: O+
// sets it, O- clears it, and Undefine leaves it alone.
TEST(DefineList, OptimisationFlagFollowsDefinesOnly) {
    EngineState e;
    Define(e, "O+");
    EXPECT_TRUE(e.Defines.OptOnFlag);
    Undefine(e, "O+");
    EXPECT_TRUE(e.Defines.OptOnFlag);  // undefining does not clear it
    Define(e, "O-");
    EXPECT_FALSE(e.Defines.OptOnFlag);
    Define(e, "O+");
    Define(e, "O+");  // already defined: still sets the flag
    EXPECT_TRUE(e.Defines.OptOnFlag);
    Define(e, "O-");
    Define(e, "O+");
    EXPECT_TRUE(e.Defines.OptOnFlag);
}

// The compiler's symbols for the chosen word size, copied into a vector to compare with the list.
std::vector<std::string> Predefined(bool is64Bit) {
    return std::vector<std::string>(PredefinedSymbols(is64Bit).begin(), PredefinedSymbols(is64Bit).end());
}

// The setting is split at commas and semicolons, trimmed and upper-cased, and empty words are
// dropped, so " debug, Trace;x ,,y " gives DEBUG, TRACE, X and Y after the predefined symbols and
// before the switch names.
TEST(DefineList, FileStartHoldsPredefinedThenProjectDefinesThenTheSwitches) {
    EngineState e;
    ResetSwitchTable(e.Defines);
    e.DefinitionsSetting = " debug, Trace;x ,,y ";
    Define(e, "LEFTOVER");
    e.Defines.OptOnFlag = true;
    ResetDefineList(e);
    std::vector<std::string> expected = Predefined(true);
    expected.insert(expected.end(),
                    {"DEBUG", "TRACE", "X", "Y", "A-", "B-", "C+", "D+", "G-", "H+", "I+", "J+", "L-",
                     "M-", "O-", "P-", "Q-", "R-", "S-", "T-", "U-", "V-", "W-", "X+", "Y-"});
    EXPECT_EQ(Defines(e), expected);
    EXPECT_FALSE(e.Defines.OptOnFlag);  // "O-" starts every file
    EXPECT_FALSE(IsDefined(e.Defines, "LEFTOVER"));
    EXPECT_FALSE(IsDefined(e.Defines, ""));     // the empty word of ",," is no name
}

// With no project definitions the list is the predefined symbols plus 21 switch names (the letters
// A to Y without E, F, K and N), with A- right after the predefined block.
TEST(DefineList, EmptyDefinitionsGivePredefinedAndTheSwitchesOnly) {
    EngineState e;
    ResetSwitchTable(e.Defines);
    ResetDefineList(e);
    const int predefined = static_cast<int>(PredefinedSymbols(true).size());
    EXPECT_EQ(e.Defines.DefineCount, predefined + 21);
    EXPECT_EQ(e.Defines.DefineList[predefined], "A-");
    EXPECT_FALSE(IsDefined(e.Defines, "E-"));
    EXPECT_FALSE(IsDefined(e.Defines, "E+"));
}

// The list has room for 401 names: the next new one is refused, the list is never written past,
// and the file is given up.
TEST(DefineList, FullListRefusesAndGivesUpTheFile) {
    // Define returns true when the name is added or already present and false when it is refused.
    EngineState e;
    ResetGiveUp(e);
    for (int k = 0; k < kMaxDefines; ++k) ASSERT_TRUE(Define(e, "N" + std::to_string(k)));
    EXPECT_FALSE(DefineListFull(e.Defines));
    EXPECT_TRUE(Define(e, "N7"));  // known names still pass
    EXPECT_FALSE(Define(e, "ONE_TOO_MANY"));
    EXPECT_EQ(e.Defines.DefineCount, kMaxDefines);
    EXPECT_TRUE(DefineListFull(e.Defines));
    EXPECT_FALSE(IsDefined(e.Defines, "ONE_TOO_MANY"));
    Undefine(e, "N0");
    EXPECT_EQ(e.Defines.DefineList[0], "N1");
    // The names were N0 to N400; removing N0 shifts every entry down by one, so N400 now sits at
    // index 399.
    EXPECT_EQ(e.Defines.DefineList[kMaxDefines - 2], "N400");
}

// A file may define 401 names of its own whatever else is defined: the compiler's symbols, the
// mode's, the project's definitions and the switch names take none of that room. The 402nd
// gives the file up, and the message counts the file's own.
TEST(DefineList, TheFileOwns401NamesBesideTheCompilersSymbols) {
    // 120 names P0 to P119, each followed by a comma, so the last word is empty and adds nothing.
    std::string manyDefinitions;
    for (int k = 0; k < 120; ++k) manyDefinitions += "P" + std::to_string(k) + ",";
    struct Case {
        const char* what;
        std::string definitions;
        std::vector<std::string> before;  // lines of the file before its own names
        // kMaxDefines in every case but the last, where LINUX is undefined and then defined by the
        // file itself, so it takes one place of the file's own room.
        int room;                          // own names that still fit after them
    } cases[] = {
        {"compiler symbols only", "", {}, kMaxDefines},
        {"mode and switch directives", "",
         {"{$MODE DELPHIUNICODE}", "{$R+,Q+}", "{$H-}", "{$MODE OBJFPC}"}, kMaxDefines},
        {"120 project definitions", manyDefinitions, {}, kMaxDefines},
        {"a compiler symbol defined again", "", {"{$DEFINE FPC}", "{$DEFINE CPU64}"}, kMaxDefines},
        {"an own name taken away again", "", {"{$DEFINE T}", "{$UNDEF T}"}, kMaxDefines},
        {"a compiler symbol taken away and defined by the file", "",
         {"{$UNDEF LINUX}", "{$DEFINE LINUX}"}, kMaxDefines - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineState e;
        e.DefinitionsSetting = c.definitions;
        ResetSwitchTable(e.Defines);
        ResetDefineList(e);
        ResetScannerState(e);
        ResetGiveUp(e);
        e.FileNames[0] = "/p/big.pas";
        // The count after the reset, with compiler symbols and switch names in place; the reset
        // for the next file must return to it.
        const int atStart = e.Defines.DefineCount;
        ASSERT_GT(atStart, 80);
        for (std::string line : c.before) ScanDirectives(e, line);
        for (int k = 0; k < c.room; ++k) {
            std::string line = "{$DEFINE S" + std::to_string(k) + "}";
            ScanDirectives(e, line);
        }
        std::string switches = "{$R-,B+}";  // switch names never fill the list
        ScanDirectives(e, switches);
        EXPECT_FALSE(DirectiveLimitReached(e));
        EXPECT_FALSE(FileGivenUp(e));
        EXPECT_TRUE(IsDefined(e.Defines, "S" + std::to_string(c.room - 1)));
        EXPECT_TRUE(IsDefined(e.Defines, "B+"));
        EXPECT_TRUE(IsDefined(e.Defines, "FPC"));
        // The whole list is now longer than kMaxDefines, so the bound counts only the file's own
        // names.
        EXPECT_GT(e.Defines.DefineCount, kMaxDefines);

        std::string line = "{$DEFINE ONE_TOO_MANY}";
        ScanDirectives(e, line);
        EXPECT_TRUE(DirectiveLimitReached(e));
        EXPECT_TRUE(FileGivenUp(e));
        EXPECT_FALSE(IsDefined(e.Defines, "ONE_TOO_MANY"));
        EXPECT_EQ(DirectiveLimitLine(e, "/p/big.pas"),
                  "*** More than 401 defined symbols in /p/big.pas: file left unchanged");

        // The next file starts afresh.
        ResetDefineList(e);
        // Clearing the scanner state also clears the limit, after which DirectiveLimitLine gives
        // an empty string.
        ResetScannerState(e);
        EXPECT_FALSE(DirectiveLimitReached(e));
        EXPECT_EQ(DirectiveLimitLine(e, "x"), "");
        EXPECT_EQ(e.Defines.DefineCount, atStart);
    }
}

}  // namespace
}  // namespace kes
