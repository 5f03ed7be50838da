/*
 * Tests the routine-header handling of the instrumenter at four depths: the text parser
 * ParseHeaderText and its helpers on single lines, ParseRoutineHeader against engine state,
 * ScanDeclarations walking the declarations that follow a header, and whole units run through
 * InstrumentRun. HeaderRun and DeclRun put a PascalFixture into the state each layer expects
 * before the call under test. HeaderRun sets the implementation flag. DeclRun also opens a level-0
 * routine. The file-level tests check the nesting limit, the list of measured routines, and that a
 * cleaned or given-up file reads back unchanged.
 */
#include "instrumenter/engine/structure/routine_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/instrument_fixture.h"
#include "engine/pascal_fixture.h"
#include "instrumenter/engine/state/state.h"

namespace kes {
namespace {

using Lines = std::vector<std::string>;

// Each case gives one source line, whether it sits in the implementation section, and the expected
// result, 1-based keyword column, routine name and class-method flag.
TEST(RoutineHeaderText, HeaderForms) {
    struct Case {
        std::string text;
        bool inImplementation;
        int result;
        std::int32_t column;
        std::string name;
        bool classMethod;
    };
    // Column is the 1-based start of the header word, e.g. "class procedure TFoo.Bar;" has
    // "procedure" at index 6, so 7. A line that opens nothing may still report where the word
    // stood, as 11 for TProc. Bodyless results carry an empty name and no class flag, and outside
    // the implementation section an ordinary header is bodyless.
    const Case cases[] = {
        {"procedure TForm1.FormCreate(Sender: TObject);", true, kHeaderBody, 1, "TForm1.FormCreate", false},
        {"class procedure TFoo.Bar;", true, kHeaderBody, 7, "TFoo.Bar", true},
        {"class function TFoo.Make: TFoo;", true, kHeaderBody, 7, "TFoo.Make", true},
        {"  function Calc(a: Integer): Integer;", true, kHeaderBody, 3, "Calc", false},
        {"constructor TFoo.Create(AOwner: TComponent);", true, kHeaderBody, 1, "TFoo.Create", false},
        {"destructor TFoo.Destroy; override;", true, kHeaderBody, 1, "TFoo.Destroy", false},
        {";procedure Foo;", true, kHeaderBody, 2, "Foo", false},
        {"function F: Integer; overload;", true, kHeaderBody, 1, "F", false},
        // A keyword inside the name: the first word that is a keyword opens the header.
        {"procedure RegisterFunction (const Name: string);", true, kHeaderBody, 1, "RegisterFunction", false},
        {"  procedure InnerFunction (x: Integer);", true, kHeaderBody, 3, "InnerFunction", false},
        {"function My_procedure (x: Integer): Integer;", true, kHeaderBody, 1, "My_procedure", false},
        {"constructor TFoo.Create2procedure ;", true, kHeaderBody, 1, "TFoo.Create2procedure", false},
        // Procedural types and variables.
        {"TNotifyProc = procedure(Sender: TObject) of object;", true, kHeaderNone, 0, "", false},
        {"  TProc = procedure of object;", true, kHeaderNone, 11, "", false},
        {"  x: function: Integer;", true, kHeaderNone, 0, "", false},
        {"  p: procedure (a: Integer);", true, kHeaderNone, 6, "", false},
        // No body follows.
        {"procedure Foo; forward;", true, kHeaderBodyless, 1, "", false},
        {"procedure Bar; external 'libc';", true, kHeaderBodyless, 1, "", false},
        {"function F: Integer; overload;", false, kHeaderBodyless, 1, "", false},
        // Operators: named by their symbol or word as written, qualified like a method, and
        // without Self (so the name stays whole, like a class method's).
        {"class operator Add(a, b: TVec): TVec;", true, kHeaderBody, 7, "Add", true},
        {"class operator TVec.+(const a, b: TVec): TVec;", true, kHeaderBody, 7, "TVec.+", true},
        {"class operator TColorRec.:= (AColor : TColor): TColorRec;", true, kHeaderBody, 7, "TColorRec.:=", true},
        {"  class operator TNullable.Implicit(aValue: T): TMyType;", true, kHeaderBody, 9, "TNullable.Implicit", true},
        {"operator := (v: qword): u128; inline;", true, kHeaderBody, 1, ":=", true},
        {"operator = (a, b: u128): boolean;", true, kHeaderBody, 1, "=", true},
        {"operator xor (const a: u128; const b: byte): u128;", true, kHeaderBody, 1, "xor", true},
        {"operator * (const A: TVec; K: Integer) R: TVec;", true, kHeaderBody, 1, "*", true},
        {"operator + (a, b: TVec): TVec; forward;", true, kHeaderBodyless, 1, "", false},
        // The symbol may follow the word without a blank.
        {"operator+(const a, b: TBig): TBig;", true, kHeaderBody, 1, "+", true},
        {"operator-(const a: TBig): TBig; inline;", true, kHeaderBody, 1, "-", true},
        {"operator*(const a, b: TBig): TBig;", true, kHeaderBody, 1, "*", true},
        {"operator**(const a, b: TBig) r: TBig;", true, kHeaderBody, 1, "**", true},
        {"operator/(const a, b: TBig): TBig;", true, kHeaderBody, 1, "/", true},
        {"operator:=(const s: string): TBig;", true, kHeaderBody, 1, ":=", true},
        {"  operator=(const a, b: TBig): Boolean;", true, kHeaderBody, 3, "=", true},
        {"operator<(const a, b: TBig): Boolean;", true, kHeaderBody, 1, "<", true},
        {"operator<=(const a, b: TBig): Boolean;", true, kHeaderBody, 1, "<=", true},
        {"operator>(const a, b: TBig): Boolean;", true, kHeaderBody, 1, ">", true},
        {"operator>=(const a, b: TBig): Boolean;", true, kHeaderBody, 1, ">=", true},
        {"operator<>(const a, b: TBig): Boolean;", true, kHeaderBody, 1, "<>", true},
        {"operator in(const a: TBig; const s: TBigSet): Boolean;", true, kHeaderBody, 1, "in", true},
        {"class operator TBig.+(const a, b: TBig): TBig;", true, kHeaderBody, 7, "TBig.+", true},
        {"operator+(a, b: TBig): TBig; forward;", true, kHeaderBodyless, 1, "", false},
        // "operator" as an identifier (other modes): statements and declarations open nothing.
        {"  operator := 5;", true, kHeaderNone, 3, "", false},
        {"  operator : Integer;", true, kHeaderNone, 3, "", false},
        {"var operator : Integer;", true, kHeaderNone, 5, "", false},
        {"  operator (x);", true, kHeaderNone, 3, "", false},
        {"  operator.Run(x);", true, kHeaderNone, 0, "", false},
        {"  operator:=(x);", true, kHeaderNone, 3, "", false},
        {"  operator:=(a + b) * 2;", true, kHeaderNone, 3, "", false},
        // Properties and words inside identifiers open nothing.
        {"  property Count: Integer read FCount;", true, kHeaderNone, 0, "", false},
        {"  xprocedure Foo;", true, kHeaderNone, 0, "", false},
        {"procedure", true, kHeaderNone, 1, "", false},
        {"procedure ;", true, kHeaderNone, 1, "", false},
        {"  procedure of;", true, kHeaderNone, 3, "", false},
        {"short", true, kHeaderNone, 0, "", false},
    };
    // Each expectation streams the case text so a failure names the line that broke.
    for (const Case& c : cases) {
        const HeaderInfo h = ParseHeaderText(c.text, c.inImplementation);
        EXPECT_EQ(h.Result, c.result) << c.text;
        EXPECT_EQ(h.Column, c.column) << c.text;
        EXPECT_EQ(h.Name, c.name) << c.text;
        EXPECT_EQ(h.ClassMethod, c.classMethod) << c.text;
    }
    // FindHeaderKeyword takes upper-case text and returns a 1-based column or 0. In "XFUNCTION ;
    // FUNCTION F" the embedded word is skipped and the standalone one at index 12 gives 13. A word
    // followed by ":" gives 0.
    EXPECT_EQ(FindHeaderKeyword("FUNCTION", "X FUNCTION"), 3);
    EXPECT_EQ(FindHeaderKeyword("FUNCTION", "FUNCTION: X"), 0);
    EXPECT_EQ(FindHeaderKeyword("FUNCTION", "PROCEDURE REGISTERFUNCTION (A)"), 0);
    EXPECT_EQ(FindHeaderKeyword("FUNCTION", "XFUNCTION ; FUNCTION F"), 13);
    // A header left with an open parameter list asks for the next line to be joined; a complete
    // one does not.
    EXPECT_TRUE(HeaderNeedsJoin("procedure Foo("));
    EXPECT_FALSE(HeaderNeedsJoin("procedure Foo;"));
}

// A header parsed as the unit driver parses it: from the working copy of a file's line.
struct HeaderRun {
    // The implementation flag is set so that headers are read as routines with bodies.
    explicit HeaderRun(Lines lines) : f(std::move(lines)) { f.e.Structure.InImplementation = true; }
    // Parse reads one line, writes it through unchanged, rebuilds the working copy and hands it to
    // ParseRoutineHeader, which reports the keyword column through the reference.
    int Parse(std::int32_t& column) {
        std::string raw, up;
        EXPECT_TRUE(f.Next(raw, up));
        f.Write(raw);
        // The working copy: cleaned, in the letter case of the source.
        for (std::size_t i = 0; i < up.size(); ++i)
            if (up[i] != ' ') up[i] = raw[i];
        return ParseRoutineHeader(f.e, up, column);
    }
    PascalFixture f;
};

// Checks what a parsed header leaves in the per-level tables at the level it opens, and that
// NestLevel rises by one.
TEST(RoutineHeaderState, NamesClassPartsAndLines) {
    struct Case {
        std::string line;
        int level;
        std::string parentClass;
        std::string name, classPart;
    };
    // A qualified method splits into name and class part, a class method keeps its whole name with
    // no class part, "A.B.C" splits only at the first dot, and a nested routine inherits its
    // parent's class part.
    const Case cases[] = {
        {"procedure TForm1.FormCreate(Sender: TObject);", 0, "", "FormCreate", "TForm1."},
        {"class procedure TFoo.Bar;", 0, "", "TFoo.Bar", ""},
        {"procedure A.B.C;", 0, "", "B.C", "A."},
        {"  procedure Sub1;", 1, "TForm1.", "Sub1", "TForm1."},
        {"  procedure Sub1;", 1, "", "Sub1", ""},
        {"function Plain: Integer;", 0, "", "Plain", ""},
    };
    for (const Case& c : cases) {
        HeaderRun r({"// first", c.line});
        std::string raw, up;
        // The first line is consumed and written here, so r.Parse reads the header itself.
        ASSERT_TRUE(r.f.Next(raw, up));
        r.f.Write(raw);
        r.f.e.NestLevel = c.level;
        if (c.level > 0) r.f.e.ClassParts[c.level - 1] = c.parentClass;
        std::int32_t column = 0;
        EXPECT_EQ(r.Parse(column), kHeaderBody) << c.line;
        EXPECT_EQ(r.f.e.NestLevel, c.level + 1);
        EXPECT_EQ(r.f.e.RoutineNames[c.level], c.name) << c.line;
        EXPECT_EQ(r.f.e.ClassParts[c.level], c.classPart) << c.line;
        EXPECT_EQ(r.f.e.StartLines[c.level], 2) << c.line;
        EXPECT_EQ(r.f.e.ErrorCount, 0);
    }
}

// A header whose parameter list continues on the next line is still parsed as one, keeping column
// 1 and the name.
TEST(RoutineHeaderState, HeaderSplitOverTwoLinesIsJoined) {
    HeaderRun r({"procedure Foo(", "  a: Integer);", "begin"});
    std::int32_t column = 0;
    EXPECT_EQ(r.Parse(column), kHeaderBody);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(r.f.e.RoutineNames[0], "Foo");
    // The second line is still read and written as a line of its own.
    std::string raw, up;
    // Joining only looks ahead: the continuation line is still returned by Next and must be
    // written by the caller.
    ASSERT_TRUE(r.f.Next(raw, up));
    EXPECT_EQ(raw, "  a: Integer);");
    r.f.Write(raw);
    r.f.CopyRest();
    // Parsing a header inserts nothing, so the output equals the input.
    EXPECT_EQ(r.f.Finish(), r.f.input);
}

// The comment text must not be joined with the next line, or the header below would be swallowed.
TEST(RoutineHeaderState, LineWithoutKeywordDoesNotTakeInTheNextHeader) {
    // A comment line holds neither ";" nor ":" once cleaned; the header below is its own line.
    HeaderRun r({"  //PROFILE-ACTIVATE", "  procedure Sub1;"});
    std::int32_t column = 0;
    // Nothing opens, so NestLevel and the name table stay untouched.
    EXPECT_EQ(r.Parse(column), kHeaderNone);
    EXPECT_EQ(r.f.e.NestLevel, 0);
    EXPECT_TRUE(r.f.e.RoutineNames[0].empty());
}

// The routine name stands alone on the second line, so it cannot be recovered from the joined
// header.
TEST(RoutineHeaderState, NameLostToASplitIsReported) {
    HeaderRun r({"procedure TForm1.   ", "  Click;"});
    r.f.e.NextProcNumber = 12;
    std::int32_t column = 0;
    EXPECT_EQ(r.Parse(column), kHeaderBody);
    // The lost name is replaced by a placeholder built from NextProcNumber (12 here), while the
    // class part from the first line is kept and one error is counted.
    EXPECT_EQ(r.f.e.RoutineNames[0], "??? 12 ???");
    EXPECT_EQ(r.f.e.ClassParts[0], "TForm1.");
    EXPECT_EQ(r.f.e.ErrorCount, 1);
    EXPECT_EQ(r.f.logSink.Lines,
              (Lines{"***  Declarations split into 2 lines can not be evaluated !",
                     "- see file TICROSTER.ASC line: 12 -",
                     "- please write the declaration in one line -"}));
}

// A qualified WndProc or DefaultHandler header logs the five-line warning exactly once and counts
// one error.
TEST(RoutineHeaderState, MeasuredMessageHandlerIsWarnedOncePerHeader) {
    const Lines warning = {
        "Warning: .Wndproc or .DefaultHandler is measured ! This",
        "         causes counting CPU cycles even the application",
        "         is idle! It is better to exclude these methods",
        "         from measurement by //PROFILE-NO before and",
        "         //PROFILE-YES behind these methods.",
    };
    // The loop variable is a copy, which keeps each case independent of the initializer list.
    for (const std::string line : {"procedure TForm1.WndProc(var M: TMessage);",
                                   "procedure TForm1.DefaultHandler(var M); override;"}) {
        HeaderRun r({line});
        std::int32_t column = 0;
        EXPECT_EQ(r.Parse(column), kHeaderBody) << line;
        EXPECT_EQ(r.f.logSink.Lines, warning) << line;
        EXPECT_EQ(r.f.e.ErrorCount, 1);
    }
    // Only qualified names are methods of a window.
    HeaderRun plain({"procedure WndProc;"});
    std::int32_t column = 0;
    EXPECT_EQ(plain.Parse(column), kHeaderBody);
    EXPECT_TRUE(plain.f.logSink.Lines.empty());
}

// A header at level kMaxLevel + 1 is refused: it returns kHeaderNone, leaves NestLevel as it was,
// marks the file given up and logs a line beginning with "*** ".
TEST(RoutineHeaderState, NestingBeyondTheTablesGivesUpTheFile) {
    HeaderRun deep({"procedure Deep;"});
    deep.f.e.NestLevel = kMaxLevel + 1;
    std::int32_t column = 0;
    EXPECT_EQ(deep.Parse(column), kHeaderNone);
    EXPECT_TRUE(FileGivenUp(deep.f.e));
    EXPECT_EQ(deep.f.e.NestLevel, kMaxLevel + 1);
    ASSERT_FALSE(deep.f.logSink.Lines.empty());
    // rfind with position 0 tests only for the prefix.
    EXPECT_EQ(deep.f.logSink.Lines.back().rfind("*** ", 0), 0u);
    // The file goes back as it was.
    deep.f.Finish();
    // After giving up, the file on disk must match the input split at CRLF.
    EXPECT_EQ(SplitCrLf(ReadWholeFile(deep.f.path)), deep.f.input);

    // The last level of the tables is still usable.
    HeaderRun last({"procedure Last;"});
    // Level kMaxLevel is accepted and its name stored at that index, so the tables hold kMaxLevel
    // + 1 entries.
    last.f.e.NestLevel = kMaxLevel;
    EXPECT_EQ(last.Parse(column), kHeaderBody);
    EXPECT_FALSE(FileGivenUp(last.f.e));
    EXPECT_EQ(last.f.e.RoutineNames[kMaxLevel], "Last");

    // A //PROFILE-BEGIN block asks the same question for its level.
    EngineState e;
    EXPECT_TRUE(CanEnterLevel(e, kMaxLevel));
    EXPECT_FALSE(FileGivenUp(e));
    EXPECT_FALSE(CanEnterLevel(e, kMaxLevel + 1));
    EXPECT_TRUE(FileGivenUp(e));
}

// --- The declaration walk after a header -----------------------------------------------

struct DeclRun {
    // NestLevel 1 and the name "Outer" stand for the state right after a level-0 header was
    // parsed.
    explicit DeclRun(Lines lines) : f(std::move(lines)) {
        f.e.Structure.InImplementation = true;
        f.e.NestLevel = 1;  // a level-0 header was parsed
        f.e.RoutineNames[0] = "Outer";
    }
    PascalFixture f;
};

// Each case gives the lines after a header, the walk's result, the resulting NestLevel, the line
// kept as the body's first line, and the lines the walk wrote.
TEST(RoutineHeaderDeclarations, ResultPerDeclarationForm) {
    struct Case {
        Lines lines;
        int result;
        int nestLevel;
        std::string lastLine;
        Lines written;
    };
    // forward, external and an asm block end the routine with no measured body and drop to level
    // 0. The asm block is copied through its "end;" and the next header is left unread. A nested
    // header raises the level to 2, a nested forward header is copied and stays at level 1, and a
    // file ending before "begin" reports kDeclEndOfFile.
    const std::vector<Case> cases = {
        {{"var x: Integer;", "begin", "  x := 1;", "end;"}, kDeclBody, 1, "begin", {"var x: Integer;"}},
        {{"  forward;"}, kDeclNoBody, 0, "", {"  forward;"}},
        {{"  external 'libc' name 'puts';"}, kDeclNoBody, 0, "", {"  external 'libc' name 'puts';"}},
        {{"asm", "  nop", "end;", "procedure Next;"}, kDeclNoBody, 0, "", {"asm", "  nop", "end;"}},
        // A body on one line is measured within it, blanks at BEGIN and END or not (the
        // inserted texts come out again exactly).
        {{"begin end;"}, kDeclBody, 1, "begin end;", {}},
        {{"begin x := 1;end;"}, kDeclBody, 1, "begin x := 1;end;", {}},
        {{"type", "  TR = record", "    a: Integer;", "  end;", "begin"}, kDeclBody, 1, "begin",
         {"type", "  TR = record", "    a: Integer;", "  end;"}},
        {{"  procedure Inner;", "  begin"}, kDeclNested, 2, "", {"  procedure Inner;"}},
        // A nested routine on one line is held whole for its own scan; one that cannot take
        // the texts within the line (a redirect, the online wrap) is not measured, and the walk goes on.
        {{"  procedure Inner; begin end;", "begin"}, kDeclNested, 2, "", {}},
        {{"  procedure Inner;begin x;end;", "begin"}, kDeclNested, 2, "", {}},
        // Nested bodyless headers are copied.
        {{"  procedure Later; forward;", "begin"}, kDeclBody, 1, "begin", {"  procedure Later; forward;"}},
        {{"var x: Integer;"}, kDeclEndOfFile, 1, "", {"var x: Integer;"}},
    };
    for (const Case& c : cases) {
        DeclRun r(c.lines);
        EXPECT_EQ(ScanDeclarations(r.f.e), c.result) << c.lines[0];
        EXPECT_EQ(r.f.e.NestLevel, c.nestLevel) << c.lines[0];
        if (c.result == kDeclBody) {
            EXPECT_EQ(r.f.e.Routine.LastLine, c.lastLine) << c.lines[0];
            // A kept line holding "end;" is a body closed on its own line, so the block depth is
            // back at 0; a bare "begin" leaves a block open.
            const bool whole = c.lastLine.find("end;") != std::string::npos;
            EXPECT_EQ(r.f.e.Structure.BlockDepth > 0, !whole);
        }
        // A nested routine held whole on one line is handed back by the next call as a body,
        // without being written.
        if (c.result == kDeclNested && c.written.empty()) {
            EXPECT_EQ(ScanDeclarations(r.f.e), kDeclBody) << "the held body";
        }
        // Finish returns only what the walk wrote; a held or kept body line is not among them.
        EXPECT_EQ(r.f.Finish(), c.written) << c.lines[0];
    }
}

// A nested header followed by "begin" on the same line is kept whole rather than split at the
// header.
TEST(RoutineHeaderDeclarations, NestedHeaderWithBeginIsKeptWhole) {
    DeclRun r({"  procedure Inner; begin x := 1;", "  end;"});
    EXPECT_EQ(ScanDeclarations(r.f.e), kDeclNested);
    EXPECT_EQ(r.f.e.NestLevel, 2);
    EXPECT_EQ(r.f.e.RoutineNames[1], "Inner");
    EXPECT_TRUE(r.f.e.Routine.PendingLine.empty());
    // The first call only opens level 2; nothing is pending and no block is counted yet.
    EXPECT_EQ(r.f.e.Structure.BlockDepth, 0);
    // The whole line is the opening line of the nested routine's body, the block it opened
    // counted.
    EXPECT_EQ(ScanDeclarations(r.f.e), kDeclBody);
    // The second call returns the whole line as the body's opening line, with its "begin" counted,
    // since the matching "end;" is on the next line.
    EXPECT_EQ(r.f.e.Routine.LastLine, "  procedure Inner; begin x := 1;");
    EXPECT_EQ(r.f.e.Structure.BlockDepth, 1);
    EXPECT_EQ(r.f.Finish(), Lines{});
}

// Routines nested `depth` levels deep (levels 0 .. depth - 1), each with a body.
std::string NestedUnit(int depth) {
    // Builds a unit with CRLF endings: all headers first, indented by level, then the bodies
    // innermost first. Depth 2, for example, gives "procedure P0;", " procedure P1;", then P1's
    // begin/end and finally P0's.
    std::string s = "unit Deep;\r\ninterface\r\nimplementation\r\n";
    for (int i = 0; i < depth; ++i) s += std::string(static_cast<std::size_t>(i), ' ') + "procedure P" + std::to_string(i) + ";\r\n";
    for (int i = depth - 1; i >= 0; --i) {
        const std::string pad(static_cast<std::size_t>(i), ' ');
        s += pad + "begin\r\n" + pad + "  X" + std::to_string(i) + ";\r\n" + pad + "end;\r\n";
    }
    return s + "end.\r\n";
}

class RoutineHeaderFile : public test::InstrumentRun {};

// kLevelCount nested routines are all measured, one list entry each.
TEST_F(RoutineHeaderFile, ThirtyOneLevelsAreMeasured) {
    Put("deep.pas", NestedUnit(kLevelCount));
    EXPECT_EQ(Instrument("deep.pas", false), kFileDone);
    const auto list = List();
    ASSERT_EQ(list.size(), static_cast<std::size_t>(kLevelCount));
    // The innermost routine first, with every level's name in its bracket.
    EXPECT_EQ(list[0].rfind("2,Deep-P0(P1-P2-", 0), 0u) << list[0];
    // Numbers start at 2, so the innermost routine is 2 and the outermost of 31 is 32; every
    // enclosing name appears in the innermost entry's bracket.
    EXPECT_NE(list[0].find("-P30);"), std::string::npos) << list[0];
    EXPECT_EQ(list.back().rfind("32,Deep-P0;", 0), 0u) << list.back();
}

// Keywords inside names: each routine is measured under its own name, the nested one as a
// routine of its own and not as a part of its parent's body.
TEST_F(RoutineHeaderFile, KeywordInsideANameHidesNoRoutine) {
    const std::string text =
        "unit Reg;\r\ninterface\r\nimplementation\r\n"
        "procedure RegisterFunction (const Name: string);\r\nbegin\r\nend;\r\n"
        "procedure Outer;\r\n  procedure InnerFunction (x: Integer);\r\n  begin\r\n  end;\r\n"
        "begin\r\n  InnerFunction(1);\r\nend;\r\nend.\r\n";
    Put("reg.pas", text);
    EXPECT_EQ(Instrument("reg.pas", false), kFileDone);
    // The nested routine is numbered before Outer, like the innermost-first order in the deep
    // unit.
    EXPECT_EQ(List(), (Lines{"2,Reg-RegisterFunction;reg.pas;8", "3,Reg-Outer(InnerFunction);reg.pas;14",
                             "4,Reg-Outer;reg.pas;13"}));
    // Cleaning removes every inserted text and restores the unit exactly.
    EXPECT_EQ(Clean("reg.pas"), kFileDone);
    EXPECT_EQ(Read("reg.pas"), text);
}

// One level more than the tables hold makes the run put the file back unchanged, log the nesting
// error and count one error.
TEST_F(RoutineHeaderFile, HeaderNeedingLevelThirtyOneGivesUpTheFile) {
    const std::string text = NestedUnit(kLevelCount + 1);
    Put("deep.pas", text);
    EXPECT_EQ(Instrument("deep.pas", false), kFilePutBack);
    EXPECT_EQ(Read("deep.pas"), text);
    EXPECT_TRUE(LogHas("*** Routines nested deeper than 30 levels in"));
    EXPECT_EQ(e.ErrorCount, 1);
}

}  // namespace
}  // namespace kes
