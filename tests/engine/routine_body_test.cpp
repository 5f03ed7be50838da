// Routine bodies: where the entry and exit lines go, split lines, nested routines, blocks,
// redirected calls, the online wrap, and what happens when a body does not end.
#include <gtest/gtest.h>

#include <algorithm>

#include "instrument_fixture.h"
#include "instrumenter/engine/structure/routine_body.h"
#include "instrumenter/engine/reading/source_io.h"
#include "instrumenter/engine/structure/structure.h"

namespace kes::test {
namespace {

using Lines = std::vector<std::string>;

TEST(HasCodeAfterBegin, CommentsAndBlanksAreNoCode) {
    EngineState e;
    const struct {
        const char* rest;
        bool code;
    } cases[] = {
        {"", false},
        {"   ", false},
        {"\t", false},
        {" // start", false},
        {" { start }", false},
        {" (* start *)", false},
        {" (* open to the next line", true},
        {" { open to the next line", true},
        {" {$IFDEF X}", true},  // a directive is code
        {" x := 1;", true},
        {" { a } x := 1;", true},
        {";", false},  // "begin;": an empty statement, the line stays whole
        {" ; ; // x", false},
        {"; x := 1;", true},
    };
    for (const auto& c : cases) EXPECT_EQ(HasCodeAfterBegin(e, c.rest), c.code) << '"' << c.rest << '"';
    EXPECT_TRUE(HasCodeAfterBegin(e, std::string(300, ' ')));  // longer than the blank supply
}

TEST(ProfileBlockName, NameAfterTheMarkerOnly) {
    const struct {
        const char* line;
        const char* name;
    } cases[] = {
        {"  //PROFILE-BEGIN:Loop1", "Loop1"},
        {"  //profile-begin:Lower", "Lower"},
        // The first ":" of the line is not the marker's.
        {"  T := A; x := b; //PROFILE-BEGIN:Inner", "Inner"},
        {"  Case1: //PROFILE-BEGIN:Named", "Named"},
        // ";" would split the procedure-list line; control characters are dropped as well.
        {"//PROFILE-BEGIN:Loop; with; semicolons", "Loop with semicolons"},
        {"//PROFILE-BEGIN:Tab\tbed\x01", "Tabbed"},
        {"//PROFILE-BEGIN:", ""},
        // Without a name the whole line names the block.
        {"//PROFILE-BEGIN", "//PROFILE-BEGIN"},
        {"  x := 1; //PROFILE-BEGIN  no colon ", "x := 1 //PROFILE-BEGIN  no colon"},
    };
    for (const auto& c : cases) EXPECT_EQ(ProfileBlockName(c.line), c.name) << c.line;
    EXPECT_EQ(ProfileBlockName("//PROFILE-BEGIN:" + std::string(2000, 'x')).size(), 1023u);
}

TEST(CountAsmWords, ActiveAsmStatementsOnly) {
    EXPECT_EQ(CountAsmWords("  ASM"), 1);
    EXPECT_EQ(CountAsmWords("  ASM NOP END;"), 1);
    EXPECT_EQ(CountAsmWords("  IF B THEN BEGIN ASM NOP END; END;"), 1);
    EXPECT_EQ(CountAsmWords("  ASM NOP END; ASM NOP END;"), 2);
    EXPECT_EQ(CountAsmWords("  X := ASMX + MYASM;"), 0);
    EXPECT_EQ(CountAsmWords("  X := A.ASM;"), 0);
}

// A unit around the given implementation lines; its routines start at line 5 of the input,
// line 8 of the written file (three header lines).
std::string UnitText(const std::string& impl) {
    return "unit Main;\ninterface\nuses SysUtils;\nimplementation\n" + impl + "end.\n";
}
Lines UnitLines(const Lines& impl) {
    Lines l = {"unit Main;", "interface", std::string("uses SysUtils") + kPatch, "implementation"};
    l.insert(l.end(), impl.begin(), impl.end());
    l.push_back("end.");
    return l;
}

class RoutineBody : public InstrumentRun {
protected:
    // Instruments main.pas and compares it with the expected lines, then checks that cleaning
    // gives the original back wherever no line was split.
    void Check(const std::string& impl, const Lines& expected, const Lines& list) {
        Put("main.pas", UnitText(impl));
        ASSERT_EQ(Instrument("main.pas"), 0);
        EXPECT_EQ(Body("main.pas"), UnitLines(expected));
        Lines want;
        for (const auto& l : list) want.push_back(l);
        Lines got = List();
        EXPECT_EQ(got, want);
    }
};

// Inserted text never shares a line with the user's: code after BEGIN moves below the entry
// line, code before END stays above the exit line, each moved part padded to its column and
// joined again by Clean through the join line after the part before it.
TEST_F(RoutineBody, CodeAfterBeginAndBeforeEndIsSplitOffAndJoinedAgain) {
    const std::string src = "procedure A;\nbegin x := 1;\n  y := 2; end;\n";
    Check(src, {"procedure A;", "begin", Join(5), Entry(2), "      x := 1;", "  y := 2; ", Join(10), Exit(2), "          end;"},
          {"2,Main-A;main.pas;8"});
    EXPECT_EQ(e.NextProcNumber, 3);
    EXPECT_EQ(e.MeasuredCount, 1);
    ExpectStableAndCleanedBack("main.pas", UnitText(src));
}

TEST_F(RoutineBody, MethodsOfGenericTypesNameTheMeasuringRoutinesWithoutTheUnit) {
    // Specialised elsewhere, such a body may no longer see unit names; a plain method, a
    // generic one written without its parameters and a nested routine of a generic method
    // show the difference.
    const std::string src =
        "function TBox<T>.Get: T;\n  procedure Inner;\n  begin\n  end;\nbegin\nend;\n"
        "procedure TPlain.Run;\nbegin\nend;\nfunction TBox.Put: Integer;\nbegin\nend;\n";
    Put("main.pas", UnitText(src));
    ASSERT_EQ(Instrument("main.pas"), 0);
    const auto plain = [](std::string t) {
        for (std::size_t p = t.find("Ticlink."); p != std::string::npos; p = t.find("Ticlink.")) t.erase(p, 8);
        return t;
    };
    EXPECT_EQ(Body("main.pas"),
              UnitLines({"function TBox<T>.Get: T;", "  procedure Inner;", "  begin", plain(Entry(2, true)), plain(Exit(2)),
                         "  end;", "begin", plain(Entry(3, true)), plain(Exit(3)), "end;", "procedure TPlain.Run;",
                         "begin", Entry(4, true), Exit(4), "end;", "function TBox.Put: Integer;", "begin",
                         Entry(5, true), Exit(5), "end;"}));
    ExpectStableAndCleanedBack("main.pas", UnitText(src));
}

TEST_F(RoutineBody, CodeRightAtBeginOrEndIsSplitWithoutABlank) {
    // The parts join again exactly, so the joint needs no blank ("end;end;" in real code).
    const std::string impl = "procedure A;\nbegin;x := 1;\n  if b then begin y := 2; end;end;\n"
                             "procedure B;\nbegin\n  {c}end;\n";
    Check(impl,
          {"procedure A;", "begin", Join(5), Entry(2), "     ;x := 1;", "  if b then begin y := 2; end;", Join(30), Exit(2),
           std::string(30, ' ') + "end;", "procedure B;", "begin", Entry(3), "  {c}", Join(5), Exit(3), "     end;"},
          {"2,Main-A;main.pas;8", "3,Main-B;main.pas;17"});
    ExpectStableAndCleanedBack("main.pas", UnitText(impl));
}

TEST_F(RoutineBody, CommentAfterBeginStaysOnTheLine) {
    Check("procedure A;\nbegin // start\n  x := 1;\nend;\nprocedure B;\nbegin { start }\nend;\n",
          {"procedure A;", "begin // start", Entry(2), "  x := 1;", Exit(2), "end;",
           "procedure B;", "begin { start }", Entry(3), Exit(3), "end;"},
          {"2,Main-A;main.pas;8", "3,Main-B;main.pas;14"});
}

TEST_F(RoutineBody, DirectiveAfterBeginCountsAsCode) {
    Check("procedure A;\nbegin {$IFDEF X}\n  x := 1;\n  {$ENDIF}\nend;\n",
          {"procedure A;", "begin", Join(5), Entry(2), "      {$IFDEF X}", "  x := 1;", "  {$ENDIF}", Exit(2), "end;"},
          {"2,Main-A;main.pas;8"});
}

TEST_F(RoutineBody, MethodsPassSelfClassMethodsDoNot) {
    Check("procedure TForm1.Click(Sender: TObject);\nbegin\nend;\n"
          "class procedure TForm1.Make;\nbegin\nend;\n",
          {"procedure TForm1.Click(Sender: TObject);", "begin", Entry(2, true), Exit(2), "end;",
           "class procedure TForm1.Make;", "begin", Entry(3), Exit(3), "end;"},
          {"2,Main-TForm1.Click;main.pas;8", "3,Main-TForm1.Make;main.pas;13"});
}

TEST_F(RoutineBody, NestedRoutineWithoutLocalMeasuringTakesNoNumber) {
    e.OptLocalProcs = false;
    Check("procedure A;\n  procedure B;\n  begin\n    x := 1; end;\nbegin\n  B;\nend;\n",
          {"procedure A;", "  procedure B;", "  begin", "    x := 1; end;", "begin",
           Entry(2), "  B;", Exit(2), "end;"},
          {"2,Main-A;main.pas;8"});
    EXPECT_EQ(e.NextProcNumber, 3);
}

// Unmeasured, a nested routine still hands the rest of its closing line to the routine that
// holds it: the outer body begins there.
TEST_F(RoutineBody, NestedRoutineWithoutLocalMeasuringLeavesTheOuterBeginToItsRoutine) {
    e.OptLocalProcs = false;
    const std::string src = "procedure A;\n  procedure B;\n  begin\n  end; begin\n  B;\nend;\n";
    Check(src, {"procedure A;", "  procedure B;", "  begin", "  end;", Join(6), "       begin", Entry(2), "  B;", Exit(2), "end;"},
          {"2,Main-A;main.pas;8"});
    ExpectStableAndCleanedBack("main.pas", UnitText(src));
}

TEST_F(RoutineBody, NestedRoutinesAreNumberedBeforeTheirParent) {
    Check("procedure A;\n  procedure B;\n  begin\n  end;\n  procedure C;\n  begin\n  end;\n"
          "begin\n  B;\nend;\n",
          {"procedure A;", "  procedure B;", "  begin", Entry(2), Exit(2), "  end;", "  procedure C;",
           "  begin", Entry(3), Exit(3), "  end;", "begin", Entry(4), "  B;", Exit(4), "end;"},
          {"2,Main-A(B);main.pas;9", "3,Main-A(C);main.pas;14", "4,Main-A;main.pas;8"});
}

TEST_F(RoutineBody, BlockTakesTheNextNumberAndIsListedUnderItsRoutine) {
    e.NextProcNumber = 7;
    Check("procedure TForm1.Run;\nbegin\n  //PROFILE-BEGIN:Loop1\n  x := 1;\n  //PROFILE-END\nend;\n",
          {"procedure TForm1.Run;", "begin", Entry(7, true), "  //PROFILE-BEGIN:Loop1", Entry(8, true),
           "  x := 1;", "  //PROFILE-END", Exit(8), Exit(7), "end;"},
          {"7,Main-TForm1.Run;main.pas;8", "8,Main-TForm1.Run(Loop1);main.pas;11"});
    EXPECT_EQ(e.NextProcNumber, 9);
    EXPECT_EQ(e.MeasuredCount, 2);
}

TEST_F(RoutineBody, BlockNameKeepsTheListLineWhole) {
    Check("procedure A;\nbegin\n  x := a; //PROFILE-BEGIN:Loop; two\n  //PROFILE-END\nend;\n",
          {"procedure A;", "begin", Entry(2), "  x := a; //PROFILE-BEGIN:Loop; two", Entry(3),
           "  //PROFILE-END", Exit(3), Exit(2), "end;"},
          {"2,Main-A;main.pas;8", "3,Main-A(Loop two);main.pas;11"});
    // Every list line has exactly the three ";"-separated fields.
    for (const auto& l : List()) EXPECT_EQ(std::count(l.begin(), l.end(), ';'), 2) << l;
}

TEST_F(RoutineBody, DirectivesOnMarkerLinesStillCount) {
    // The {$ENDIF} on the marker line ends the inactive part: the END after it closes the body.
    Check("procedure A;\nbegin\n  {$IFDEF NEVER}\n  end;\n  {$ENDIF} //PROFILE-BEGIN:B\n  x := 1;\n"
          "  //PROFILE-END\nend;\n",
          {"procedure A;", "begin", Entry(2), "  {$IFDEF NEVER}", "  end;", "  {$ENDIF} //PROFILE-BEGIN:B",
           Entry(3), "  x := 1;", "  //PROFILE-END", Exit(3), Exit(2), "end;"},
          {"2,Main-A;main.pas;8", "3,Main-A(B);main.pas;13"});
}

TEST_F(RoutineBody, BlocksBeyondTheLastLevelPutTheFileBack) {
    std::string impl = "procedure A;\nbegin\n";
    for (int i = 0; i < 31; ++i) impl += "  //PROFILE-BEGIN:B" + std::to_string(i) + "\n";
    for (int i = 0; i < 31; ++i) impl += "  //PROFILE-END\n";
    impl += "end;\n";
    const std::string text = UnitText(impl);
    Put("main.pas", text);
    EXPECT_EQ(Instrument("main.pas"), 1005);
    EXPECT_EQ(Read("main.pas"), text);
    EXPECT_TRUE(LogHas("*** "));
}

TEST_F(RoutineBody, AsmStatementDoesNotEndTheBody) {
    Check("procedure A;\nbegin\n  asm\n    nop\n  end;\n  if b then begin asm nop end; end;\n"
          "  x := 1;\nend;\n",
          {"procedure A;", "begin", Entry(2), "  asm", "    nop", "  end;",
           "  if b then begin asm nop end; end;", "  x := 1;", Exit(2), "end;"},
          {"2,Main-A;main.pas;8"});
}

TEST_F(RoutineBody, RedirectedCallsKeepTheirTrailingComment) {
    Check("procedure A;\nbegin\n  Application.ProcessMessages; // wait\n"
          "  r := MessageDlg('x', mtInformation, [mbOK], 0);\n"
          "  x := Application.ProcessMessagesCount;\nend;\n",
          {"procedure A;", "begin", Entry(2),
           "{$IFDEF PROFILE}  Ticlink.ProcessMessages; {$ENDIF}// wait",
           "{$IFNDEF PROFILE}  Application.ProcessMessages; {$ENDIF}// wait",
           "{$IFDEF PROFILE}  r := Ticlink.MessageDlg('x', mtInformation, [mbOK], 0);{$ENDIF}",
           "{$IFNDEF PROFILE}  r := MessageDlg('x', mtInformation, [mbOK], 0);{$ENDIF}",
           "  x := Application.ProcessMessagesCount;", Exit(2), "end;"},
          {"2,Main-A;main.pas;8"});
}

// A dialog call goes to the measurement unit only when one of its routines can take it: a unit
// with a dialog routine of its own keeps its calls, as do calls with other argument lists.
TEST_F(RoutineBody, DialogCallsAreRedirectedOnlyWhereTheMeasurementUnitTakesThem) {
    const struct {
        const char* what;
        const char* before;  // declarations ahead of the calling routine
        const char* call;
        bool redirected;
    } cases[] = {
        {"four arguments", "", "r := MessageDlg('x', mtError, [mbOK], 0);", true},
        {"caption and default button", "", "r := MessageDlg('c', 'x', mtError, [mbOK], 0, mbOK);", true},
        {"arguments go on on the next line", "", "r := MessageDlg('x', mtError,", true},
        {"name alone, arguments below", "", "r := MessageDlg", true},
        {"position", "", "r := MessageDlgPos('x', mtError, [mbOK], 0, 10, 20);", true},
        {"position and help", "", "r := MessageDlgPosHelp('x', mtError, [mbOK], 0, 1, 2, 'h');", true},
        {"nested parentheses and commas in strings", "",
         "r := MessageDlg(Format('%d, %d', [a, b]), mtError, [mbOK], Ctx(1, 2));", true},
        {"three arguments", "", "r := MessageDlg('x', mtError, [mbOK]);", false},
        {"an open array second", "", "r := MessageDlg(Fmt, [a], mtError, [mbOK], 0);", false},
        {"an open array second, call goes on", "", "r := MessageDlg(Fmt, [a,", false},
        {"too many for the position kind", "", "r := MessageDlgPos('x', mtError, [mbOK], 0, 1, 2, 3);", false},
        {"too few for the help kind", "", "r := MessageDlgPosHelp('x', mtError, [mbOK], 0);", false},
        {"no arguments", "", "r := MessageDlg();", false},
        {"own overloads", "function MessageDlg(Fmt: string; Args: array of const; T: TMsgDlgType;\n"
                          "  B: TMsgDlgButtons; H: Longint): Integer; forward;\n",
         "r := MessageDlg('x', mtError, [mbOK], 0);", false},
        {"own method", "type\n  TForm1 = class(TForm)\n    function MessageDlg(const S: string; T, B, H: Integer): Integer;\n  end;\n",
         "r := MessageDlg('x', mtError, [mbOK], 0);", false},
        {"own routine of another kind", "procedure MessageDlgPos(const S: string); forward;\n",
         "r := MessageDlg('x', mtError, [mbOK], 0);", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        e.NextProcNumber = 2;
        e.ProcListStream = std::make_unique<TUTF8Stream>(Dir + "ticroster.asc", kUtf8Write);
        const std::string line = std::string("  ") + c.call;
        Put("main.pas", UnitText(std::string(c.before) + "procedure A;\nbegin\n" + line + "\nend;\n"));
        ASSERT_EQ(Instrument("main.pas"), 0);
        const Lines got = FileLines("main.pas");
        const bool paired = std::find(got.begin(), got.end(), "{$IFNDEF PROFILE}" + line + "{$ENDIF}") != got.end();
        const bool kept = std::find(got.begin(), got.end(), line) != got.end();
        EXPECT_EQ(paired, c.redirected);
        EXPECT_EQ(kept, !c.redirected);
    }
}

// Text split off the line that opens or closes a body is a body line of its own: redirected as
// the next run, which reads it so, redirects it.
TEST_F(RoutineBody, RedirectedCallOnASplitLineIsRedirected) {
    const std::string call = "  Application.ProcessMessages; ";
    Check("procedure A;\nbegin\n" + call + "end;\n"
          "procedure B;\nbegin Application.HandleMessage; // one\nend;\n",
          {"procedure A;", "begin", Entry(2), "{$IFDEF PROFILE}  Ticlink.ProcessMessages; {$ENDIF}",
           "{$IFNDEF PROFILE}" + call + "{$ENDIF}", Join(31), Exit(2), std::string(call.size(), ' ') + "end;",
           "procedure B;", "begin", Join(5), Entry(3), "{$IFDEF PROFILE}      Ticlink.HandleMessage; {$ENDIF}// one",
           "{$IFNDEF PROFILE}      Application.HandleMessage; {$ENDIF}// one", Exit(3), "end;"},
          {"2,Main-A;main.pas;8", "3,Main-B;main.pas;16"});
}

// Instrumenting an instrumented file gives what instrumenting it once gave, wherever lines
// were split.
TEST_F(RoutineBody, SplitLinesInstrumentTheSameTwice) {
    struct Case {
        const char* what;
        std::string impl;
        bool online;
    };
    const Case cases[] = {
        {"call after begin", "procedure A;\nbegin Application.ProcessMessages;\nend;\n", false},
        {"call before end", "procedure A;\nbegin\n  x := 1; Application.ProcessMessages; end;\n", false},
        {"dialog on a one-line body",
         "procedure A; begin r := MessageDlg('x', mtInformation, [mbOK], 0); end;\n", false},
        {"begin on the header line", "procedure A; begin Application.HandleMessage;\nend;\n", false},
        {"run call after begin", "procedure A;\nbegin Application.Run;\n  x := 1;\nend;\n", true},
        {"run call on a one-line body", "procedure A;\nbegin Application.Run; end;\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e.OptOnline = c.online;
        e.NextProcNumber = 2;
        e.ProcListStream = std::make_unique<TUTF8Stream>(Dir + "ticroster.asc", kUtf8Write);
        const std::string src = UnitText(c.impl);
        Put("main.pas", src);
        ASSERT_EQ(Instrument("main.pas"), 0);
        const std::string once = Read("main.pas");
        EXPECT_NE(once.find("{$IFNDEF PROFILE}"), std::string::npos);
        e.NextProcNumber = 2;
        e.ProcListStream = std::make_unique<TUTF8Stream>(Dir + "ticroster.asc", kUtf8Write);
        ASSERT_EQ(Instrument("main.pas"), 0);
        EXPECT_EQ(Read("main.pas"), once);
    }
}

TEST_F(RoutineBody, OnlineWrapOnlyWhenOnline) {
    Check("procedure A;\nbegin\n  Application.Run;\nend;\n",
          {"procedure A;", "begin", Entry(2), "  Application.Run;", Exit(2), "end;"},
          {"2,Main-A;main.pas;8"});
    e.OptOnline = true;
    e.ProcListStream = std::make_unique<TUTF8Stream>(Dir + "ticroster.asc", kUtf8Write);
    e.NextProcNumber = 2;
    Check("procedure A;\nbegin\n  Application.Run;\nend;\n",
          {"procedure A;", "begin", Entry(2),
           "{$IFDEF PROFILE} BEGIN Ticlive.TicLiveOperation; {$ENDIF}", "  Application.Run;",
           "{$IFDEF PROFILE} Ticlive.TicCloseLiveOperation; END; {$ENDIF}", Exit(2), "end;"},
          {"2,Main-A;main.pas;8"});
}

TEST(OnlineWrapShape, OnlyLinesTheWrapCanEnclose) {
    const struct {
        const char* up;
        RunWrap shape;
    } cases[] = {
        {"  APPLICATION.RUN;", RunWrap::Closed},
        {"  APPLICATION.RUN ;   ", RunWrap::Closed},
        {"  X := 1; APPLICATION.RUN; APPLICATION.FREE;", RunWrap::Closed},
        {"  IF B THEN APPLICATION.RUN;", RunWrap::Closed},
        {"  GUITESTRUNNER.RUN;", RunWrap::Closed},
        // No ";": the call alone (the last statement before an END, ELSE or UNTIL).
        {"  APPLICATION.RUN", RunWrap::Open},
        {"  APPLICATION.RUN      ", RunWrap::Open},
        {"  FORMS.APPLICATION.RUN", RunWrap::Open},
        // An ELSE may follow on the next line; the wrap would end the IF before it.
        {"  IF B THEN APPLICATION.RUN", RunWrap::None},
        {"  X := APPLICATION.RUN", RunWrap::None},
        // Block and branch words: BEGIN ... END around the line would cut through them.
        {"  BEGIN APPLICATION.RUN;", RunWrap::None},
        {"  APPLICATION.RUN; END;", RunWrap::None},
        {"  IF B THEN BEGIN APPLICATION.RUN; END;", RunWrap::None},
        {"  TRY APPLICATION.RUN;", RunWrap::None},
        {"  APPLICATION.RUN; UNTIL DONE;", RunWrap::None},
        {"  ELSE APPLICATION.RUN;", RunWrap::None},
        {"  PROCEDURE GO; BEGIN APPLICATION.RUN; END;", RunWrap::None},
        {"INITIALIZATION APPLICATION.RUN;", RunWrap::None},
        // Statements begun on an earlier line, and labels.
        {"  THEN APPLICATION.RUN;", RunWrap::None},
        {"  DO APPLICATION.RUN;", RunWrap::None},
        {"  AND B THEN APPLICATION.RUN;", RunWrap::None},
        {"  1: APPLICATION.RUN;", RunWrap::None},
        {"  DONE: APPLICATION.RUN;", RunWrap::None},
        {"", RunWrap::None},
    };
    for (const auto& c : cases) EXPECT_EQ(OnlineWrapShape(c.up), c.shape) << '"' << c.up << '"';
}

const std::string kWrap1 = "{$IFDEF PROFILE} BEGIN Ticlive.TicLiveOperation; {$ENDIF}";
const std::string kWrap2 = "{$IFDEF PROFILE} Ticlive.TicCloseLiveOperation; END; {$ENDIF}";
const std::string kWrap2Open = "{$IFDEF PROFILE} ; Ticlive.TicCloseLiveOperation; END {$ENDIF}";

TEST_F(RoutineBody, RunCallOnTheClosingLineKeepsTheBodyAndTheNextRoutine) {
    e.OptOnline = true;
    Check("procedure A;\nbegin\n  Application.Run; end;\nprocedure B;\nbegin\nend;\n",
          {"procedure A;", "begin", Entry(2), kWrap1, "  Application.Run; ", Join(19), kWrap2, Exit(2),
           "                   end;", "procedure B;", "begin", Entry(3), Exit(3), "end;"},
          {"2,Main-A;main.pas;8", "3,Main-B;main.pas;17"});
    EXPECT_EQ(e.NextProcNumber, 4);
}

TEST_F(RoutineBody, RunCallWithoutSemicolonIsEndedByTheWrap) {
    e.OptOnline = true;
    Check("procedure A;\nbegin\n  if B then\n    Application.Run\n  else\n    Halt;\n"
          "  Application.Run end;\n",
          {"procedure A;", "begin", Entry(2), "  if B then", kWrap1, "    Application.Run", kWrap2Open,
           "  else", "    Halt;", kWrap1, "  Application.Run ", Join(18), kWrap2Open, Exit(2), "                  end;"},
          {"2,Main-A;main.pas;8"});
}

TEST_F(RoutineBody, RunCallTheWrapCannotEncloseGivesTheFileUp) {
    e.OptOnline = true;
    const std::string cases[] = {
        "procedure A;\nbegin\n  if B then begin Application.Run; end;\nend;\n",
        "procedure A;\nbegin\n  if B then Application.Run\n  else Halt;\nend;\n",
        "procedure A;\nbegin\n  Application.Run; { the comment goes on\n  }\nend;\n",
        "procedure A;\nbegin\n  x := 1; end; Application.Run;\n",
    };
    for (const std::string& impl : cases) {
        const std::string text = UnitText(impl);
        Put("main.pas", text);
        e.ErrorCount = 0;
        Sink.Lines.clear();
        EXPECT_EQ(Instrument("main.pas"), 1005) << impl;
        EXPECT_EQ(Read("main.pas"), text) << impl;
        EXPECT_TRUE(LogHas("*** Online operation: cannot enclose the run call")) << impl;
        EXPECT_EQ(e.ErrorCount, 1) << impl;
    }
}

// A body that opens and closes on one line is split after BEGIN for the entry line and before
// END for the exit line (once when nothing but blanks stands between them); a redirected call
// between them is redirected like any body line. Clean and a second Instrument join the parts
// back exactly.
TEST_F(RoutineBody, OneLineRoutineIsSplitAroundItsTextsAndJoinedAgain) {
    const std::string dlg = "MessageDlg('a', mtInformation, [mbOK], 0); ";
    const std::string src =
        "procedure A; begin end;\nprocedure B;\n  begin  Result := 1; end;\n"
        "procedure C;begin x := 1;end;\nprocedure D; begin " + dlg + "end;\n"
        "procedure E; begin if x then begin y; end; end;\n";
    const auto pad = [](std::size_t n) { return std::string(n, ' '); };
    Put("main.pas", UnitText(src));
    ASSERT_EQ(Instrument("main.pas"), 0);
    EXPECT_EQ(Body("main.pas"),
              UnitLines({"procedure A; begin", Join(18), Entry(2), Exit(2), pad(18) + " end;",
                         "procedure B;", "  begin", Join(7), Entry(3), pad(7) + "  Result := 1; ", Join(22), Exit(3),
                         pad(22) + "end;",
                         "procedure C;begin", Join(17), Entry(4), pad(17) + " x := 1;", Join(25), Exit(4), pad(25) + "end;",
                         "procedure D; begin", Join(18), Entry(5), "{$IFDEF PROFILE}" + pad(19) + "Ticlink." + dlg + "{$ENDIF}",
                         "{$IFNDEF PROFILE}" + pad(19) + dlg + "{$ENDIF}", Join(62), Exit(5), pad(62) + "end;",
                         "procedure E; begin", Join(18), Entry(6), pad(18) + " if x then begin y; end; ", Join(43), Exit(6),
                         pad(43) + "end;"}));
    EXPECT_EQ(List(), (Lines{"2,Main-A;main.pas;8", "3,Main-B;main.pas;13", "4,Main-C;main.pas;21",
                             "5,Main-D;main.pas;28", "6,Main-E;main.pas;36"}));
    ExpectStableAndCleanedBack("main.pas", UnitText(src));
}

TEST_F(RoutineBody, MissingBlockEndStopsTheUnitAndUsesUpTheNumbers) {
    Put("main.pas", UnitText("procedure A;\nbegin\n  //PROFILE-BEGIN:X\n  x := 1;\nend;\n"
                             "procedure B;\nbegin\nend;\n"));
    ASSERT_EQ(Instrument("main.pas"), 0);
    EXPECT_EQ(Body("main.pas"),
              UnitLines({"procedure A;", "begin", Entry(2), "  //PROFILE-BEGIN:X", Entry(3), "  x := 1;",
                         "end;", "procedure B;", "begin", "end;"}));
    EXPECT_TRUE(LogHas("   *** //PROFILE-END missing in method: A"));
    EXPECT_TRUE(LogHas("   *** Instrumentation of this unit aborted."));
    EXPECT_EQ(e.ErrorCount, 1);
    // The next routine of the run gets a number of its own: 2 and 3 are in the list already.
    Put("next.pas", UnitText("procedure C;\nbegin\nend;\n"));
    ASSERT_EQ(Instrument("next.pas", false), 0);
    EXPECT_EQ(List(), (Lines{"2,Main-A;main.pas;8", "3,Main-A(X);main.pas;11", "4,Main-C;next.pas;8"}));
    EXPECT_EQ(Body("next.pas")[6], Entry(4));
}

// An entry line without its exit would not compile: the file goes back as it was, and its
// numbers go to the next file.
TEST_F(RoutineBody, BodyRunningToTheEndOfTheSourceGivesTheFileUp) {
    const std::string text = "unit Main;\ninterface\nuses SysUtils;\nimplementation\nprocedure A;\nbegin\n  x := 1;\n";
    Put("main.pas", text);
    EXPECT_EQ(Instrument("main.pas"), 1005);
    EXPECT_EQ(Read("main.pas"), text);
    EXPECT_TRUE(LogHas("*** main.pas: the end of A was not found"));
    Put("next.pas", UnitText("procedure C;\nbegin\nend;\n"));
    ASSERT_EQ(Instrument("next.pas", false), 0);
    EXPECT_EQ(List(), (Lines{"2,Main-C;next.pas;8"}));
}

// The last routine's END and the unit's END on one line: the exit line goes before the
// routine's END, and the unit's END stays behind it.
TEST_F(RoutineBody, UnitEndOnTheLastRoutinesClosingLine) {
    struct Case {
        const char* closer;
        Lines written;  // from the closing line on
    };
    const Case cases[] = {
        {"end; end.", {Exit(2), "end; end."}},
        {"  x := 1; end; end.", {"  x := 1; ", Join(10), Exit(2), std::string(10, ' ') + "end; end."}},
        {"  if b then begin x := 1; end; end; end.",
         {"  if b then begin x := 1; end; ", Join(31), Exit(2), std::string(31, ' ') + "end; end."}},
        {"  asm nop end; end; end.", {"  asm nop end; ", Join(15), Exit(2), std::string(15, ' ') + "end; end."}},
        {"  x := 1;end; end.", {"  x := 1;", Join(9), Exit(2), std::string(9, ' ') + "end; end."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.closer);
        e.NextProcNumber = 2;
        e.ProcListStream = std::make_unique<TUTF8Stream>(Dir + "ticroster.asc", kUtf8Write);
        const std::string src = "unit Main;\r\ninterface\r\nuses SysUtils;\r\nimplementation\r\n"
                                "procedure A;\r\nbegin\r\n" + std::string(c.closer) + "\r\n";
        Put("main.pas", src);
        ASSERT_EQ(Instrument("main.pas"), 0);
        Lines want = {"unit Main;", "interface", std::string("uses SysUtils") + kPatch,
                      "implementation", "procedure A;", "begin", Entry(2)};
        want.insert(want.end(), c.written.begin(), c.written.end());
        EXPECT_EQ(Body("main.pas"), want);
        ASSERT_EQ(Clean("main.pas"), 0);
        EXPECT_EQ(Read("main.pas"), src);
    }
}

TEST_F(RoutineBody, InstrumentTwiceCleanOnce) {
    const std::string src = UnitText(
        "procedure TForm1.A;\n  procedure N;\n  begin\n  end;\nbegin\n  //PROFILE-BEGIN:B\n"
        "  Application.ProcessMessages; // go\n  //PROFILE-END\nend;\n");
    Put("main.pas", src);
    ASSERT_EQ(Instrument("main.pas"), 0);
    ExpectStableAndCleanedBack("main.pas", src);
}

// The names of the routines listed so far, without number, file and line.
Lines ListedNames(const Lines& list) {
    Lines names;
    for (const std::string& l : list) {
        const std::size_t comma = l.find(',');
        names.push_back(l.substr(comma + 1, l.find(';') - comma - 1));
    }
    return names;
}

// A routine whose header stands on the line where another routine's body ends is measured:
// the rest of the line becomes a line of its own, and Clean joins it back.
TEST_F(RoutineBody, RoutinesStartingWhereAnotherEndsAreMeasured) {
    struct Case {
        std::string impl;
        Lines names;
    };
    const std::vector<Case> cases = {
        {"procedure A; begin writeln(1) end; procedure B; begin writeln(2) end;\n", {"Main-A", "Main-B"}},
        {"procedure A; begin end; procedure B; begin end; procedure C; begin end;\n", {"Main-A", "Main-B", "Main-C"}},
        {"procedure A;\nbegin\n  x := 1;\nend; procedure B; begin y := 2; end;\n", {"Main-A", "Main-B"}},
        {"procedure A;\nbegin\n  x := 1;\nend; procedure B;\nbegin\n  y := 2;\nend;\n", {"Main-A", "Main-B"}},
        {"procedure A;\nbegin\n  x := 1; end; procedure B;\nbegin\nend;\n", {"Main-A", "Main-B"}},
        {"procedure A;\nbegin\n  x := 1;\nend; procedure B; begin y := 2;\nend;\n", {"Main-A", "Main-B"}},
        // The body of A ends on its line though the line opens B's.
        {"procedure A; begin x := 1 end; procedure B; begin\n  y := 2;\nend;\n", {"Main-A", "Main-B"}},
        {"function F: Integer; begin Result := 1 end; { c } function G: Integer; begin Result := 2 end;\n",
         {"Main-F", "Main-G"}},
        {"procedure A;\n  procedure N1; begin end; procedure N2; begin end;\nbegin\n  N1; N2;\nend;\n",
         {"Main-A(N1)", "Main-A(N2)", "Main-A"}},
        {"procedure TFoo.A; begin end; procedure TFoo.B; begin end;\n", {"Main-TFoo.A", "Main-TFoo.B"}},
        // A nested routine's END on the line that opens the body (or goes on with the
        // declarations) of the routine holding it.
        {"procedure A;\n  procedure N;\n  begin\n    x := 1;\n  end; begin\n  N;\nend;\n", {"Main-A(N)", "Main-A"}},
        {"procedure A;\n  function F: Integer;\n  begin\n    Result := 1;\n  end;begin x := F;\nend;\n",
         {"Main-A(F)", "Main-A"}},
        {"procedure A;\n  procedure N;\n  begin\n    s := 'end; begin';\n  end; { n } begin\n  N;\nend;\n",
         {"Main-A(N)", "Main-A"}},
        {"procedure A;\n  procedure N;\n  begin\n  end; var v: Integer;\nbegin\n  v := 1;\nend;\n", {"Main-A(N)", "Main-A"}},
        {"procedure A;\n  procedure M;\n    procedure N;\n    begin\n    end; begin N; end; begin\n  M;\nend;\n",
         {"Main-A(M-N)", "Main-A(M)", "Main-A"}},
        {"procedure A;\n  procedure N; begin x := 1; end; begin N;\nend;\n", {"Main-A(N)", "Main-A"}},
        // A bodyless declaration, then a routine with its body; the directive belongs to the
        // declaration that holds it.
        {"procedure B; forward; procedure C; begin\n  B;\nend;\nprocedure B; begin end;\n", {"Main-C", "Main-B"}},
        {"function G: Integer; cdecl; external 'c' name 'g'; class procedure TFoo.C; begin end;\n", {"Main-TFoo.C"}},
        {"procedure A;\n  procedure B; forward; procedure C; begin B; end;\n  procedure B; begin end;\nbegin\n  C;\nend;\n",
         {"Main-A(C)", "Main-A(B)", "Main-A"}},
        {"procedure A; begin end; procedure B; forward;\nprocedure B; begin end;\n", {"Main-A", "Main-B"}},
        {"procedure A;\nbegin\nend; procedure B; forward; procedure C; begin end;\nprocedure B; begin end;\n",
         {"Main-A", "Main-C", "Main-B"}},
        // The unit's initialization part after the last routine's END.
        {"procedure A;\nbegin\n  x := 1;\nend; initialization\n  A;\n", {"Main-A", "Main-INITIALIZATION"}},
        {"procedure A;\nbegin\nend; finalization\n  A;\n", {"Main-A", "Main-FINALIZATION"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.impl);
        e.NextProcNumber = 2;
        e.ProcListStream = std::make_unique<TUTF8Stream>(Dir + "ticroster.asc", kUtf8Write);
        const std::size_t logged = Sink.Lines.size();
        Put("main.pas", UnitText(c.impl));
        ASSERT_EQ(Instrument("main.pas"), 0);
        EXPECT_EQ(ListedNames(List()), c.names);
        for (std::size_t k = logged; k < Sink.Lines.size(); ++k) EXPECT_EQ(Sink.Lines[k].find("***"), std::string::npos) << Sink.Lines[k];
        ExpectStableAndCleanedBack("main.pas", UnitText(c.impl));
    }
}

TEST_F(RoutineBody, RoutineAfterAnotherOnItsLineIsListedAtItsOwnLine) {
    const std::string impl = "procedure A; begin end; procedure B; begin end;\n";
    Check(impl,
          {"procedure A; begin", Join(18), Entry(2), Exit(2), std::string(18, ' ') + " end;", Join(23),
           std::string(23, ' ') + " procedure B; begin", Join(42), Entry(3), Exit(3), std::string(42, ' ') + " end;"},
          {"2,Main-A;main.pas;8", "3,Main-B;main.pas;14"});
    ExpectStableAndCleanedBack("main.pas", UnitText(impl));
}

// Where the rest of the line cannot be read a second time (a directive in it, a comment open
// at its end), the routine is named in the log, and the file is instrumented otherwise.
TEST_F(RoutineBody, RoutineAfterAnotherBehindADirectiveIsNamedInTheLog) {
    const std::string impl = "procedure A; begin end; {$R+} procedure B; begin end;\n"
                             "procedure C;\nbegin\nend; procedure D; begin end; { open\n  }\n";
    Put("main.pas", UnitText(impl));
    ASSERT_EQ(Instrument("main.pas"), 0);
    EXPECT_EQ(ListedNames(List()), (Lines{"Main-A", "Main-C"}));
    EXPECT_TRUE(LogHas("*** main.pas line 5: B starts on the line where a routine ends"));
    EXPECT_TRUE(LogHas("*** main.pas line 8: D starts on the line where a routine ends"));
    ExpectStableAndCleanedBack("main.pas", UnitText(impl));
}

// The same for a routine after a bodyless declaration and for the initialization part. Inside
// a routine, the routine that holds the line would be misread: the file is left unchanged.
TEST_F(RoutineBody, RestsBehindADirectiveAreNamedOrTheFileIsLeft) {
    struct Case {
        std::string impl;
        std::string logged;  // after "*** main.pas line "
        Lines names;         // empty: the file is left unchanged
    };
    const std::string behind = " after a directive or comment there: ";
    const std::vector<Case> cases = {
        {"procedure B; forward; {$R+} procedure C; begin end;\nprocedure B; begin end;\n",
         "5: C starts on the line of a bodyless declaration," + behind + "not measured", {"Main-B"}},
        {"procedure A;\nbegin\nend; {$R+} initialization\n  A;\n",
         "7: the initialization part starts on the line where a routine ends," + behind + "not measured", {"Main-A"}},
        {"procedure A;\n  procedure N;\n  begin\n  end; {$R+} begin\nend;\n",
         "8: the rest of A starts on the line where a routine ends," + behind + "file left unchanged", {}},
        {"procedure A;\n  procedure N;\n  begin\n  end; procedure M; begin end; (* open\n *) begin\nend;\n",
         "8: M starts on the line where a routine ends," + behind + "file left unchanged", {}},
        {"procedure A;\n  procedure B; forward; {$R+} procedure C; begin end;\n  procedure B; begin end;\nbegin\nend;\n",
         "6: C starts on the line of a bodyless declaration," + behind + "file left unchanged", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.impl);
        e.NextProcNumber = 2;
        e.ProcListStream = std::make_unique<TUTF8Stream>(Dir + "ticroster.asc", kUtf8Write);
        Sink.Lines.clear();
        const std::string src = UnitText(c.impl);
        Put("main.pas", src);
        const std::int32_t r = Instrument("main.pas");
        EXPECT_TRUE(LogHas("*** main.pas line " + c.logged));
        if (c.names.empty()) {
            EXPECT_EQ(r, kFilePutBack);
            EXPECT_EQ(Read("main.pas"), src);
            continue;
        }
        ASSERT_EQ(r, 0);
        EXPECT_EQ(ListedNames(List()), c.names);
        ExpectStableAndCleanedBack("main.pas", src);
    }
}

// A body whose BEGIN or END stands in a branch of a conditional on PROFILE has another BEGIN
// or END in the build with PROFILE: it is left unmeasured and named, and the file stays fit to
// compile both ways.
TEST_F(RoutineBody, BodiesBeginningOrEndingInAProfileBranchAreLeftOut) {
    struct Case {
        std::string run;  // routine Run, before routine Other
        bool fileKept;    // the body ends in the branch: the whole file is left unchanged
        std::int32_t line;
    };
    const std::string other = "procedure Other;\nbegin\n  writeln('o');\nend;\n";
    const std::vector<Case> cases = {
        {"procedure Run;\n{$IFDEF PROFILE}\nvar t: Int64;\nbegin\n  t := 1; writeln(t);\n{$ELSE}\nbegin\n{$ENDIF}\n"
         "  writeln('x');\nend;\n",
         false, 11},
        {"procedure Run;\n{$IFNDEF PROFILE}\nbegin\n{$ELSE}\nvar t: Int64;\nbegin\n{$ENDIF}\n  writeln('x');\nend;\n",
         false, 7},
        {"procedure Run;\n{$if not defined(Profile)}\nbegin\n{$else}\nbegin\n{$ifend}\n  writeln('x');\nend;\n",
         false, 7},
        {"procedure Run;\n{$IF DEFINED(DEBUG)}\nbegin\n{$ELSEIF DEFINED(PROFILE)}\nbegin\n{$ELSE}\nbegin\n{$ENDIF}\n"
         "  writeln('x');\nend;\n",
         false, 11},
        {"procedure Run; {$IFDEF PROFILE} begin writeln('p'); end; {$ELSE} begin writeln('x'); end; {$ENDIF}\n",
         false, 5},
        {"procedure Run;\nbegin\n  writeln('x');\n{$IFDEF PROFILE}\n  writeln('p');\nend;\n{$ELSE}\nend;\n{$ENDIF}\n",
         true, 12},
        {"procedure Run;\nbegin\n  writeln('x');\n{$IFNDEF PROFILE}\nend;\n{$ELSE}\n  writeln('p');\nend;\n{$ENDIF}\n",
         true, 9},
        // The header and the BEGIN in the same branch, the END after it.
        {"{$IFDEF PROFILE}\nprocedure Run; var t: Int64; begin\n{$ELSE}\nprocedure Run; begin\n{$ENDIF}\n  writeln('x');\nend;\n",
         true, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run);
        e.NextProcNumber = 2;
        e.ProcListStream = std::make_unique<TUTF8Stream>(Dir + "ticroster.asc", kUtf8Write);
        const std::string src = UnitText(c.run + other);
        Put("main.pas", src);
        const std::string line = "*** main.pas line " + std::to_string(c.line) + ": the body of Run ";
        if (c.fileKept) {
            EXPECT_EQ(Instrument("main.pas"), kFilePutBack);
            EXPECT_EQ(Read("main.pas"), src);
            EXPECT_TRUE(LogHas(line + "ends in a branch of a conditional on PROFILE: file left unchanged") ||
                        LogHas(line + "begins in a branch of a conditional on PROFILE and ends outside it: file left unchanged"));
            continue;
        }
        ASSERT_EQ(Instrument("main.pas"), 0);
        EXPECT_EQ(ListedNames(List()), (Lines{"Main-Other"}));
        EXPECT_TRUE(LogHas(line + "begins in a branch of a conditional on PROFILE: not measured"));
        ExpectStableAndCleanedBack("main.pas", src);
    }
    // PROFILE code of the user's elsewhere in a body, beside its BEGIN and END, or around its
    // header alone changes nothing: both builds read the BEGIN and the END.
    const std::string kept =
        "procedure Run;\nbegin {$IFDEF PROFILE} writeln('p'); {$ENDIF}\n"
        "{$IFNDEF PROFILE}\n  if x then begin writeln('x'); end;\n{$ENDIF}\n  {$IFDEF PROFILE} y; {$ENDIF} end;\n"
        "{$IFDEF PROFILE}\nprocedure Two(a: Integer);\n{$ELSE}\nprocedure Two;\n{$ENDIF}\nbegin\nend;\n";
    e.NextProcNumber = 2;
    e.ProcListStream = std::make_unique<TUTF8Stream>(Dir + "ticroster.asc", kUtf8Write);
    Sink.Lines.clear();
    Put("main.pas", UnitText(kept));
    ASSERT_EQ(Instrument("main.pas"), 0);
    EXPECT_EQ(ListedNames(List()), (Lines{"Main-Run", "Main-Two"}));
    EXPECT_FALSE(LogHas("***"));
    ExpectStableAndCleanedBack("main.pas", UnitText(kept));
}


}  // namespace
}  // namespace kes::test
