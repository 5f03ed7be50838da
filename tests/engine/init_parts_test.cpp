// Initialization and finalization parts measured like routines: where the entry and exit
// lines go for each kind of first statement, and the setting that turns it off.
#include <gtest/gtest.h>

#include "instrument_fixture.h"
#include "instrumenter/engine/structure/init_parts.h"

namespace kes::test {
namespace {

using Lines = std::vector<std::string>;

// A unit whose implementation part holds the given lines; they start at input line 5,
// written line 8.
std::string PartsUnit(const std::string& impl) {
    return "unit Main;\ninterface\nuses SysUtils;\nimplementation\n" + impl;
}
Lines PartsLines(const Lines& impl) {
    Lines l = {"unit Main;", "interface", std::string("uses SysUtils") + kPatch, "implementation"};
    l.insert(l.end(), impl.begin(), impl.end());
    return l;
}

class InitParts : public InstrumentRun {
protected:
    void Check(const std::string& impl, const Lines& expected, const Lines& list) {
        Put("main.pas", PartsUnit(impl));
        ASSERT_EQ(Instrument("main.pas"), 0);
        EXPECT_EQ(Body("main.pas"), PartsLines(expected));
        EXPECT_EQ(List(), list);
    }
};

TEST_F(InitParts, PlainFirstStatementMeasuresThePartToItsEnd) {
    Check("initialization\n  InitLog;\n  More;\nend.\n",
          {"initialization", Entry(2), "  InitLog;", "  More;", Exit(2), "end."},
          {"2,Main-INITIALIZATION;main.pas;8"});
    EXPECT_EQ(e.NextProcNumber, 3);
}

TEST_F(InitParts, InitializationThenFinalization) {
    Check("initialization\n  InitLog;\nfinalization\n  Done;\nend.\n",
          {"initialization", Entry(2), "  InitLog;", Exit(2), "finalization", Entry(3), "  Done;", Exit(3),
           "end."},
          {"2,Main-INITIALIZATION;main.pas;8", "3,Main-FINALIZATION;main.pas;12"});
}

TEST_F(InitParts, EmptyInitializationDirectlyFollowedByFinalization) {
    Check("initialization\nfinalization\n  List.Free;\nend.\n",
          {"initialization", "finalization", Entry(2), "  List.Free;", Exit(2), "end."},
          {"2,Main-FINALIZATION;main.pas;9"});
}

TEST_F(InitParts, CompoundFirstStatementIsMeasuredAlone) {
    Check("initialization\n  begin\n    A;\n    B;\n  end;\n  C;\nend.\n",
          {"initialization", "  begin", Entry(2), "    A;", "    B;", Exit(2), "  end;", "  C;", "end."},
          {"2,Main-INITIALIZATION;main.pas;8"});
}

TEST_F(InitParts, DirectiveFirstLineIsAStatementLine) {
    Check("initialization\n  {$IFDEF DEBUG}\n  A;\n  {$ENDIF}\n  B;\nend.\n",
          {"initialization", Entry(2), "  {$IFDEF DEBUG}", "  A;", "  {$ENDIF}", "  B;", Exit(2), "end."},
          {"2,Main-INITIALIZATION;main.pas;8"});
}

TEST_F(InitParts, TryFirstLineMeasuresToTheEndOfThePart) {
    Check("initialization\n  try\n    A;\n  finally\n    B;\n  end;\n  C;\nend.\n",
          {"initialization", Entry(2), "  try", "    A;", "  finally", "    B;", "  end;", "  C;", Exit(2),
           "end."},
          {"2,Main-INITIALIZATION;main.pas;8"});
}

// The part is measured as a whole, as after an initialization part: a //PROFILE-BEGIN block
// in it is copied, takes no number and borrows no routine's name.
TEST_F(InitParts, BlockInAFinalizationWithoutInitializationIsCopied) {
    Check("procedure Last;\nbegin\nend;\nfinalization\n  Done;\n  //PROFILE-BEGIN:Free\n  Free;\n"
          "  //PROFILE-END\nend.\n",
          {"procedure Last;", "begin", Entry(2), Exit(2), "end;", "finalization", Entry(3), "  Done;",
           "  //PROFILE-BEGIN:Free", "  Free;", "  //PROFILE-END", Exit(3), "end."},
          {"2,Main-Last;main.pas;8", "3,Main-FINALIZATION;main.pas;13"});
    EXPECT_EQ(e.NextProcNumber, 4);
    EXPECT_EQ(e.MeasuredCount, 2);
}

// Code after BEGIN and before END: the lines are split for the entry and exit lines, each
// part after a join line, and Clean joins them again byte for byte.
TEST_F(InitParts, FinalizationBeginWithCodeAfterIt) {
    const std::string impl = "finalization\n  begin A;\n    B; end;\nend.\n";
    Check(impl, {"finalization", "  begin", Join(7), Entry(2), "        A;", "    B; ", Join(7), Exit(2), "       end;", "end."},
          {"2,Main-FINALIZATION;main.pas;8"});
    ExpectStableAndCleanedBack("main.pas", PartsUnit(impl));
}

TEST_F(InitParts, FinalizationBeginWithCodeRightAtItIsSplitToo) {
    const std::string impl = "finalization\n  begin;A;\n    B;end;\nend.\n";
    Check(impl, {"finalization", "  begin", Join(7), Entry(2), "       ;A;", "    B;", Join(6), Exit(2), "      end;", "end."},
          {"2,Main-FINALIZATION;main.pas;8"});
    ASSERT_EQ(Clean("main.pas"), 0);
    EXPECT_EQ(Read("main.pas"), PartsUnit(impl));
}

TEST_F(InitParts, SplitLinesAreCountedForTheFinalizationLine) {
    // A redirected call right after BEGIN needs lines of its own: the line is split.
    Check("initialization\n  begin MessageDlg('x', mtInformation, [mbOK], 0);\n    B; end;\nfinalization\n  C;\nend.\n",
          {"initialization", "  begin", Join(7), Entry(2), "        MessageDlg('x', mtInformation, [mbOK], 0);", "    B; ",
           Join(7), Exit(2), "       end;", "finalization", Entry(3), "  C;", Exit(3), "end."},
          {"2,Main-INITIALIZATION;main.pas;8", "3,Main-FINALIZATION;main.pas;17"});
    EXPECT_EQ(FileLines("main.pas")[16], "finalization");
}

TEST_F(InitParts, AsmInAPartDoesNotEndIt) {
    Check("initialization\n  A;\n  asm\n    nop\n  end;\n  B;\nend.\n",
          {"initialization", Entry(2), "  A;", "  asm", "    nop", "  end;", "  B;", Exit(2), "end."},
          {"2,Main-INITIALIZATION;main.pas;8"});
}

// The asm statement opened on a part's first line is closed by its own END: the exit line
// goes before the part's END, never into the asm block.
TEST_F(InitParts, AsmOnThePartsFirstLine) {
    struct Case {
        const char* what;
        std::string impl;
        Lines written;
        Lines list;
    };
    const Case cases[] = {
        {"initialization",
         "initialization\n  asm\n    nop\n  end;\n  B;\nend.\n",
         {"initialization", Entry(2), "  asm", "    nop", "  end;", "  B;", Exit(2), "end."},
         {"2,Main-INITIALIZATION;main.pas;8"}},
        {"initialization with asm alone",
         "initialization\n  asm\n    nop\n  end;\nend.\n",
         {"initialization", Entry(2), "  asm", "    nop", "  end;", Exit(2), "end."},
         {"2,Main-INITIALIZATION;main.pas;8"}},
        {"begin asm in the initialization",
         "initialization\n  begin asm\n    nop\n  end;\n  end;\nend.\n",
         {"initialization", "  begin", Join(7), Entry(2), "        asm", "    nop", "  end;", Exit(2), "  end;", "end."},
         {"2,Main-INITIALIZATION;main.pas;8"}},
        {"finalization",
         "finalization\n  asm\n    nop\n  end;\n  B;\nend.\n",
         {"finalization", Entry(2), "  asm", "    nop", "  end;", "  B;", Exit(2), "end."},
         {"2,Main-FINALIZATION;main.pas;8"}},
        {"both parts",
         "initialization\n  asm nop\n  end;\nfinalization\n  asm\n  nop end;\nend.\n",
         {"initialization", Entry(2), "  asm nop", "  end;", Exit(2), "finalization", Entry(3), "  asm",
          "  nop end;", Exit(3), "end."},
         {"2,Main-INITIALIZATION;main.pas;8", "3,Main-FINALIZATION;main.pas;13"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e.NextProcNumber = 2;
        e.ProcListStream = std::make_unique<TUTF8Stream>(Dir + "ticroster.asc", kUtf8Write);
        Check(c.impl, c.written, c.list);
    }
}

TEST_F(InitParts, SettingOffCopiesThePartsAndTakesNoNumber) {
    e.OptInitParts = false;
    Check("initialization\n  InitLog;\nfinalization\n  Done;\nend.\n",
          {"initialization", "  InitLog;", "finalization", "  Done;", "end."}, {});
    EXPECT_EQ(e.NextProcNumber, 2);
}

TEST_F(InitParts, PartRunningToTheEndOfTheSourceWritesNoLineTwice) {
    // The part's body never ends: the routine before it must keep its closing line once.
    Check("procedure P;\nbegin\n  x := 1;\nend;\ninitialization\n  begin\n    A;\n",
          {"procedure P;", "begin", Entry(2), "  x := 1;", Exit(2), "end;", "initialization", "  begin",
           Entry(3), "    A;"},
          {"2,Main-P;main.pas;8", "3,Main-INITIALIZATION;main.pas;14"});
    EXPECT_EQ(e.NextProcNumber, 4);
}

TEST_F(InitParts, FinalizationRunningToTheEndOfTheSourceWritesNoLineTwice) {
    Check("procedure P;\nbegin\nend;\nfinalization\n  Done;\n",
          {"procedure P;", "begin", Entry(2), Exit(2), "end;", "finalization", Entry(3), "  Done;"},
          {"2,Main-P;main.pas;8", "3,Main-FINALIZATION;main.pas;13"});
}

}  // namespace
}  // namespace kes::test
