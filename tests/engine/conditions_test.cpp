#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "instrumenter/engine/conditions/conditions.h"
#include "instrumenter/engine/conditions/defines.h"
#include "instrumenter/engine/conditions/scanner.h"
#include "instrumenter/engine/reading/source_io.h"
#include "instrumenter/engine/state/state.h"
#include "instrumenter/engine/reading/source_commit.h"

namespace kes {
namespace {

class Evaluator : public ::testing::Test {
protected:
    void SetUp() override {
        Define(e, "FPC");
        Define(e, "LCL");
        Define(e, "LINUX");
    }
    EngineState e;
};

TEST_F(Evaluator, WorkedExamples) {
    struct Case {
        const char* text;
        bool result;
    } cases[] = {
        {"DEFINED(LCL)", true},
        {"defined(lcl)", true},
        {"DEFINED (LCL)", true},
        {"NOT DEFINED(WINDOWS)", true},
        {"NOT(DEFINED(WINDOWS))", true},
        {"DEFINED(LCL) AND DEFINED(WINDOWS)", false},
        {"DEFINED(LCL) AND NOT DEFINED(WINDOWS)", true},
        {"NOT DEFINED(LCL) OR DEFINED(LINUX)", true},
        {"DEFINED(LINUX) OR DEFINED(WINDOWS) AND DEFINED(FOO)", false},
        {"DEFINED(LINUX) OR (DEFINED(WINDOWS) AND DEFINED(FOO))", true},
        {"LCL_FULLVERSION >= 106", true},
        {"LCL_FULLVERSION < 100 AND DEFINED(WINDOWS)", true},
        {"DEFINED(WINDOWS) AND (LCL_FULLVERSION > 200)", false},
        {"DEFINED(WINDOWS) OR (LCL_FULLVERSION > 200)", true},
        {"SIZEOF(POINTER) = 8 AND DEFINED(WINDOWS)", true},
        {"()", false},
        {"(DEFINED(LCL)", false},
        {"DEFINED(LCL) DEFINED(WINDOWS)", false},
        {"ORX", true},
        {"", false},
        // Beyond the examples: blanks, keyword order and unjudged terms.
        {"   DEFINED(  LCL  )   ", true},
        {"DEFINED(LCL)   AND    DEFINED(FPC)", true},
        {"DEFINED(WINDOWS) OR NOT DEFINED(FOO)", true},       // "OR NOT" before "OR"
        {"DEFINED(LCL) AND NOT(DEFINED(LCL))", false},        // "AND NOT" before "AND"
        {"NOT NOT DEFINED(LCL)", true},
        {"DEFINED(LCL) NOT DEFINED(LCL)", false},             // NOT replaces the value so far
        {"DEFINED(WINDOWS) OR DECLARED(TFOO)", true},
        {"DECLARED(TFOO) AND DEFINED(WINDOWS)", true},        // the unjudged term ends it
        {"DEFINED(LCL) AND 1 = 0", true},
        {"DEFINED X)", false},                                // no "(" after DEFINED
        {"DEFINED", false},                                   // no ")" at all
        {"DEFINED(LCL", false},
        {"SIZEOF(INTEGER) = 4", true},
        {"SIZEOF INTEGER", false},                            // no ")"
        {"NOT", true},                                        // a keyword ending the text is a term
        {"ORDER", true},
        {"NOTE", true},
        {"(DEFINED(WINDOWS)) OR (DEFINED(LCL))", true},
        {"((DEFINED(LCL)))", true},
        {"DEFINED(LCL) AND", true},                           // "AND" at the end is a term
        {"defined(Lcl)", true},
        {"DEFINED(\tLCL)", false},                            // only blanks are trimmed
    };
    for (const auto& c : cases) EXPECT_EQ(EvaluateConditionText(e, c.text), c.result) << c.text;
}

TEST(TakeKeyword, OnlyWholeKeywordsFollowedByBlankTabOrParen) {
    struct Case {
        const char* keyword;
        const char* in;
        bool taken;
        const char* rest;
    } cases[] = {
        {"NOT", "NOT X", true, "X"},
        {"NOT", "NOT   X", true, "X"},
        {"NOT", "NOT(X)", true, "(X)"},
        {"NOT", "NOT\tX", true, "\tX"},
        {"NOT", "NOTE", false, "NOTE"},
        {"NOT", "NOT", false, "NOT"},
        {"OR", "ORDER", false, "ORDER"},
        {"OR NOT", "OR NOT X", true, "X"},
        {"OR NOT", "OR NOTX", false, "OR NOTX"},
        {"AND", "and X", false, "and X"},  // the text is upper-cased before
    };
    for (const auto& c : cases) {
        std::string e = c.in;
        EXPECT_EQ(TakeKeyword(c.keyword, e), c.taken) << c.in;
        EXPECT_EQ(e, c.rest) << c.in;
    }
}

TEST(TakeParenthesised, SplitsTheLeadingGroup) {
    struct Case {
        const char* in;
        const char* inner;
        const char* rest;
    } cases[] = {
        {"(A) B", "A", "B"},
        {"( A (B) )   C", "A (B)", "C"},
        {"()", "", ""},
        {"((A)", "", ""},   // unbalanced: both empty
        {"X(A)", "", "(A)"},  // no "(" first: the first character goes
        {"(A))", "A", ")"},
    };
    for (const auto& c : cases) {
        std::string e = c.in, inner = "junk";
        TakeParenthesised(e, inner);
        EXPECT_EQ(inner, c.inner) << c.in;
        EXPECT_EQ(e, c.rest) << c.in;
    }
}

TEST_F(Evaluator, DefinedAndSizeofTermsConsumeWhatTheyRead) {
    std::string x = "DEFINED(LCL) AND X";
    EXPECT_TRUE(EvaluateDefinedTerm(e.Defines, x));
    EXPECT_EQ(x, "AND X");
    x = "DEFINED(LCL";
    EXPECT_FALSE(EvaluateDefinedTerm(e.Defines, x));
    EXPECT_EQ(x, "");
    x = "SIZEOF(X) = 8 AND Y";
    EXPECT_TRUE(EvaluateSizeofTerm(x));
    EXPECT_EQ(x, "");
    x = "DEFINED(LCL) DEFINED(FOO)";
    EXPECT_TRUE(EvaluateCondition(e, x, true));  // one step only
    EXPECT_EQ(x, "DEFINED(FOO)");
}

// Thousands of NOTs or parentheses must not exhaust the stack: past a deep nesting the rest
// counts as a term that is not judged.
TEST_F(Evaluator, PathologicalNestingStaysOnTheStack) {
    std::string nots;
    for (int k = 0; k < 100000; ++k) nots += "NOT ";
    EvaluateConditionText(e, nots + "DEFINED(LCL)");  // returns at all
    EXPECT_TRUE(EvaluateConditionText(e, "NOT NOT NOT NOT DEFINED(LCL)"));  // shallow: judged
    EXPECT_FALSE(EvaluateConditionText(e, "NOT NOT NOT DEFINED(LCL)"));
    const std::string deep = std::string(100000, '(') + "DEFINED(WINDOWS)" + std::string(100000, ')');
    EXPECT_TRUE(EvaluateConditionText(e, deep));
    EXPECT_FALSE(EvaluateConditionText(e, "((((DEFINED(WINDOWS))))"));
}

// Runs lines through the scanner and keeps the words of the cleaned lines.
std::string ActiveWords(EngineState& e, const std::vector<std::string>& lines) {
    std::string out;
    for (std::string line : lines) {
        ScanDirectives(e, line);
        for (char c : line)
            if (c != ' ') out += c;
    }
    return out;
}

class ConditionStack : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSwitchTable(e.Defines);
        e.DefinitionsSetting = "A";
        ResetDefineList(e);
        ResetScannerState(e);
        ResetGiveUp(e);
    }
    EngineState e;
};

TEST_F(ConditionStack, Examples) {
    struct Case {
        std::vector<std::string> lines;
        const char* active;
    } cases[] = {
        {{"{$IFDEF A} x {$ELSE} y {$ENDIF}"}, "x"},
        {{"{$IFNDEF A} x {$ELSE} y {$ENDIF}"}, "y"},
        {{"{$IF DEFINED(B)} x {$ELSEIF DEFINED(A)} y {$ELSEIF 1 = 1} z {$ELSE} w {$ENDIF}"}, "y"},
        {{"{$IFDEF B} {$IFDEF A} x {$ELSE} y {$ENDIF} {$ENDIF}"}, ""},
        {{"{$ENDIF}", "z"}, "z"},
        // The same across lines, and in the (*$ form.
        {{"{$IFDEF A}", "x", "{$ELSE}", "y", "{$ENDIF}", "z"}, "xz"},
        {{"(*$IFDEF B*)", "x", "(*$ELSE*)", "y", "(*$ENDIF*)", "z"}, ")y)z"},
        // Nested inactive conditionals stay inactive in all branches and keep the balance.
        {{"{$IFDEF B}", "{$IFNDEF B}", "x", "{$ELSE}", "y", "{$ENDIF}", "v", "{$ENDIF}", "z"}, "z"},
        {{"{$IFDEF B}", "{$IF DEFINED(A)}", "x", "{$ELSEIF 1=1}", "y", "{$IFEND}", "{$ELSE}", "w",
          "{$ENDIF}"},
         "w"},
        {{"{$IF DEFINED(A)} x {$ELSEIF DEFINED(A)} y {$ELSE} w {$ENDIF}"}, "x"},
        {{"{$IF DEFINED(B)} x {$ELSEIF DEFINED(B)} y {$ELSE} w {$ENDIF}"}, "w"},
        {{"{$IF DEFINED(B)} x {$ELSEIF} y {$ENDIF}"}, "y"},  // an empty ELSEIF is an ELSE
        {{"{$IF DEFINED(B)} x {$IFEND} z"}, "z"},
        {{"{$IFOPT R+} x {$ELSE} y {$ENDIF}"}, "y"},
        {{"{$R+} {$IFOPT R+} x {$ELSE} y {$ENDIF}"}, "x"},
        {{"{$IFOPT C+} x {$ENDIF}"}, "x"},
        {{"{$IFDEF} x {$ENDIF}"}, "x"},  // evaluated as the expression DEF: not judged, true
        {{"{$DEFINE B}{$IFDEF B} x {$ENDIF}"}, "x"},
        {{"{$UNDEF A}{$IFDEF A} x {$ENDIF} y"}, "y"},
        {{"{$IFDEF B}{$DEFINE C}{$ENDIF}{$IFDEF C} x {$ENDIF} y"}, "y"},  // no define when inactive
        {{"{$ifdef a} x {$endif}"}, "x"},  // directives are upper-cased by the scanner
        {{"{$IFDEF A)} x {$ENDIF}"}, "x"},  // the argument's ")" goes
        {{"{$IFDEF  A  } x {$ENDIF}"}, "x"},
    };
    for (const auto& c : cases) {
        SetUp();
        EXPECT_EQ(ActiveWords(e, c.lines), c.active) << c.lines.front();
        EXPECT_EQ(e.Conditions.CondLevel, 0) << c.lines.front();
    }
}

// A file starts with what Free Pascal 3.2.2 on Linux defines for the run's word size, then the
// project's definitions ("A" here); a {$MODE} adds its symbol for the rest of the file.
TEST(PredefinedSymbols, ConditionsSeeWhatTheCompilerDefinesForTheWordSize) {
    struct Case {
        std::vector<std::string> lines;
        const char* active64;
        const char* active32;
    } cases[] = {
        {{"{$IF DEFINED(CPUX86_64)} x {$ELSE} y {$ENDIF}"}, "x", "y"},
        {{"{$IFDEF CPU64} x {$ENDIF} {$IFDEF CPU32} y {$ENDIF}"}, "x", "y"},
        {{"{$IFDEF CPUI386} x {$ENDIF} {$IFNDEF CPUX86} y {$ENDIF}"}, "y", "x"},
        {{"{$ifdef unix} x {$endif} {$IFDEF Linux} y {$ENDIF} {$IFDEF WINDOWS} z {$ENDIF}"}, "xy", "xy"},
        {{"{$IFDEF FPC_LITTLE_ENDIAN} x {$ENDIF} {$IFDEF FPC_HAS_TYPE_Double} y {$ENDIF}"}, "xy", "xy"},
        {{"{$IFDEF VER3_2} x {$ENDIF} {$IFDEF FPC_FULLVERSION} y {$ENDIF}"}, "xy", "xy"},
        {{"{$IFDEF A} x {$ENDIF}"}, "x", "x"},  // the project's definitions still add
        {{"{$IF DEFINED(WINDOWS)} x {$ELSEIF DEFINED(CPUX86_64)} y {$ELSE} z {$ENDIF}"}, "y", "z"},
        // The version macros are compared as the compiler compares them.
        {{"{$IF FPC_FULLVERSION >= 30200} x {$ELSE} y {$ENDIF}"}, "x", "x"},
        {{"{$IF FPC_FULLVERSION < 30000} x {$ELSE} y {$ENDIF}"}, "y", "y"},
        {{"{$IF FPC_FULLVERSION>=30300}x{$ELSE}y{$ENDIF}"}, "y", "y"},
        {{"{$IF FPC_VERSION = 3 AND FPC_RELEASE >= 2 AND FPC_PATCH <> 0} x {$ENDIF}"}, "x", "x"},
        {{"{$IF FPC_FULLVERSION > 30202 OR DEFINED(UNIX)} x {$ENDIF}"}, "x", "x"},
        {{"{$IF (FPC_FULLVERSION = 30202) AND NOT DEFINED(UNIX)} x {$ELSE} y {$ENDIF}"}, "y", "y"},
        {{"{$IF FPC_FULLVERSION > -1} x {$ENDIF}"}, "x", "x"},
        // What it cannot judge still counts as true.
        {{"{$IF FPC_FULLVERSION * 10 < 3} x {$ENDIF}"}, "x", "x"},
        {{"{$IF FPC_FULLVERSION < 3 + 1} x {$ENDIF}"}, "x", "x"},
        {{"{$IF FPC_FULLVERSION < 99999999999999999} x {$ENDIF}"}, "x", "x"},
        {{"{$IF LCL_FULLVERSION < 3} x {$ENDIF}"}, "x", "x"},
        {{"{$UNDEF FPC_FULLVERSION}{$IF FPC_FULLVERSION < 3} x {$ENDIF}"}, "x", "x"},
        // A predefined symbol can be undefined like any other.
        {{"{$UNDEF UNIX}{$IFDEF UNIX} x {$ENDIF} y"}, "y", "y"},
        {{"{$IFDEF NEVER}{$UNDEF LINUX}{$ENDIF}{$IFDEF LINUX} x {$ENDIF}"}, "x", "x"},
        // Modes: the default adds nothing; a mode directive adds its symbol, the next replaces it.
        {{"{$IFDEF FPC_OBJFPC} x {$ENDIF} {$IFDEF FPC_DELPHI} y {$ENDIF} z"}, "z", "z"},
        {{"{$mode objfpc}{$H+}", "{$IFDEF FPC_OBJFPC} x {$ENDIF}"}, "x", "x"},
        {{"{$MODE OBJFPC}", "{$MODE DELPHI}", "{$IFDEF FPC_OBJFPC} x {$ENDIF}{$IFDEF FPC_DELPHI} y {$ENDIF}"},
         "y", "y"},
        {{"{$MODE DELPHI}", "{$MODE FPC}", "{$IFDEF FPC_DELPHI} x {$ENDIF} y"}, "y", "y"},
        {{"{$MODE DELPHIUNICODE}", "{$IFDEF UNICODE} x {$ENDIF}{$IFDEF FPC_DELPHI} y {$ENDIF}"}, "xy", "xy"},
        {{"{$mode TP}{$IFDEF FPC_TP} x {$ENDIF}{$mode MacPas}{$IFDEF FPC_MACPAS} y {$ENDIF}"}, "xy", "xy"},
        {{"{$MODE ISO}{$IFDEF FPC_ISO} x {$ENDIF}{$MODE EXTENDEDPASCAL}{$IFDEF FPC_EXTENDEDPASCAL} y {$ENDIF}"},
         "xy", "xy"},
        {{"{$MODESWITCH OBJFPC}{$IFDEF FPC_OBJFPC} x {$ENDIF} y"}, "y", "y"},
        {{"{$IFDEF NEVER}{$MODE OBJFPC}{$ENDIF}{$IFDEF FPC_OBJFPC} x {$ENDIF} y"}, "y", "y"},
        {{"{$DEFINE FPC_DELPHI}{$MODE OBJFPC}{$IFDEF FPC_DELPHI} x {$ENDIF}"}, "x", "x"},
    };
    for (bool is64 : {true, false}) {
        for (const auto& c : cases) {
            EngineState e;
            e.Is64Bit = is64;
            ResetSwitchTable(e.Defines);
            e.DefinitionsSetting = "A";
            ResetDefineList(e);
            ResetScannerState(e);
            ResetGiveUp(e);
            EXPECT_EQ(ActiveWords(e, c.lines), is64 ? c.active64 : c.active32)
                << (is64 ? "64: " : "32: ") << c.lines.back();
        }
    }
}

// The mode's symbol holds for the file that sets it: the next file starts without it.
TEST(PredefinedSymbols, TheModeSymbolEndsWithTheFile) {
    EngineState e;
    ResetSwitchTable(e.Defines);
    ResetDefineList(e);
    ResetScannerState(e);
    std::string line = "{$MODE OBJFPC}";
    ScanDirectives(e, line);
    EXPECT_TRUE(IsDefined(e.Defines, "FPC_OBJFPC"));
    ResetDefineList(e);
    EXPECT_FALSE(IsDefined(e.Defines, "FPC_OBJFPC"));
    EXPECT_TRUE(IsDefined(e.Defines, "FPC"));
}

TEST_F(ConditionStack, OperationsWithNothingOpenKeepLevelZeroActive) {
    PopCondition(e.Conditions);
    ElseCondition(e.Conditions);
    ElseIfCondition(e, "DEFINED(B)");
    EXPECT_EQ(e.Conditions.CondLevel, 0);
    EXPECT_TRUE(e.Conditions.CondState[0]);
    EXPECT_TRUE(ConditionActive(e.Conditions));
}

TEST_F(ConditionStack, ElseIfAfterATakenBranchIsFalseWithoutEvaluation) {
    PushCondition(e.Conditions, true);
    ElseIfCondition(e, "DEFINED(A)");
    EXPECT_FALSE(e.Conditions.CondState[0]);
    EXPECT_FALSE(ConditionActive(e.Conditions));
    ElseCondition(e.Conditions);
    EXPECT_FALSE(ConditionActive(e.Conditions));
    PopCondition(e.Conditions);
    EXPECT_TRUE(ConditionActive(e.Conditions));
}

// The active flag is always the AND over the open levels, whatever the sequence.
TEST_F(ConditionStack, InvariantHoldsForRandomSequences) {
    std::mt19937 rng(7);
    for (int step = 0; step < 20000; ++step) {
        switch (rng() % 5) {
            case 0: PushCondition(e.Conditions, rng() % 3 != 0); break;
            case 1: PopCondition(e.Conditions); break;
            case 2: ElseCondition(e.Conditions); break;
            case 3: ElseIfCondition(e, rng() % 2 ? "DEFINED(A)" : "DEFINED(B)"); break;
            default: PopCondition(e.Conditions); break;
        }
        const auto& c = e.Conditions;
        ASSERT_GE(c.CondLevel, 0);
        ASSERT_LE(c.CondLevel, kMaxCondLevel);
        bool all = true;
        for (int k = 0; k < c.CondLevel; ++k) all = all && c.CondState[k];
        ASSERT_EQ(c.CondState[c.CondLevel], all) << "step " << step;
    }
}

// 50 open conditionals fit; the 51st is refused, never stored, and gives the file up.
TEST_F(ConditionStack, FiftyFirstOpenConditionalGivesUpTheFile) {
    e.FileNames[0] = "/src/deep.pas";
    for (int k = 0; k < kMaxCondLevel; ++k) {
        std::string line = "{$IFDEF A}";
        ScanDirectives(e, line);
    }
    EXPECT_EQ(e.Conditions.CondLevel, 50);
    EXPECT_TRUE(ConditionActive(e.Conditions));
    EXPECT_FALSE(DirectiveLimitReached(e));
    EXPECT_FALSE(FileGivenUp(e));

    std::string line = "{$IFDEF B} x";
    ScanDirectives(e, line);
    EXPECT_EQ(e.Conditions.CondLevel, 50);
    EXPECT_TRUE(ConditionStackFull(e.Conditions));
    EXPECT_TRUE(DirectiveLimitReached(e));
    EXPECT_TRUE(FileGivenUp(e));
    const std::string log = DirectiveLimitLine(e, "/src/deep.pas");
    EXPECT_EQ(log.rfind("*** ", 0), 0u);
    EXPECT_NE(log.find("/src/deep.pas"), std::string::npos);
    EXPECT_NE(log.find("50"), std::string::npos);

    // Further pushes are counted, not stored; the pops balance them first.
    for (int k = 0; k < 100; ++k) EXPECT_FALSE(PushCondition(e.Conditions, true));
    for (int k = 0; k < 101; ++k) PopCondition(e.Conditions);
    EXPECT_EQ(e.Conditions.CondLevel, 50);
    for (int k = 0; k < 50; ++k) PopCondition(e.Conditions);
    EXPECT_EQ(e.Conditions.CondLevel, 0);

    // The next file starts with an empty stack and no limit.
    ResetScannerState(e);
    EXPECT_FALSE(DirectiveLimitReached(e));
    EXPECT_TRUE(ConditionActive(e.Conditions));
}

TEST_F(ConditionStack, OpenConditionalsLastUntilTheNextFileReset) {
    std::string line = "{$IFDEF B}";
    ScanDirectives(e, line);
    EXPECT_EQ(e.Conditions.CondLevel, 1);
    line = "procedure Foo;";
    ScanDirectives(e, line);
    EXPECT_EQ(line, std::string(14, ' '));
    ResetScannerState(e);
    line = "procedure Foo;";
    ScanDirectives(e, line);
    EXPECT_EQ(line, "procedure Foo;");
}

}  // namespace
}  // namespace kes
