// A user's own PROFILE conditionals: a "{$IFDEF PROFILE}" block goes up to its own closing
// directive and nothing around it; a "{$IFNDEF PROFILE}" of the user's stays as written; what
// is kept stays kept through every later run. Fixtures are written with CR LF line ends.
#include <gtest/gtest.h>

#include "instrument_fixture.h"

namespace kes::test {
namespace {

std::string Crlf(const std::string& s) {
    std::string out;
    for (char c : s) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

std::string Unit(const std::string& impl) {
    return "unit u;\ninterface\nuses Forms;\nprocedure Run;\nimplementation\n" + impl + "end.\n";
}

std::string Stampless(std::string s) {
    const std::string stamp = kStamp;
    for (std::size_t p; (p = s.find(stamp)) != std::string::npos;) s.replace(p, stamp.size(), "STAMP");
    return s;
}

class UserProfileBlocks : public InstrumentRun {
protected:
    // Instrument, instrument again (no change), clean: the cleaned unit.
    std::string RoundTrip(const std::string& impl) {
        Put("u.pas", Crlf(Unit(impl)));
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

TEST_F(UserProfileBlocks, BlockGoesUpToItsOwnClosingAndNothingElse) {
    struct Case {
        const char* what;
        std::string impl;
        std::string want;  // empty: impl itself
    };
    const std::string b = "procedure B;\nbegin\n  Writeln('B');\nend;\n";
    const Case cases[] = {
        {"closing in lower case",
         "procedure Run;\nbegin\n  {$IFDEF PROFILE} Trace('a'); {$endif}\n  Writeln('A');\nend;\n" + b,
         "procedure Run;\nbegin\n  Writeln('A');\nend;\n" + b},
        {"text before and after it on its line",
         "procedure Run;\nbegin\n  x := 1; {$IFDEF PROFILE} T; {$ENDIF} y := 2;\nend;\n",
         "procedure Run;\nbegin\n  x := 1;  y := 2;\nend;\n"},
        {"two blocks on one line",
         "procedure Run;\nbegin\n  {$IFDEF PROFILE} a; {$ENDIF} x := 1; {$IFDEF PROFILE} b; {$ENDIF}\nend;\n",
         "procedure Run;\nbegin\n   x := 1; \nend;\n"},
        {"a cut between two tokens leaves a blank",
         "procedure Run;\nbegin\n  Writeln(a{$IFDEF PROFILE}+b{$ENDIF}+c);\nend;\n",
         "procedure Run;\nbegin\n  Writeln(a +c);\nend;\n"},
        {"nested conditionals in any case and form",
         "procedure Run;\nbegin\n  {$IFDEF PROFILE}\n  {$ifdef X} a; {$EndIf}\n  {$IF defined(Y)} b; {$IFEND}\n"
         "  {$IFOPT R+} c; {$ENDIF}\n  (*$IFNDEF Z*) d; (*$ENDIF*)\n  {$Endif}\n  e;\n"
         "  {$IFDEF PROFILE} f; (*$endif*) g;\nend;\n" + b,
         "procedure Run;\nbegin\n  e;\n   g;\nend;\n" + b},
        {"closings in strings and comments do not count",
         "procedure Run;\nbegin\n  {$IFDEF PROFILE} s := '{$ENDIF}'; // {$ENDIF}\n"
         "  { {$ENDIF} } (* {$ENDIF} *) t;\n  {$ENDIF} u;\nend;\n" + b,
         "procedure Run;\nbegin\n   u;\nend;\n" + b},
        {"the marker in a string or a comment is text",
         "procedure Run;\nbegin\n  s := '{$IFDEF PROFILE}'; // {$IFDEF PROFILE}\n  { {$IFDEF PROFILE} } t;\n"
         "  (* {$IFDEF PROFILE} *) u;\nend;\n" + b,
         ""},
        {"the markers in another letter case are the user's text",
         "procedure Run;\nbegin\n  {$ifdef profile} a; {$endif}\n  {$IfDef PROFILE}\n  b;\n  {$ENDIF}\nend;\n", ""},
        {"the else part stays",
         "procedure Run;\nbegin\n  {$IFDEF PROFILE}\n  a;\n  {$ELSE}\n  b;\n\n  c;\n  {$ENDIF}\n"
         "  x := 1 {$IFDEF PROFILE}+ 2{$else}+ 3{$ENDIF};\nend;\n" + b,
         "procedure Run;\nbegin\n  b;\n\n  c;\n  x := 1 + 3 ;\nend;\n" + b},
        {"a block inside the else part goes as well",
         "procedure Run;\nbegin\n  {$IFDEF PROFILE} a; {$ELSE} b; {$IFDEF PROFILE} c; {$ENDIF} d; {$ENDIF}\nend;\n",
         "procedure Run;\nbegin\n   b;  d; \nend;\n"},
        {"the user's own ifndef stays as written",
         "procedure Run;\nbegin\n  x := 1; {$IFNDEF PROFILE} y := 2; {$ENDIF}\n{$IFNDEF PROFILE} z; {$ENDIF}\n"
         "  {$IFNDEF PROFILE}\n  a;\n  {$ELSE}\n  b;\n  {$ENDIF}\nend;\n",
         ""},
        {"the user's ifndef beside a redirected call",
         "procedure Run;\nbegin\n  Application.ProcessMessages; {$IFNDEF PROFILE} x; {$ENDIF}\n"
         "  Application.ProcessMessages; // see {$ENDIF}\n  Application.HandleMessage; // {$IFNDEF PROFILE}\nend;\n",
         ""},
        {"a block in a uses clause",
         "uses Classes {$IFDEF PROFILE}, Dbg {$ENDIF};\nprocedure Run;\nbegin\nend;\n",
         "uses Classes ;\nprocedure Run;\nbegin\nend;\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string got = RoundTrip(c.impl);
        EXPECT_EQ(got, Crlf(Unit(c.want.empty() ? c.impl : c.want)));
        EXPECT_EQ(e.ErrorCount, 0);
        e.ErrorCount = 0;
    }
}

// A block the reader cannot take out cleanly is kept as it is, with a warning each run.
TEST_F(UserProfileBlocks, UnclosedOrElseIfBlockIsKeptThroughEveryRun) {
    const struct {
        const char* what;
        std::string impl;
    } cases[] = {
        {"closed in the including file",
         "procedure Run;\nbegin\n  a;\n  {$IFDEF PROFILE} b;\n  c;\nend;\nprocedure B;\nbegin\n  d;\nend;\n"},
        {"with an elseif of its own",
         "procedure Run;\nbegin\n  {$IFDEF PROFILE} a;\n  {$ELSEIF defined(X)} b;\n  {$ENDIF}\nend;\n"
         "procedure B;\nbegin\n  d;\nend;\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sink.Lines.clear();
        e.ErrorCount = 0;
        EXPECT_EQ(RoundTrip(c.impl), Crlf(Unit(c.impl)));
        EXPECT_EQ(e.ErrorCount, 3);  // once per run
        EXPECT_TRUE(LogHas("*** Warning: {$IFDEF PROFILE} "));
        EXPECT_TRUE(LogHas(": lines kept"));
    }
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
