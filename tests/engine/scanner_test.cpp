#include <gtest/gtest.h>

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

std::string B(std::size_t n) { return std::string(n, ' '); }

class Scanner : public ::testing::Test {
protected:
    void SetUp() override { NewFile(); }
    void NewFile() {
        ResetSwitchTable(e.Defines);
        e.DefinitionsSetting = "DEBUG";
        ResetDefineList(e);
        ResetScannerState(e);
        ResetGiveUp(e);
        e.ThreadSeen = false;
    }
    std::int32_t Scan(std::string& line) {
        const std::size_t n = line.size();
        const std::int32_t r = ScanDirectives(e, line);
        EXPECT_EQ(line.size(), n);
        return r;
    }
    EngineState e;
};

TEST_F(Scanner, SingleLines) {
    struct Case {
        std::string in, out;
        std::int32_t result;
    } cases[] = {
        {"x := 1; // {$IFDEF DEBUG}", "x := 1; " + B(17), 0},
        {"s := '{$IFDEF X}';", "s := '" + B(10) + "';", 0},
        {"{$IFDEF UNDEFINEDSYM} procedure Foo; {$ENDIF} procedure Bar;",
         B(45) + " procedure Bar;", 0},
        {"{$IFDEF DEBUG} x {$ENDIF}", B(14) + " x " + B(8), 0},
        {"{$IFNDEF DEBUG} x {$ENDIF} y", B(26) + " y", 0},
        {"a := 'it''s'; b", "a := '  '' '; b", 0},
        {"a := ''''; b", "a := ''''; b", 0},
        {"{ comment } x", B(11) + " x", 0},
        {"(* c *) x", B(7) + " x", 0},
        {"(**) x", B(4) + " x", 0},
        {"x\tand\ty", "x and y", 0},
        {"\t{ c }\tz", B(7) + "z", 0},
        {"writeln('(* no comment // { }');", "writeln('" + B(20) + "');", 0},
        {"(* {$IFDEF NOPE} *) x", B(19) + " x", 0},
        {"(* {$DEFINE X} *) y", B(17) + " y", 0},
        {"{$MODE DELPHI}{$H+} begin", B(19) + " begin", 0},
        {"{$R+,Q-}", B(8), 0},
        {"{$RANGECHECKS ON} x", B(17) + " x", 0},
        {"(*$R+*) x", B(6) + ") x", 0},          // the ")" of a switch's "*)" stays
        {"(*$DEFINE X*)", B(12) + ")", 0},
        {"{$IFDEF X", B(9), 0},                  // closed on a later line: opens its level
        {"{$ENDIF x", "{$ENDIF x", 0},           // no closing: the rest stays
        {"{$ }", B(4), 0},                       // unknown: read up to its "}" all the same
        {"{$}", B(3), 0},
        {"{$ x(* y} z", B(9) + " z", 0},         // a "(*" inside it opens no comment
        {"(*$ x { y*) z", B(11) + " z", 0},
        {"begin {$IFEND} end", "begin " + B(8) + " end", 0},
        // Include directives: the position after the keyword; the last one counts.
        {"{$I common.inc}", B(15), 5},
        {"{$i common.inc}", B(15), 5},
        {"  {$INCLUDE common.inc} x", B(23) + " x", 13},
        {"(*$I common.inc*)", B(17), 6},
        {"(*$INCLUDE common.inc*)", B(23), 12},
        {"x; {$I a.inc} y; {$I b.inc}", "x; " + B(10) + " y; " + B(10), 22},
        {"{$I+}", B(5), 0},                      // a switch, not an include
        {"{$I-} {$I x.inc}", B(5) + " " + B(10), 11},
        {"// {$I x.inc}", B(13), 0},
        {"'{$I x.inc}'", "'" + B(10) + "'", 0},
        {"{$I x.inc", B(9), 0},                   // runs into the next line: no include
        {"(*$I x.inc", " *$I x.inc", 0},
    };
    for (const auto& c : cases) {
        NewFile();
        std::string line = c.in;
        EXPECT_EQ(Scan(line), c.result) << c.in;
        EXPECT_EQ(line, c.out) << c.in;
    }
}

// Comments are read as the compiler reads them in the mode in force: the FPC and ObjFPC modes
// (the default of Free Pascal and Lazarus projects) nest them, Delphi mode (the default of
// Delphi projects) and a {$MODE} or {$MODESWITCH} that turns nesting off end them at the first
// closing. Each case: the project's main extension, the lines scanned from a fresh file, and
// the last line as cleaned with nesting and without.
TEST_F(Scanner, CommentsNestAsTheModeReadsThem) {
    struct Case {
        std::string ext;
        std::vector<std::string> lines;
        std::string nested, flat;  // the last line cleaned, for the reading that applies
        bool nests;
    };
    const std::string macro = "{$define M := {$define N := x } } y";
    const std::vector<Case> cases = {
        {".lpr", {"{ a { b } c } x"}, B(13) + " x", B(9) + " c } x", true},
        {".dpr", {"{ a { b } c } x"}, B(13) + " x", B(9) + " c } x", false},
        {".lpr", {"{ {$DEFINE X} } y"}, B(15) + " y", B(13) + " } y", true},
        {".dpr", {"{ {$IFDEF NOPE} } x"}, B(17) + " x", B(15) + " } x", false},
        {".dpr", {"{ {$I x.inc} }"}, B(14), B(12) + " }", false},
        {".lpr", {"(* a (* b *) c *) x"}, B(17) + " x", B(12) + " c *) x", true},
        // "(*)" opens nothing: its "*)" closes a level.
        {".lpr", {"(* a (*) b *) x"}, B(8) + " b *) x", B(8) + " b *) x", true},
        {".lpr", {"{$mode delphi}", "{ a { b } c } x"}, B(13) + " x", B(9) + " c } x", false},
        {".dpr", {"{$MODE OBJFPC}{$H+}", "{ a { b } c } x"}, B(13) + " x", B(9) + " c } x", true},
        {".dpr", {"{$mode fpc}", "{$mode tp}", "{ a { b } c } x"}, B(13) + " x", B(9) + " c } x", false},
        {".lpr", {"{$modeswitch nestedcomments-}", "{ a { b } c } x"}, B(13) + " x", B(9) + " c } x", false},
        {".dpr", {"{$MODESWITCH NestedComments}", "{ a { b } c } x"}, B(13) + " x", B(9) + " c } x", true},
        {".dpr", {"{$modeswitch nestedcomments on}", "{ a { b } c } x"}, B(13) + " x", B(9) + " c } x", true},
        {".dpr", {"{$IFDEF NOPE}{$mode objfpc}{$ENDIF}", "{ a { b } c } x"}, B(13) + " x", B(9) + " c } x", false},
        // Across lines, and in code the conditions leave out.
        {".lpr", {"{ a {", "b } {$DEFINE X} }", "y"}, "y", "y", true},
        {".lpr", {"{$IFDEF NOPE}", "{ a { b } {$ENDIF} }", "{$ENDIF} x"}, B(8) + " x", B(8) + " x", true},
        // A macro's text holds braces: the directive runs to the "}" that matches its own.
        {".lpr", {macro}, B(macro.size() - 2) + " y", "", true},
        {".lpr",
         {"{$define S := {$define W := if {$define W := end else if } }", "  {$define T := then begin }",
          "  {$define E := end }  }", "x"},
         "x", "", true},
    };
    for (const Case& c : cases) {
        e.MainExt = c.ext;
        NewFile();
        std::string line;
        for (const std::string& l : c.lines) {
            line = l;
            Scan(line);
        }
        const std::string label = c.ext + " " + c.lines.back();
        EXPECT_EQ(line, c.nests ? c.nested : c.flat) << label;
        EXPECT_EQ(e.Scanner.Comment.Open, OpenComment::None) << label;
        EXPECT_FALSE(IsDefined(e.Defines, "X")) << label;
        EXPECT_EQ(e.Conditions.CondLevel, 0) << label;
    }
    // Only the macro's name is defined, never a directive in its text.
    e.MainExt = ".lpr";
    NewFile();
    std::string line = macro;
    Scan(line);
    EXPECT_TRUE(IsDefined(e.Defines, "M"));
    EXPECT_FALSE(IsDefined(e.Defines, "N"));
    for (std::string l : {"{$define S := {$define W := if }", "  {$define T := then }  }"}) Scan(l);
    EXPECT_FALSE(IsDefined(e.Defines, "W"));
    EXPECT_FALSE(IsDefined(e.Defines, "T"));
}

// {$IFEND} and {$ENDIF} close one level each, as the compiler takes them, also side by side on
// one line; one with nothing open is noted (the compiler rejects it), the level stays at 0.
TEST_F(Scanner, EveryClosingDirectiveClosesOneLevel) {
    struct Case {
        std::string in, out;
        int level;
        bool underflow;
    } cases[] = {
        {"T = {$IFDEF DEBUG}A{$ELSE}{$IF DEFINED(X)}B{$IFEND}{$ENDIF};", "T = " + B(14) + "A" + B(40) + ";", 0, false},
        {"{$IFDEF NOPE}{$IF DEFINED(X)}B{$IFEND}{$ENDIF} C", B(46) + " C", 0, false},
        {"{$IF DEFINED(DEBUG)}{$IFDEF X}B{$ENDIF}{$IFEND} C", B(47) + " C", 0, false},
        {"{$if defined(debug)}A{$ifend} C", B(20) + "A" + B(8) + " C", 0, false},
        {"(*$IF DEFINED(X)*)B(*$IFEND*) C", B(28) + ") C", 0, false},  // the ")" of "*)" stays
        {"{$IF DEFINED(DEBUG)}A{$IFEND}{$ENDIF} C", B(20) + "A" + B(16) + " C", 0, true},
        {"{$IFEND}", B(8), 0, true},
        {"{$IFDEF DEBUG} {$IF DEFINED(X)} B {$IFEND}", B(14) + " " + B(16) + " " + B(1) + " " + B(8), 1, false},
        // Closed on a later line: the level opens by the first word, the rest is comment.
        {"{$ifdef DEBUG and not def (X) and \\", B(35), 1, false},
        {"{$IFNDEF DEBUG or", B(17), 1, false},
        {"(*$IF DEFINED(DEBUG) or", B(23), 1, false},
    };
    for (const auto& c : cases) {
        NewFile();
        std::string line = c.in;
        Scan(line);
        EXPECT_EQ(line, c.out) << c.in;
        EXPECT_EQ(e.Conditions.CondLevel, c.level) << c.in;
        EXPECT_EQ(e.Conditions.Underflow, c.underflow) << c.in;
    }
    // Across lines: the continuation is comment, the code under it active as its first word says.
    for (const std::string symbol : {"DEBUG", "NOPE"}) {
        NewFile();
        std::vector<std::string> lines = {"{$ifdef " + symbol + " and \\", "  !defined(X)}", "x := 1;", "{$endif}"};
        const std::vector<int> levels = {1, 1, 1, 0};
        for (std::size_t k = 0; k < lines.size(); ++k) {
            Scan(lines[k]);
            EXPECT_EQ(e.Conditions.CondLevel, levels[k]) << symbol << " " << k;
        }
        EXPECT_EQ(lines[1], B(14)) << symbol;
        EXPECT_EQ(lines[2], symbol == "DEBUG" ? "x := 1;" : B(7)) << symbol;
        EXPECT_FALSE(e.Conditions.Underflow) << symbol;
    }
}

TEST_F(Scanner, LinesWithoutSpecialCharactersPassUnchanged) {
    std::string line = "procedure\tTFoo.Bar(x: Integer);";
    EXPECT_EQ(Scan(line), 0);
    EXPECT_EQ(line, "procedure TFoo.Bar(x: Integer);");
    std::string empty;
    EXPECT_EQ(Scan(empty), 0);
    EXPECT_EQ(empty, "");
}

TEST_F(Scanner, CommentsAndStringsAcrossLines) {
    struct Case {
        std::vector<std::string> in, out;
    } cases[] = {
        {{"x (* start", "middle {", "end *) y"}, {"x" + B(9), B(8), B(6) + " y"}},
        {{"a { open", "still *) }b"}, {"a" + B(7), B(10) + "b"}},
        {{"(*)", "x", "*) y"}, {B(3), B(1), B(2) + " y"}},    // "(*)" opens, does not close
        {{"x (* a * b ) c", "d ) * e *) y"}, {"x" + B(13), B(10) + " y"}},  // "*" and ")" apart close nothing
        {{"{ a ' b ( c", "d // e } f"}, {B(11), B(8) + " f"}},
        {{"{$IFDEF NOPE} abc 'x' def", "ghi {$ENDIF} jkl"}, {B(25), B(12) + " jkl"}},
        {{"// { x", "y"}, {B(6), "y"}},
        {{"{ (* }", "x"}, {B(6), "x"}},
        {{"(* { *)", "x"}, {B(7), "x"}},
        {{"s := 'abc", "x"}, {"s := '" + B(3), "x"}},        // strings never span lines
        {{"{$DEFINE X", "} y"}, {" " + B(9), B(1) + " y"}},
        {{"(*$DEFINE X", "} z *) y", "w"}, {B(11), B(6) + " y", "w"}},
        {{"(*$IFOPT R+", "} *) y"}, {B(11), B(4) + " y"}},
        {{"{$IFOPT R+", "x } y"}, {B(10), B(3) + " y"}},
        {{"{$IFDEF NOPE}", "a // {$ENDIF}", "b", "{$ENDIF}", "c"},
         {B(13), B(13), B(1), B(8), "c"}},                  // "//" hides the directive
        // Inactive code is skipped as the compiler skips it: a comment or a string there hides
        // the directive it holds.
        {{"{$IFDEF NOPE}", "{ {$ENDIF} }", "{$ENDIF}", "c"}, {B(13), B(12), B(8), "c"}},
        {{"{$IFDEF NOPE}", "'{$ENDIF}'", "{$ENDIF}", "c"}, {B(13), B(10), B(8), "c"}},
        {{"{$IFDEF NOPE} (*", "{$ENDIF} *) {$ENDIF} c"}, {B(16), B(20) + " c"}},
        {{"{$IFDEF NOPE} it's", "{$ENDIF} c"}, {B(18), B(8) + " c"}},  // strings end at the line end
        // A comment in inactive code runs on over lines without a directive, wherever it opens.
        {{"{$IFDEF NOPE}", "{$DEFINE Y} { a", "b }", "{$ENDIF}", "c"}, {B(13), B(15), B(3), B(8), "c"}},
        {{"{$IFDEF NOPE} (* a", "b *)", "{$ENDIF} c"}, {B(18), B(4), B(8) + " c"}},
        {{"{$IFDEF NOPE}", "{ a", "{$ENDIF}", "}", "{$ENDIF}", "c"}, {B(13), B(3), B(8), B(1), B(8), "c"}},
        {{"{$IFDEF NOPE}", "x (* a", "{$ENDIF} *)", "{$ENDIF} c"}, {B(13), B(6), B(11), B(8) + " c"}},
        // A directive left open in inactive code opens no comment that could swallow the
        // closing conditional.
        {{"{$IFDEF NOPE}", "{$DEFINE X", "}", "{$ENDIF}", "c"}, {B(13), B(10), B(1), B(8), "c"}},
        {{"{$IFDEF NOPE}", "(*$UNDEF X", "*)", "{$ENDIF} c"}, {B(13), B(10), B(2), B(8) + " c"}},
        {{"{$IFDEF NOPE}", "{$IFOPT R+", "}", "{$ENDIF} c"}, {B(13), B(10), B(1), B(8) + " c"}},
    };
    for (const auto& c : cases) {
        NewFile();
        ASSERT_EQ(c.in.size(), c.out.size());
        for (std::size_t k = 0; k < c.in.size(); ++k) {
            std::string line = c.in[k];
            Scan(line);
            EXPECT_EQ(line, c.out[k]) << c.in.front() << " / line " << k + 1;
        }
        EXPECT_EQ(e.Conditions.CondLevel, 0) << c.in.front();
        EXPECT_FALSE(IsDefined(e.Defines, "X")) << c.in.front();
    }
}

TEST_F(Scanner, DefinesUndefinesAndSwitchesFollowTheSources) {
    std::string line = "{$DEFINE Foo} {$define BAR } (*$DEFINE BAZ*)";
    Scan(line);
    EXPECT_TRUE(IsDefined(e.Defines, "FOO"));
    EXPECT_TRUE(IsDefined(e.Defines, "BAR"));
    EXPECT_TRUE(IsDefined(e.Defines, "BAZ"));
    line = "{$UNDEF FOO}(*$UNDEF BAZ*)";
    Scan(line);
    EXPECT_FALSE(IsDefined(e.Defines, "FOO"));
    EXPECT_FALSE(IsDefined(e.Defines, "BAZ"));
    EXPECT_TRUE(IsDefined(e.Defines, "BAR"));

    line = "{$R+,Q-}";
    Scan(line);
    EXPECT_TRUE(IsDefined(e.Defines, "R+"));
    EXPECT_FALSE(IsDefined(e.Defines, "R-"));
    EXPECT_TRUE(IsDefined(e.Defines, "Q-"));
    EXPECT_FALSE(IsDefined(e.Defines, "Q+"));
    line = "{$I-}";
    Scan(line);
    EXPECT_TRUE(IsDefined(e.Defines, "I-"));
    EXPECT_FALSE(IsDefined(e.Defines, "I+"));
    line = "{$I+}";
    Scan(line);
    EXPECT_TRUE(IsDefined(e.Defines, "I+"));
    EXPECT_FALSE(IsDefined(e.Defines, "I-"));

    EXPECT_FALSE(e.Defines.OptOnFlag);
    line = "{$O+}";
    Scan(line);
    EXPECT_TRUE(e.Defines.OptOnFlag);
    EXPECT_FALSE(IsDefined(e.Defines, "O-"));

    line = "{$DEFINE }";  // no name: nothing is defined
    Scan(line);
    EXPECT_FALSE(IsDefined(e.Defines, ""));
}

TEST_F(Scanner, ConditionalsInsideCommentsAndStringsOpenAndCloseNothing) {
    std::vector<std::string> lines = {"{$IFDEF DEBUG} x", "(* {$ENDIF} *) y", "'{$ELSE}' z",
                                      "// {$ENDIF}", "{$ENDIF} w"};
    std::vector<int> levels = {1, 1, 1, 1, 0};
    for (std::size_t k = 0; k < lines.size(); ++k) {
        Scan(lines[k]);
        EXPECT_EQ(e.Conditions.CondLevel, levels[k]) << k;
    }
    EXPECT_EQ(lines[4], B(8) + " w");
    EXPECT_EQ(lines[1], B(14) + " y");
    EXPECT_EQ(lines[2], "'" + B(7) + "' z");
}

TEST_F(Scanner, InactiveCodeChangesNoDefinesAndOpensNoInclude) {
    std::vector<std::string> lines = {"{$IFDEF NOPE}", "{$DEFINE X} {$R+} {$UNDEF DEBUG}",
                                      "{$I common.inc}"};
    for (auto& l : lines) EXPECT_EQ(Scan(l), 0);
    EXPECT_EQ(lines[2], B(15));
    EXPECT_FALSE(IsDefined(e.Defines, "X"));
    EXPECT_FALSE(IsDefined(e.Defines, "R+"));
    EXPECT_TRUE(IsDefined(e.Defines, "DEBUG"));
    std::string end = "{$ENDIF}{$I common.inc}";
    EXPECT_EQ(Scan(end), 13);
}

TEST_F(Scanner, ThreadSeenOnlyInActiveCode) {
    struct Case {
        std::vector<std::string> lines;
        bool seen;
    } cases[] = {
        {{"TThreadList.Create"}, true},
        {{"x := TMyThread.Create;"}, false},
        {{"type T = class(TThread)"}, true},
        {{"{ TThread }"}, false},
        {{"(* TThread"}, false},
        {{"s := 'TThread';"}, false},
        {{"// TThread"}, false},
        {{"{$IFDEF NOPE}", "TThread", "{$ENDIF}"}, false},
        {{"{$IFDEF DEBUG} TThread {$ENDIF}"}, true},
    };
    for (const auto& c : cases) {
        NewFile();
        for (std::string l : c.lines) Scan(l);
        EXPECT_EQ(e.ThreadSeen, c.seen) << c.lines.front();
    }
}

TEST_F(Scanner, CommentStateCarriesIntoIncludeFilesAndEndsWithTheFileReset) {
    std::string line = "uses a, { a comment";
    Scan(line);
    EXPECT_EQ(e.Scanner.Comment.Open, OpenComment::Brace);
    e.IncludeLevel = 1;  // the include's lines share the state
    line = "still comment } b;";
    Scan(line);
    EXPECT_EQ(line, B(15) + " b;");
    line = "(* open";
    Scan(line);
    EXPECT_EQ(e.Scanner.Comment.Open, OpenComment::Paren);
    e.IncludeLevel = 0;
    NewFile();
    EXPECT_NE(e.Scanner.Comment.Open, OpenComment::Paren);
    line = "procedure X;";
    Scan(line);
    EXPECT_EQ(line, "procedure X;");
}

TEST(DirectiveRecognisers, Table) {
    EXPECT_EQ(IfndefPrefixLength("{$IFNDEF X}"), 9);
    EXPECT_EQ(IfndefPrefixLength("(*$IFNDEF X*)"), 10);
    EXPECT_EQ(IfndefPrefixLength("{$IFNDEF X"), 0);   // no closing on the line
    EXPECT_EQ(IfndefPrefixLength("{$IFNDEFX}"), 0);
    EXPECT_EQ(IfdefPrefixLength("{$IFDEF X}"), 8);
    EXPECT_EQ(IfdefPrefixLength("(*$IFDEF X*)"), 9);
    EXPECT_EQ(IfdefPrefixLength("{$IFDEF}"), 0);
    EXPECT_EQ(GetElseIfExpression("{$ELSEIF DEFINED(A)} X"), " DEFINED(A)");
    EXPECT_EQ(GetElseIfExpression("(*$ELSEIF A*)"), " A");
    EXPECT_EQ(GetElseIfExpression("{$ELSEIF}"), "");
    EXPECT_EQ(GetElseIfExpression("{$ELSEIF A"), "");
    EXPECT_EQ(GetIfExpression("{$IF A > 1}"), " A > 1");
    EXPECT_EQ(GetIfExpression("{$IFDEF}"), "DEF");
    EXPECT_EQ(GetIfExpression("{$ELSE}"), "");
}

}  // namespace
}  // namespace kes
