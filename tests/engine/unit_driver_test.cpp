// The unit driver by file kind: units with and without uses clauses, programs, libraries,
// packages, files that are put back, and the round trip instrument-instrument-clean.
#include <gtest/gtest.h>

#include <algorithm>

#include "instrument_fixture.h"
#include "instrumenter/engine/reading/markup.h"
#include "instrumenter/engine/reading/source_io.h"
#include "instrumenter/engine/walk/unit_driver.h"

namespace kes::test {
namespace {

using Lines = std::vector<std::string>;

class UnitDriver : public InstrumentRun {};

// The uses line goes after INTERFACE, so that generic bodies specialised elsewhere see it.
TEST_F(UnitDriver, UnitWithoutUsesClauseGetsAUsesLineOfItsOwn) {
    Put("bare.pas", "unit Bare;\ninterface\nfunction F: Integer;\nimplementation\n"
                    "function F: Integer;\nbegin\n  Result := 1;\nend;\nend.\n");
    ASSERT_EQ(Instrument("bare.pas"), 0);
    EXPECT_EQ(Body("bare.pas"),
              (Lines{"unit Bare;", "interface", "{$IFDEF PROFILE}USES Ticlink, Ticlive;{$ENDIF}",
                     "function F: Integer;", "implementation", "function F: Integer;", "begin",
                     Entry(2), "  Result := 1;", Exit(2), "end;", "end."}));
    // The line counter counts the inserted uses line, and the header only once.
    EXPECT_EQ(List(), (Lines{"2,Bare-F;bare.pas;9"}));
}

// Where the interface cannot take a uses line of its own, the line follows IMPLEMENTATION; an
// interface that can takes it even when the implementation has a clause (generic bodies are
// compiled where they are specialised, which sees the interface's units only).
TEST_F(UnitDriver, UsesLineStandsWhereAUsesClauseCompiles) {
    const std::string uses = "{$IFDEF PROFILE}USES Ticlink, Ticlive;{$ENDIF}";
    struct Case {
        const char* name;
        const char* text;
        Lines want;
    } cases[] = {
        {"ud.pas", "unit ud; interface procedure P;\nimplementation\nprocedure P;\nbegin\nend;\nend.\n",
         {"unit ud; interface procedure P;", "implementation", uses, "procedure P;", "begin", Entry(2), Exit(2),
          "end;", "end."}},
        {"un.pas",
         "unit un;\ninterface\n//PROFILE-NO\nuses SysUtils;\n//PROFILE-YES\nimplementation\nprocedure P;\n"
         "begin\nend;\nend.\n",
         {"unit un;", "interface", "//PROFILE-NO", "uses SysUtils;", "//PROFILE-YES", "implementation", uses,
          "procedure P;", "begin", Entry(3), Exit(3), "end;", "end."}},
        {"ui.pas", "unit ui;\ninterface\ntype\n  generic TB<T> = class end;\nimplementation\nuses SysUtils;\n"
                   "procedure P;\nbegin\nend;\nend.\n",
         {"unit ui;", "interface", uses, "type", "  generic TB<T> = class end;", "implementation",
          "uses SysUtils;", "procedure P;", "begin", Entry(4), Exit(4), "end;", "end."}},
        // The interface line holds a declaration: the implementation's own clause takes the units.
        {"uj.pas", "unit uj; interface procedure P;\nimplementation\nuses SysUtils;\nprocedure P;\nbegin\n"
                   "end;\nend.\n",
         {"unit uj; interface procedure P;", "implementation", std::string("uses SysUtils") + kPatch,
          "procedure P;", "begin", Entry(5), Exit(5), "end;", "end."}},
        // A clause the scanner takes as compiled out may be compiled in (by a -d of the build).
        {"uc.pas", "unit uc;\ninterface\n{$IFDEF USE_MATH}\nuses Math;\n{$ENDIF}\nimplementation\nuses SysUtils;\n"
                   "procedure P;\nbegin\nend;\nend.\n",
         {"unit uc;", "interface", "{$IFDEF USE_MATH}", "uses Math;", "{$ENDIF}", "implementation",
          std::string("uses SysUtils") + kPatch, "procedure P;", "begin", Entry(6), Exit(6), "end;", "end."}},
    };
    for (const Case& c : cases) {
        Put(c.name, c.text);
        ASSERT_EQ(Instrument(c.name), 0) << c.name;
        EXPECT_EQ(Body(c.name), c.want) << c.name;
        ASSERT_EQ(Clean(c.name), 0) << c.name;
        EXPECT_EQ(Read(c.name), c.text) << c.name;
    }
}

TEST_F(UnitDriver, UnitWithNoPlaceForTheUsesLineIsGivenUp) {
    const std::string text = "unit uk; interface procedure P;\nimplementation procedure P;\nbegin\nend;\nend.\n";
    Put("uk.pas", text);
    EXPECT_EQ(Instrument("uk.pas"), 1005);
    EXPECT_EQ(Read("uk.pas"), text);
    EXPECT_TRUE(LogHas("*** uk.pas line 2: no place for the uses line"));
}

// A comment opened on the line of INTERFACE or IMPLEMENTATION runs on: the uses line follows
// the line where it ends, when nothing else stands there; where it cannot stand after a section
// word (code, an include or a conditional after the word), the next place is taken, and where
// there is none the file is given up, naming the line.
TEST_F(UnitDriver, UsesLineNeverLandsInACommentOrAConditional) {
    const std::string uses = "{$IFDEF PROFILE}USES Ticlink, Ticlive;{$ENDIF}";
    const std::string body = "procedure P;\nbegin\nend;\nend.\n";
    struct Case {
        const char* name;
        std::string text;
        std::size_t usesAfter;  // the uses line follows this many lines of the text; 0: given up
        int noPlaceLine;
    } cases[] = {
        {"c1.pas", "unit c1;\ninterface (* one\n  two *)\nprocedure P;\nimplementation\n" + body, 3, 0},
        {"c2.pas", "unit c2;\ninterface { one\n\n  two } { three\n}\nprocedure P;\nimplementation\n" + body, 5, 0},
        // The mode nests brace comments: the first "}" closes the inner one only.
        {"c3.pas", "unit c3;\n{$mode objfpc}\ninterface { one { two } three\n}\nprocedure P;\nimplementation\n" + body,
         4, 0},
        {"c4.pas", "unit c4;\n{$mode delphi}\ninterface { one { two }\nprocedure P;\nimplementation\n" + body, 3, 0},
        {"c5.pas", "unit c5;\ninterface (* one\n*) procedure P;\nimplementation\n" + body, 4, 0},
        {"c6.pas", "unit c6;\ninterface {$IFDEF TRACE}\nprocedure T;\n{$ENDIF}\nprocedure P;\nimplementation\n" + body,
         6, 0},
        {"c7.pas", "unit c7;\ninterface {$I c7.inc}\nimplementation\n" + body, 3, 0},
        {"c8.pas", "unit c8; interface procedure P;\nimplementation { one\n  two }\n" + body, 3, 0},
        {"c9.pas", "unit c9; interface procedure P;\nimplementation { one\n} procedure P;\nbegin\nend;\nend.\n", 0, 3},
        {"c10.pas", "unit c10; interface procedure P;\nimplementation {$IFDEF TRACE}\n{$ENDIF}\n" + body, 0, 2},
        {"c11.pas", "unit c11;\ninterface\n{$I c7.inc}\nimplementation\n" + body, 2, 0},
        // Mode switches must precede a uses clause.
        {"c14.pas", "unit c14;\ninterface (* one\n*) {$modeswitch advancedrecords}\n{$modeswitch class}\nprocedure P;\n"
                    "implementation\n" + body, 4, 0},
        // Generic bodies are compiled where they are specialised, which sees the interface's
        // units only: a line after IMPLEMENTATION would not do.
        {"c12.pas", "unit c12;\ninterface (* one\n*) type generic TB<T> = class end;\nimplementation\n" + body, 0, 3},
        {"c13.pas", "unit c13;\n{$mode delphi}\ninterface type\n  TB<T> = class end;\nimplementation\n" + body, 0, 3},
    };
    Put("c7.inc", "procedure P;\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put(c.name, c.text);
        Sink.Lines.clear();
        if (c.usesAfter == 0) {
            EXPECT_EQ(Instrument(c.name), 1005);
            EXPECT_EQ(Read(c.name), c.text);
            EXPECT_TRUE(LogHas("*** " + std::string(c.name) + " line " + std::to_string(c.noPlaceLine) +
                               ": no place for the uses line"));
            continue;
        }
        ASSERT_EQ(Instrument(c.name), 0);
        EXPECT_FALSE(LogHas("***"));
        const Lines got = Body(c.name), text = SplitLines(c.text);
        ASSERT_GT(got.size(), c.usesAfter);
        EXPECT_EQ(Lines(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(c.usesAfter)),
                  Lines(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(c.usesAfter)));
        EXPECT_EQ(got[c.usesAfter], uses);
        ASSERT_EQ(Clean(c.name), 0);
        EXPECT_EQ(Read(c.name), c.text);
    }
}

TEST_F(UnitDriver, ProgramWithoutUsesClauseGetsAUsesLineAfterItsHeader) {
    const std::string uses = "{$IFDEF PROFILE}USES Ticlink, Ticlive;{$ENDIF}";
    const std::string text = "{$mode objfpc}\nprogram bare(input,\n  output);\nprocedure P;\nbegin\nend;\n"
                             "begin\n  P;\nend.\n";
    Put("bare.lpr", text);
    ASSERT_EQ(Instrument("bare.lpr"), 0);
    EXPECT_EQ(Body("bare.lpr"), (Lines{"{$mode objfpc}", "program bare(input,", "  output);", uses,
                                       "procedure P;", "begin", Entry(2), Exit(2), "end;", "begin", "  P;",
                                       "end."}));
    EXPECT_EQ(List(), (Lines{"2,bare-P;bare.lpr;8"}));
    ASSERT_EQ(Clean("bare.lpr"), 0);
    EXPECT_EQ(Read("bare.lpr"), text);
    // Any other program file goes back unchanged; a mode switch after the header, where the
    // uses line would make the compiler ignore it, gives the file up.
    Put("other.lpr", text);
    EXPECT_EQ(Instrument("other.lpr", false), 1005);
    EXPECT_EQ(Read("other.lpr"), text);
}

// Mode and code page switches must precede a uses clause: after the program header the uses
// line follows the lines that hold them; one within code, a conditional or a comment leaves
// no place.
TEST_F(UnitDriver, ProgramUsesLineFollowsTheSwitchesAfterItsHeader) {
    ModeLess = true;
    const std::string uses = "{$IFDEF PROFILE}USES Ticlink, Ticlive;{$ENDIF}";
    struct Case {
        const char* name;
        std::string text;
        Lines want;  // empty: given up
        int noPlaceLine = 0;
    } cases[] = {
        {"m1.lpr", "program m1;\n{$mode objfpc}{$H+}\n\nprocedure P;\nbegin\nend;\nbegin\n  P;\nend.\n",
         {"program m1;", "{$mode objfpc}{$H+}", uses, "", "procedure P;", "begin", Entry(2), Exit(2), "end;",
          "begin", "  P;", "end."}},
        {"m2.lpr", "program m2;\n{$CodePage UTF8}\n// notes\n{$mode delphi}\n{$modeswitch exceptions}\n"
                   "procedure P;\nbegin\nend;\nbegin\nend.\n",
         {"program m2;", "{$CodePage UTF8}", "// notes", "{$mode delphi}", "{$modeswitch exceptions}", uses,
          "procedure P;", "begin", Entry(3), Exit(3), "end;", "begin", "end."}},
        {"m3.lpr", "program m3;\n{$IFDEF FPC}\n{$mode objfpc}\n{$ENDIF}\nprocedure P;\nbegin\nend;\nbegin\nend.\n",
         {}, 3},
        {"m4.lpr", "program m4;\nconst C = 1; {$mode objfpc}\nprocedure P;\nbegin\nend;\nbegin\nend.\n", {}, 2},
        // A comment opened on the header line, then switches: the uses line follows them all;
        // a comment that ends where code stands leaves no place.
        {"m5.lpr", "program m5; (* uses\n  none *) {$H+}\n{$mode objfpc} { on\n}\nprocedure P;\nbegin\nend;\n"
                   "begin\nend.\n",
         {"program m5; (* uses", "  none *) {$H+}", "{$mode objfpc} { on", "}", uses, "procedure P;", "begin",
          Entry(4), Exit(4), "end;", "begin", "end."}},
        {"m6.lpr", "program m6; { a\n} procedure P;\nbegin\nend;\nbegin\nend.\n", {}, 2},
    };
    for (const Case& c : cases) {
        Put(c.name, c.text);
        Sink.Lines.clear();
        if (c.want.empty()) {
            EXPECT_EQ(Instrument(c.name), 1005) << c.name;
            EXPECT_EQ(Read(c.name), c.text) << c.name;
            EXPECT_TRUE(LogHas("*** " + std::string(c.name) + " line " + std::to_string(c.noPlaceLine) +
                               ": no place for the uses line"))
                << c.name;
            continue;
        }
        ASSERT_EQ(Instrument(c.name), 0) << c.name;
        auto got = FileLines(c.name);
        // A mode without exceptions gets the switch after it: not looked at here.
        got.erase(std::remove_if(got.begin(), got.end(),
                                 [&](const std::string& l) { return l.find("modeswitch exceptions}{$ENDIF") != std::string::npos; }),
                  got.end());
        ASSERT_GE(got.size(), 3u) << c.name;
        EXPECT_EQ(Lines(got.begin() + 3, got.end()), c.want) << c.name;
        ASSERT_EQ(Clean(c.name), 0) << c.name;
        EXPECT_EQ(Read(c.name), c.text) << c.name;
    }
}

// A type chosen by {$if}..{$ifend} inside {$ifdef}..{$endif} on one line: each closing
// directive closes its own level, so the routines after it are measured.
TEST_F(UnitDriver, IfendAndEndifOnOneLineLeaveTheRestOfTheUnitMeasured) {
    const std::string text =
        "unit q;\ninterface\ntype\n  TQ = {$ifdef FPC}QWord{$else}{$if defined(X)}UInt64{$ifend}{$endif};\n"
        "function Twice(Q: TQ): TQ;\nimplementation\nfunction Twice(Q: TQ): TQ;\nbegin\n  Result := Q * 2;\nend;\nend.\n";
    e.DefinitionsSetting = "FPC";
    Put("q.pas", text);
    ASSERT_EQ(Instrument("q.pas"), 0);
    EXPECT_EQ(List(), (Lines{"2,q-Twice;q.pas;11"}));
    EXPECT_FALSE(LogHas("***"));
    ASSERT_EQ(Clean("q.pas"), 0);
    EXPECT_EQ(Read("q.pas"), text);
}

// Where the engine stops seeing the text as the compiler does, the file is put back with a
// "*** " line that says so: never kept with its routines silently unmeasured.
TEST_F(UnitDriver, FileTheEngineCannotFollowIsGivenUpWithALogLine) {
    struct Case {
        const char* name;
        std::string text;
        std::string log;
    } cases[] = {
        {"c1.pas", "unit c1;\ninterface\n{$IFDEF FPC}\nimplementation\nprocedure P;\nbegin\nend;\nend.\n",
         "*** c1.pas: 1 {$IF...} not closed at the end of the file: routines not followed, file left unchanged"},
        {"c2.pas", "unit c2;\ninterface\nimplementation\n{$ENDIF}\nprocedure P;\nbegin\nend;\nend.\n",
         "*** c2.pas: {$ENDIF} without its {$IF...} (c2.pas line 4): routines not followed, file left unchanged"},
        // The IMPLEMENTATION word stands where the definitions of the settings leave it out.
        {"c3.pas", "unit c3;\ninterface\nuses SysUtils;\n{$IFDEF LIB}\nimplementation\nprocedure P;\nbegin\nend;\n"
                   "{$ENDIF}\nend.\n",
         "*** c3.pas: IMPLEMENTATION not found, though the file has routine bodies: routines not followed, file left "
         "unchanged"},
        // A body that never ends (a truncated file), declarations that never reach a body.
        {"c4.pas", "unit c4;\ninterface\nimplementation\nprocedure P;\nbegin\n  if True then\n  begin\nend;\n",
         "*** c4.pas: the end of P was not found: routines not followed, file left unchanged"},
        {"c5.lpr", "program c5;\nuses SysUtils;\nprocedure TA.Q;\nvar\n  I: Integer;\n",
         "*** c5.lpr: the end of TA.Q was not found: routines not followed, file left unchanged"},
    };
    for (const Case& c : cases) {
        Put(c.name, c.text);
        Sink.Lines.clear();
        EXPECT_EQ(Instrument(c.name), 1005) << c.name;
        EXPECT_EQ(Read(c.name), c.text) << c.name;
        EXPECT_TRUE(LogHas(c.log)) << c.name << "\n" << (Sink.Lines.empty() ? "" : Sink.Lines.back());
    }
    EXPECT_TRUE(List().empty());
}

// What the compiler never reads, or the user keeps out of measurement, is no lost routine.
TEST_F(UnitDriver, UnclosedRoutinesTheCompilerNeverReadsKeepTheFile) {
    struct Case {
        const char* name;
        std::string text;
        Lines list;
    } cases[] = {
        {"k1.lpr", "program k1;\nuses SysUtils;\nbegin\nend.\nprocedure Never;\n", {}},
        {"k2.pas", "unit k2;\ninterface\nimplementation\nprocedure P;\nbegin\nend;\nprocedure Q;\n//PROFILE-NO\n"
                   "begin\nend;\nend.\n",
         {"2,k2-P;k2.pas;8"}},
    };
    for (const Case& c : cases) {
        Put(c.name, c.text);
        Sink.Lines.clear();
        e.ProcListStream = std::make_unique<TUTF8Stream>(Dir + "ticroster.asc", kUtf8Write);
        EXPECT_EQ(Instrument(c.name), 0) << c.name;
        EXPECT_FALSE(LogHas("***")) << c.name;
        EXPECT_EQ(List(), c.list) << c.name;
        ASSERT_EQ(Clean(c.name), 0) << c.name;
        EXPECT_EQ(Read(c.name), c.text) << c.name;
    }
}

// Operators of advanced records and plain operators are measured like routines, listed under
// the name a user reads in the source, without Self.
TEST_F(UnitDriver, OperatorsAreMeasuredUnderTheirOwnNames) {
    const std::string text =
        "unit v;\n{$modeswitch advancedrecords}\ninterface\ntype\n  TVec = record\n    X: Integer;\n"
        "    class operator +(const A, B: TVec): TVec;\n    class operator Implicit(N: Integer): TVec;\n"
        "    class operator Implicit(const A: TVec): Integer;\n  end;\noperator = (const A, B: TVec) R: Boolean;\n"
        "implementation\nclass operator TVec.+(const A, B: TVec): TVec;\nbegin\n  Result.X := A.X + B.X;\nend;\n"
        "class operator TVec.Implicit(N: Integer): TVec;\nbegin\n  Result.X := N;\nend;\n"
        "class operator TVec.Implicit(const A: TVec): Integer;\nbegin\n  Result := A.X;\nend;\n"
        "operator = (const A, B: TVec) R: Boolean;\nbegin\n  R := A.X = B.X;\nend;\nend.\n";
    Put("v.pas", text);
    ASSERT_EQ(Instrument("v.pas"), 0);
    EXPECT_EQ(List(), (Lines{"2,v-TVec.+;v.pas;17", "3,v-TVec.Implicit;v.pas;23", "4,v-TVec.Implicit#2;v.pas;29",
                             "5,v-=;v.pas;35"}));
    const auto body = Body("v.pas");
    for (int n = 2; n <= 5; ++n)
        EXPECT_NE(std::find(body.begin(), body.end(), Entry(n)), body.end()) << n;
    ExpectStableAndCleanedBack("v.pas", text);
}

TEST_F(UnitDriver, OnlyTheFirstUsesClauseIsPatched) {
    Put("two.pas", "unit Two;\ninterface\nuses\n  Classes,\n  SysUtils;\nimplementation\nuses Math;\n"
                   "procedure P;\nbegin\nend;\nend.\n");
    ASSERT_EQ(Instrument("two.pas"), 0);
    EXPECT_EQ(Body("two.pas"),
              (Lines{"unit Two;", "interface", "uses", "  Classes,", std::string("  SysUtils") + kPatch,
                     "implementation", "uses Math;", "procedure P;", "begin", Entry(2), Exit(2), "end;",
                     "end."}));
}

TEST_F(UnitDriver, InterfaceRoutinesAreNotMeasured) {
    Put("decl.pas", "unit Decl;\ninterface\nuses SysUtils;\nprocedure P;\ntype TP = procedure of object;\n"
                    "implementation\nprocedure P;\nbegin\nend;\nend.\n");
    ASSERT_EQ(Instrument("decl.pas"), 0);
    EXPECT_EQ(List(), (Lines{"2,Decl-P;decl.pas;10"}));
}

TEST_F(UnitDriver, UnitLineWithoutSemicolonTakesTheFileName) {
    Put("named.pas", "unit\n  Other;\ninterface\nuses SysUtils;\nimplementation\nprocedure P;\nbegin\nend;\nend.\n");
    ASSERT_EQ(Instrument("named.pas"), 0);
    // The header spans two lines: the exceptions switch of a mode-less file goes before it.
    EXPECT_EQ(List(), (Lines{"2,named-P;named.pas;10"}));
    EXPECT_EQ(FileLines("named.pas")[3], ExceptionsSwitchLine());
}

TEST_F(UnitDriver, FileWithoutUnitHeaderIsPutBack) {
    const std::string text = "procedure P;\nbegin\nend;\n";
    Put("frag.inc", text);
    EXPECT_EQ(Instrument("frag.inc"), 1005);
    EXPECT_EQ(Read("frag.inc"), text);
    EXPECT_TRUE(List().empty());
    // A program kept in a .pas file: neither it nor the file it includes is touched.
    const std::string prog = "program tool;\nbegin\n  {$I steps.inc}\nend.\n";
    const std::string steps = "Step1;\nStep2;\n";
    Put("tool.pas", prog);
    Put("steps.inc", steps);
    EXPECT_EQ(Instrument("tool.pas"), 1005);
    EXPECT_EQ(Read("tool.pas"), prog);
    EXPECT_EQ(Read("steps.inc"), steps);
}

TEST_F(UnitDriver, UnitKeptWholeInAnIncludeFileIsInstrumented) {
    Put("whole.pas", "{$I whole.inc}\n");
    Put("whole.inc", "unit Whole;\ninterface\nuses SysUtils;\nimplementation\nprocedure P;\nbegin\nend;\nend.\n");
    ASSERT_EQ(Instrument("whole.pas"), 0);
    EXPECT_EQ(List(), (Lines{"2,Whole-P;whole.inc;8"}));
    EXPECT_EQ(Body("whole.inc")[6], Entry(2));
}

TEST_F(UnitDriver, ProgramHeaderWithBeginIsKeptWhole) {
    Put("demo.lpr", "program demo;\nuses SysUtils;\n  procedure Foo; begin\n    x := 1;\n  end;\n"
                    "begin\n  Foo;\nend.\n");
    ASSERT_EQ(Instrument("demo.lpr"), 0);
    EXPECT_EQ(Body("demo.lpr"),
              (Lines{"program demo;", std::string("uses SysUtils") + kPatch,
                     "{$IFDEF PROFILE} { Do NOT Delete Ticlink !!! } {$ENDIF}", "  procedure Foo; begin",
                     Entry(2), "    x := 1;", Exit(2), "  end;", "begin", "  Foo;", "end."}));
    EXPECT_EQ(List(), (Lines{"2,demo-Foo;demo.lpr;7"}));
}

TEST_F(UnitDriver, MainBlockIsWrappedWhenOnline) {
    e.OptOnline = true;
    Put("demo.lpr", "program demo;\nuses Forms;\nbegin\n  Application.Run;\nend.\n");
    ASSERT_EQ(Instrument("demo.lpr"), 0);
    EXPECT_EQ(Body("demo.lpr"),
              (Lines{"program demo;", std::string("uses Forms") + kPatch,
                     "{$IFDEF PROFILE} { Do NOT Delete Ticlink !!! } {$ENDIF}", "begin",
                     "{$IFDEF PROFILE} BEGIN Ticlive.TicLiveOperation; {$ENDIF}", "  Application.Run;",
                     "{$IFDEF PROFILE} Ticlive.TicCloseLiveOperation; END; {$ENDIF}", "end."}));
}

TEST_F(UnitDriver, MainBlockRunCallBeforeEndIsWrappedSoThatItCompiles) {
    e.OptOnline = true;
    const Lines head = {"program demo;", std::string("uses Forms") + kPatch,
                        "{$IFDEF PROFILE} { Do NOT Delete Ticlink !!! } {$ENDIF}", "begin"};
    const std::string wrap1 = "{$IFDEF PROFILE} BEGIN Ticlive.TicLiveOperation; {$ENDIF}";
    const struct {
        std::string main;
        Lines written;
    } cases[] = {
        // The last statement without ";": the wrap ends the call itself.
        {"  Application.Run // go\nend.\n",
         {wrap1, "  Application.Run // go",
          "{$IFDEF PROFILE} ; Ticlive.TicCloseLiveOperation; END {$ENDIF}", "end."}},
        // The END of the main block on the run call's line goes on a line of its own.
        {"  Application.Run; end.\n",
         {wrap1, "  Application.Run; ", Join(19), "{$IFDEF PROFILE} Ticlive.TicCloseLiveOperation; END; {$ENDIF}",
          "                   end."}},
    };
    for (const auto& c : cases) {
        Put("demo.lpr", "program demo;\nuses Forms;\nbegin\n" + c.main);
        ASSERT_EQ(Instrument("demo.lpr"), 0) << c.main;
        Lines want = head;
        want.insert(want.end(), c.written.begin(), c.written.end());
        EXPECT_EQ(Body("demo.lpr"), want) << c.main;
        EXPECT_EQ(e.ErrorCount, 0);
    }
}

TEST_F(UnitDriver, MainBlockRunCallTheWrapCannotEncloseGivesTheFileUp) {
    e.OptOnline = true;
    const std::string text = "program demo;\nuses Forms;\nbegin Application.Run; end.\n";
    Put("demo.lpr", text);
    EXPECT_EQ(Instrument("demo.lpr"), 1005);
    EXPECT_EQ(Read("demo.lpr"), text);
    EXPECT_TRUE(LogHas("*** Online operation: cannot enclose the run call \"begin Application.Run; end.\""));
    EXPECT_EQ(e.ErrorCount, 1);
}

TEST_F(UnitDriver, OnlyTheRunCallItselfIsWrapped) {
    e.OptOnline = true;
    Put("app.pas", "unit App;\ninterface\nuses SysUtils;\nimplementation\n"
                   "procedure TCustomApplication.Run;\nbegin\n  Forms.Application.Run;\n"
                   "  if MyApplication.Running then Application.RunMode := 1;\nend;\nend.\n");
    ASSERT_EQ(Instrument("app.pas"), 0);
    EXPECT_EQ(Body("app.pas"),
              (Lines{"unit App;", "interface", std::string("uses SysUtils") + kPatch, "implementation",
                     "procedure TCustomApplication.Run;", "begin", Entry(2, true),
                     "{$IFDEF PROFILE} BEGIN Ticlive.TicLiveOperation; {$ENDIF}", "  Forms.Application.Run;",
                     "{$IFDEF PROFILE} Ticlive.TicCloseLiveOperation; END; {$ENDIF}",
                     "  if MyApplication.Running then Application.RunMode := 1;", Exit(2), "end;", "end."}));
}

TEST_F(UnitDriver, OtherProgramIsPutBackLibraryIsPatched) {
    const std::string tool = "program tool;\nuses SysUtils;\nprocedure P;\nbegin\nend;\nbegin\nend.\n";
    Put("tool.lpr", tool);
    EXPECT_EQ(Instrument("tool.lpr", false), 1005);
    EXPECT_EQ(Read("tool.lpr"), tool);
    Put("plug.lpr", "library plug;\nuses SysUtils;\nprocedure P;\nbegin\nend;\nbegin\nend.\n");
    ASSERT_EQ(Instrument("plug.lpr", false), 0);
    EXPECT_EQ(Body("plug.lpr"), (Lines{"library plug;", std::string("uses SysUtils") + kPatch,
                                       "procedure P;", "begin", Entry(2), Exit(2), "end;", "begin", "end."}));
}

TEST_F(UnitDriver, PackageGetsTheRequiresLineOnly) {
    e.MainExt = ".dpr";
    e.PackageExt = ".dpk";
    Put("pk.dpk", "package pk;\nrequires\n  rtl;\ncontains\n  A in 'a.pas';\nend.\n");
    ASSERT_EQ(Instrument("pk.dpk"), 0);
    EXPECT_EQ(FileLines("pk.dpk"), (Lines{"package pk;", "requires", "{$IFDEF PROFILE} Ticbundl, {$ENDIF}",
                                      "  rtl;", "contains", "  A in 'a.pas';", "end."}));
    Put("pk2.dpk", "package pk2;\ncontains\n  A in 'a.pas';\nend.\n");
    ASSERT_EQ(Instrument("pk2.dpk"), 0);
    EXPECT_EQ(FileLines("pk2.dpk"), (Lines{"package pk2;", "{$IFDEF PROFILE}requires Ticbundl; {$ENDIF}",
                                       "contains", "  A in 'a.pas';", "end."}));
}

// A requires clause closed on the line of its word: the package goes before the ";" (after it,
// it would stand outside the clause), and cleaning takes it out again.
TEST_F(UnitDriver, OneLineRequiresClauseTakesThePackageInside) {
    e.MainExt = ".dpr";
    e.PackageExt = ".dpk";
    const std::string patch = "{$IFNDEF PROFILE};{$ELSE}{},Ticbundl;{$ENDIF}";
    struct Case {
        const char* text;
        Lines want;
    } cases[] = {
        {"package pk;\nrequires rtl, vcl;\ncontains\n  A in 'a.pas';\nend.\n",
         {"package pk;", "requires rtl, vcl" + patch, "contains", "  A in 'a.pas';", "end."}},
        {"package pk; requires rtl; contains A in 'a.pas';\nend.\n",
         {"package pk; requires rtl" + patch + " contains A in 'a.pas';", "end."}},
        {"package pk;\nrequires rtl,\n  vcl;\ncontains A;\nend.\n",
         {"package pk;", "requires rtl,", "{$IFDEF PROFILE} Ticbundl, {$ENDIF}", "  vcl;", "contains A;", "end."}},
    };
    for (const Case& c : cases) {
        Put("pk.dpk", c.text);
        ASSERT_EQ(Instrument("pk.dpk"), 0) << c.text;
        EXPECT_EQ(FileLines("pk.dpk"), c.want) << c.text;
        ASSERT_EQ(Clean("pk.dpk"), 0) << c.text;
        EXPECT_EQ(Read("pk.dpk"), c.text);
    }
}

TEST_F(UnitDriver, XmlPackageDescriptionIsLeftAlone) {
    const std::string xml = "<?xml version=\"1.0\"?>\n<CONFIG>\n  <Package>\n"
                            "    <Description Value=\"Contains the parts; requires nothing\"/>\n"
                            "  </Package>\n</CONFIG>\n";
    Put("pk.lpk", xml);
    EXPECT_EQ(Instrument("pk.lpk"), 1005);
    EXPECT_EQ(Read("pk.lpk"), xml);
}

TEST_F(UnitDriver, InstrumentTwiceIsInstrumentOnceAndCleanGivesTheTextBack) {
    const std::string src =
        "unit Round;\n{$mode objfpc}\ninterface\nuses Classes;\ntype\n  TA = class\n    procedure M;\n"
        "  end;\nimplementation\nprocedure TA.M;\n  function Local: Integer;\n  begin\n    Result := 1;\n"
        "  end;\nbegin\n  if Local = 1 then\n  begin\n    Application.HandleMessage;\n  end;\nend;\n"
        "initialization\n  TA.ClassName;\nfinalization\n  TA.ClassName;\nend.\n";
    Put("round.pas", src);
    ASSERT_EQ(Instrument("round.pas"), 0);
    const std::string once = Read("round.pas");
    const auto list = List();
    e.NextProcNumber = 2;
    e.ProcListStream = std::make_unique<TUTF8Stream>(Dir + "ticroster.asc", kUtf8Write);
    ASSERT_EQ(Instrument("round.pas"), 0);
    EXPECT_EQ(Read("round.pas"), once);
    EXPECT_EQ(List(), list);
    ASSERT_EQ(Clean("round.pas"), 0);
    EXPECT_EQ(Read("round.pas"), src);
}

// Split lines and inserted lines are counted, so every list line names the line of the written
// file that holds its header (and a second run finds the same numbers).
TEST_F(UnitDriver, ListLineNumbersPointAtTheWrittenHeaders) {
    e.OptOnline = true;
    Put("lines.lpr", "program lines;\nuses Forms;\nprocedure A; begin\n  x := 1; end;\nprocedure B;\n"
                     "  procedure C; begin\n  end;\nbegin x := 2;\n  Application.Run;\n  C; end;\n"
                     "procedure D;\nbegin\nend;\nbegin\n  Application.Run;\nend.\n"
                     "procedure Never;\n");
    ASSERT_EQ(Instrument("lines.lpr"), 0);
    const auto file = FileLines("lines.lpr");
    const auto list = List();
    ASSERT_EQ(list.size(), 4u);
    for (const auto& l : list) {
        const std::size_t dash = l.find('-'), semi = l.find(';');
        std::string name = l.substr(dash + 1, semi - dash - 1);
        if (name.find('(') != std::string::npos)
            name = name.substr(name.find('(') + 1, name.size() - name.find('(') - 2);
        const int n = std::stoi(l.substr(l.rfind(';') + 1));
        ASSERT_GE(n, 1);
        ASSERT_LE(static_cast<std::size_t>(n), file.size());
        EXPECT_NE(file[static_cast<std::size_t>(n) - 1].find("procedure " + name), std::string::npos)
            << l << " -> " << file[static_cast<std::size_t>(n) - 1];
    }
    const auto firstList = list;
    e.NextProcNumber = 2;
    e.ProcListStream = std::make_unique<TUTF8Stream>(Dir + "ticroster.asc", kUtf8Write);
    ASSERT_EQ(Instrument("lines.lpr"), 0);
    EXPECT_EQ(List(), firstList);
}

TEST_F(UnitDriver, RoutinesOfAnIncludeFileAreListedUnderItsName) {
    Put("inc.pas", "unit Inc;\ninterface\nuses SysUtils;\nimplementation\n{$I part.inc}\n"
                   "procedure After;\nbegin\nend;\nend.\n");
    Put("part.inc", "{ part }\nfunction Helper: Integer;\nbegin\n  Result := 1;\nend;\n");
    ASSERT_EQ(Instrument("inc.pas"), 0);
    EXPECT_EQ(List(), (Lines{"2,part.inc-Helper;part.inc;5", "3,Inc-After;inc.pas;9"}));
    EXPECT_EQ(Body("part.inc"), (Lines{"{ part }", "function Helper: Integer;", "begin", Entry(2),
                                       "  Result := 1;", Exit(2), "end;"}));
}

// A unit without uses clause is read twice (the first pass looks for a clause): the run log
// still lists each include once per directive, as Clean does.
TEST_F(UnitDriver, IncludesOfAFileReadTwiceAreListedOncePerVisit) {
    Put("twice.pas", "unit Twice;\ninterface\nimplementation\n{$I a.inc}\n{$I b.inc}\n{$I a.inc}\nend.\n");
    Put("a.inc", "{ a }\n");
    Put("b.inc", "procedure B;\nbegin\nend;\n");
    auto listed = [&](const std::string& name) {
        return std::count_if(Sink.Lines.begin(), Sink.Lines.end(), [&](const std::string& l) {
            return l.rfind("   --- --- ", 0) == 0 && l.size() >= name.size() + 1 &&
                   l.compare(l.size() - name.size() - 1, std::string::npos, "/" + name) == 0;
        });
    };
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "Instrument" : "Clean");
        Sink.Lines.clear();
        ASSERT_EQ(run == 0 ? Instrument("twice.pas") : Clean("twice.pas"), 0);
        EXPECT_EQ(listed("a.inc"), 2);
        EXPECT_EQ(listed("b.inc"), 1);
    }
}

TEST_F(UnitDriver, ProgramFileIsCleanedThroughTheDriver) {
    const std::string src = "program demo;\nuses SysUtils;\nprocedure P;\nbegin\n  Application.ProcessMessages;\n"
                            "end;\nbegin\n  P;\nend.\n";
    Put("demo.lpr", src);
    ASSERT_EQ(Instrument("demo.lpr"), 0);
    ASSERT_EQ(Clean("demo.lpr"), 0);
    EXPECT_EQ(Read("demo.lpr"), src);
}

}  // namespace
}  // namespace kes::test
