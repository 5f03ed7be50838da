// A user's own PROFILE conditionals are the user's text: Instrument and Clean take out only the
// exact texts the instrumenter writes, so every such conditional comes back byte for byte;
// where one would clash with what is inserted, the file is given up unchanged. Fixtures are
// written with CR LF line ends.
#include <gtest/gtest.h>

#include "instrument_fixture.h"
#include "instrumenter/engine/reading/source_io.h"

namespace kes::test {
namespace {

std::string Crlf(const std::string& s) {
    std::string out;
    for (char c : s) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

std::string Unit(const std::string& impl, const std::string& uses = "uses Forms;") {
    return "unit u;\ninterface\n" + uses + "\nprocedure Run;\nimplementation\n" + impl + "end.\n";
}

std::string Stampless(std::string s) {
    const std::string stamp = kStamp;
    for (std::size_t p; (p = s.find(stamp)) != std::string::npos;) s.replace(p, stamp.size(), "STAMP");
    return s;
}

class UserProfileBlocks : public InstrumentRun {
protected:
    // Instrument, instrument again (no change), clean: the cleaned unit.
    std::string RoundTrip(const std::string& text) {
        Put("u.pas", text);
        e.NextProcNumber = 2;
        EXPECT_EQ(Instrument("u.pas"), 0);
        const std::string once = Read("u.pas");
        EXPECT_NE(once.find("TicEnter"), std::string::npos) << "nothing instrumented";
        e.NextProcNumber = 2;
        EXPECT_EQ(Instrument("u.pas"), 0);
        EXPECT_EQ(Stampless(Read("u.pas")), Stampless(once)) << "a second run changed the file";
        EXPECT_EQ(Clean("u.pas"), 0);
        return Read("u.pas");
    }
};

TEST_F(UserProfileBlocks, EveryUserConditionalComesBackByteForByte) {
    struct Case {
        const char* what;
        std::string impl;
        std::string uses = "uses Forms;";
    };
    const std::string b = "procedure B;\nbegin\n  Writeln('B');\nend;\n";
    const Case cases[] = {
        {"mid-line in the uses clause", "procedure Run;\nbegin\nend;\n", "uses SysUtils{$IFDEF PROFILE}, Classes{$ENDIF};"},
        {"a uses clause over lines with a block on its last line", "procedure Run;\nbegin\nend;\n",
         "uses SysUtils,\n  Forms {$IFDEF PROFILE}, Classes {$ENDIF};"},
        {"on a body line", "procedure Run;\nbegin\n  {$IFDEF PROFILE} WriteLn('p'); {$ENDIF}\n  Writeln('A');\nend;\n" + b},
        {"at the start of the line like an inserted line",
         "procedure Run;\nbegin\n{$IFDEF PROFILE}Trace('x');{$ENDIF}\n{$IFDEF PROFILE}finally; Ticlink.TicExit(3); end; {$ENDIF}\n"
         "{$IFDEF PROFILE} {$WARNINGS OFF} {$ENDIF}\nend;\n"},
        {"text before and after it on its line",
         "procedure Run;\nbegin\n  x := 1; {$IFDEF PROFILE} T; {$ENDIF} y := 2;\n  Writeln(a{$IFDEF PROFILE}+b{$ENDIF}+c);\nend;\n"},
        {"multi-line with else",
         "procedure Run;\nbegin\n  {$IFDEF PROFILE}\n  a;\n  {$ELSE}\n  b;\n\n  c;\n  {$ENDIF}\n"
         "  x := 1 {$IFDEF PROFILE}+ 2{$else}+ 3{$ENDIF};\nend;\n" + b},
        {"nested, in any form",
         "procedure Run;\nbegin\n  {$IFDEF PROFILE}\n  {$ifdef X} a; {$EndIf}\n  {$IF defined(Y)} b; {$IFEND}\n"
         "  {$IFOPT R+} c; {$ENDIF}\n  (*$IFNDEF Z*) d; (*$ENDIF*)\n  {$IFDEF PROFILE} e; {$ELSE} f; {$ENDIF}\n  {$Endif}\n"
         "  {$IFDEF PROFILE} f; (*$endif*) g;\nend;\n" + b},
        {"other letter cases",
         "procedure Run;\nbegin\n  {$ifdef profile} a; {$endif}\n  {$IfDef PROFILE}\n  b;\n  {$ENDIF}\nend;\n"},
        {"with an elseif", "procedure Run;\nbegin\n  {$IFDEF PROFILE} a;\n  {$ELSEIF defined(X)} b;\n  {$ENDIF}\nend;\n"},
        {"closings in strings and comments",
         "procedure Run;\nbegin\n  {$IFDEF PROFILE} s := '{$ENDIF}'; // {$ENDIF}\n"
         "  { {$ENDIF} } (* {$ENDIF} *) t;\n  {$ENDIF} u;\n  s := '{$IFDEF PROFILE}';\nend;\n" + b},
        {"the user's own ifndef",
         "procedure Run;\nbegin\n  x := 1; {$IFNDEF PROFILE} y := 2; {$ENDIF}\n{$IFNDEF PROFILE} z; {$ENDIF}\n"
         "  {$IFNDEF PROFILE}\n  a;\n  {$ELSE}\n  b;\n  {$ENDIF}\nend;\n"},
        {"beside redirected calls",
         "procedure Run;\nbegin\n  Application.ProcessMessages; {$IFNDEF PROFILE} x; {$ENDIF}\n"
         "  Application.ProcessMessages; // see {$ENDIF}\n  Application.HandleMessage; // {$IFNDEF PROFILE}\nend;\n"},
        {"right after begin and right before end",
         "procedure Run;\nbegin {$IFDEF PROFILE} Trace('in'); {$ENDIF}\n  a;\n  {$IFDEF PROFILE} Trace('out'); {$ENDIF} end;\n"
         "procedure C; begin {$IFDEF PROFILE} T; {$ENDIF} end;\n"},
        {"inserted texts in strings and comments",
         "procedure Run;\nbegin\n  writeln('{$IFNDEF PROFILE};{$ELSE}{},Ticlink, Ticlive;{$ENDIF}');\n"
         "  writeln('x{$IFDEF PROFILE}finally; Ticlink.TicExit(3); end;{$ENDIF}', 'y');\n"
         "  x := 1; (* {$IFNDEF PROFILE};{$ELSE}{},Ticlink, Ticlive;{$ENDIF} *) y := 2;\n"
         "  z := 3; // {$IFDEF PROFILE}Ticlink.TicStop; Try; Ticlink.TicEnter(NIL,2 or $54600000); {$ENDIF} q\n"
         "  (* a\n  b {$IFNDEF PROFILE};{$ELSE}{},Ticlink, Ticlive;{$ENDIF} *) c;\nend;\n"},
        {"whole routines in both branches",
         "{$IFDEF PROFILE}\nprocedure T;\nbegin\n  Writeln('t');\nend;\n{$ELSE}\nprocedure T;\nbegin\nend;\n{$ENDIF}\n"
         "procedure Run;\nbegin\n  T;\nend;\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string src = Crlf(Unit(c.impl, c.uses));
        EXPECT_EQ(RoundTrip(src), src);
        EXPECT_EQ(e.ErrorCount, 0);
        e.ErrorCount = 0;
    }
}

// Opened in an include and closed in the unit (the compiler allows that): both kept.
TEST_F(UserProfileBlocks, BlockOpenedInAnIncludeIsKept) {
    const std::string unit = Crlf(Unit("procedure Run;\nbegin\n  a;\n  {$I open.inc}\n  c;\n  {$ENDIF}\nend;\n"));
    const std::string inc = Crlf("  {$IFDEF PROFILE} b;\n");
    Put("open.inc", inc);
    EXPECT_EQ(RoundTrip(unit), unit);
    EXPECT_EQ(Read("open.inc"), inc);
    EXPECT_EQ(e.ErrorCount, 0);
}

// Compiled with PROFILE, the patched clause would name a measurement unit twice, or the clause
// the engine patched (or the uses line it added) would not be the one compiled: the file is
// given up, byte for byte as it was, and the run log says why.
TEST_F(UserProfileBlocks, ClashWithTheInsertedTextGivesTheFileUp) {
    struct Case {
        const char* what;
        std::string uses;
        std::string impl;
        const char* log;
    };
    const std::string run = "procedure Run;\nbegin\nend;\n";
    const Case cases[] = {
        {"the measurement unit in a PROFILE branch", "uses Forms{$IFDEF PROFILE}, Ticlink{$ENDIF};", run,
         "*** u.pas: the uses clause names the measurement unit Ticlink itself "
         "(\"uses Forms{$IFDEF PROFILE}, Ticlink{$ENDIF};\"): file left unchanged"},
        {"the online unit on a later line", "uses Forms,\n  {$ifdef profile} ticlive, {$endif} Classes;", run,
         "the uses clause names the measurement unit ticlive itself"},
        {"a measurement unit named plainly", "uses Forms;", "uses TICLINK;\n" + run,
         "the uses clause names the measurement unit TICLINK itself"},
        {"a clause in each branch", "{$IFDEF PROFILE}uses Forms, Dbg;{$ELSE}uses Forms;{$ENDIF}", run,
         "a uses clause depends on PROFILE"},
        {"the closing semicolon in a branch", "uses Forms{$IFDEF PROFILE}, Dbg;{$ELSE};{$ENDIF}", run,
         "a uses clause depends on PROFILE"},
        {"an implementation clause for PROFILE only", "", "{$IF Defined(Profile)}\nuses Dbg;\n{$IFEND}\n" + run,
         "a uses clause depends on PROFILE"},
        {"inside another conditional within one on PROFILE", "uses Forms;",
         "{$IFNDEF PROFILE}{$IFDEF FPC} uses Dbg; {$ENDIF}{$ENDIF}\n" + run, "a uses clause depends on PROFILE"},
        {"a clause between directives in parentheses", "uses Forms;", "(*$IFDEF PROFILE*)\nuses Dbg;\n(*$ENDIF*)\n" + run,
         "a uses clause depends on PROFILE"},
        {"the clause word in mixed case", "uses Forms;", "{$IFDEF PROFILE}\n  UsEs Dbg;\n{$ENDIF}\n" + run,
         "a uses clause depends on PROFILE"},
        {"the closing semicolon alone on a line in a branch", "uses Forms, Dbg\n{$IFDEF PROFILE}\n;\n{$ELSE}\n;\n{$ENDIF}",
         run, "a uses clause depends on PROFILE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sink.Lines.clear();
        e.ErrorCount = 0;
        const std::string src = Crlf(Unit(c.impl, c.uses));
        Put("u.pas", src);
        EXPECT_EQ(Instrument("u.pas"), kFilePutBack);
        EXPECT_EQ(Read("u.pas"), src);
        EXPECT_TRUE(LogHas(c.log));
        EXPECT_EQ(e.ErrorCount, 1);
        EXPECT_FALSE(std::filesystem::exists(Dir + "u.pas_SAV"));
    }
    // Not a clause: the words in strings, comments and other names.
    const std::string fine = Crlf(Unit("procedure Run;\nbegin\n  {$IFDEF PROFILE} s := 'uses Ticlink;'; {uses} L.Uses := 1; {$ENDIF}\nend;\n",
                                       "uses Forms; // Ticlink\n{$IFDEF PROFILE} const Ticlink = 1; {$ENDIF}"));
    Sink.Lines.clear();
    e.ErrorCount = 0;
    EXPECT_EQ(RoundTrip(fine), fine);
    EXPECT_EQ(e.ErrorCount, 0);
}

// An instrumented file as an earlier run left it: a marker in a string before an exit line must
// not make the exit line the end of a block.
TEST_F(UserProfileBlocks, CleaningKeepsTheLinesBeforeAnInsertedClosing) {
    const std::vector<std::string> body = {
        "unit u;", "interface", "implementation", "procedure Run;", "begin", Entry(2),
        "  s := '{$IFDEF PROFILE}';", "  t;", Exit(2), "end;", "end."};
    std::vector<std::string> file = Header();
    file.insert(file.end(), body.begin(), body.end());
    std::string text;
    for (const auto& l : file) text += l + "\r\n";
    Put("u.pas", text);
    ASSERT_EQ(Clean("u.pas"), 0);
    EXPECT_EQ(Read("u.pas"), Crlf("unit u;\ninterface\nimplementation\nprocedure Run;\nbegin\n"
                                  "  s := '{$IFDEF PROFILE}';\n  t;\nend;\nend.\n"));
}

// The procedure list names the lines of the instrumented file also after a block whose else part
// stays.
TEST_F(UserProfileBlocks, ListLinesCountTheTextThatStays) {
    Put("u.pas", Crlf(Unit("{$IFDEF PROFILE} procedure T; begin end; {$ELSE}\nconst A = 1;\nconst B = 2;\n{$ENDIF}\n"
                           "procedure Run;\nbegin\nend;\n")));
    ASSERT_EQ(Instrument("u.pas"), 0);
    const auto lines = FileLines("u.pas");
    std::size_t at = lines.size();
    while (at > 0 && lines[at - 1] != "procedure Run;") --at;  // the one in the implementation
    ASSERT_GT(at, 0u);
    ASSERT_EQ(List().size(), 1u);
    const std::string item = List()[0];
    EXPECT_EQ(item.substr(item.rfind(';') + 1), std::to_string(at)) << item;
}

// A directive is read up to its first "}" whatever it holds: a "(*" in a macro's text opens no
// comment, so cleaning still reaches the include after it.
TEST_F(UserProfileBlocks, CleaningFollowsAnIncludeAfterADirectiveHoldingACommentOpener) {
    const std::string unit = "unit u;\ninterface\nprocedure Run;\nimplementation\n{$macro on}\n"
                             "{$define A := B(* C}\n{$I inc1.inc}\nprocedure Run;\nbegin\nend;\nend.\n";
    const std::string inc = "procedure Q;\nbegin\n  Writeln('q');\nend;\n";
    Put("u.pas", Crlf(unit));
    Put("inc1.inc", Crlf(inc));
    ASSERT_EQ(Instrument("u.pas"), 0);
    ASSERT_NE(Read("inc1.inc").find("TicEnter"), std::string::npos);
    ASSERT_EQ(Clean("u.pas"), 0);
    EXPECT_EQ(Read("u.pas"), Crlf(unit));
    EXPECT_EQ(Read("inc1.inc"), Crlf(inc));
}

}  // namespace
}  // namespace kes::test
