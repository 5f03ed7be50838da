#include "instrumenter/engine/structure/structure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/pascal_fixture.h"
#include "instrumenter/engine/reading/markup.h"
#include "instrumenter/engine/state/state.h"

namespace kes {
namespace {

struct PosCase {
    std::string line;
    std::int32_t want;
};

TEST(StructureWords, FindWordNeedsNonLettersAround) {
    const PosCase cases[] = {
        {"FRIEND END", 8}, {"ENDING", 0}, {"XEND", 0}, {"_END", 0},
        {"END1", 1},       {"1END", 2},   {"", 0},     {"A END_ END", 8},
    };
    for (const PosCase& c : cases) EXPECT_EQ(FindWord("END", c.line), c.want) << c.line;
}

TEST(StructureWords, ContextTables) {
    // Each test: the word at P counts only with the right neighbours.
    EXPECT_EQ(MatchSectionWord("USES{X}", 1, 4), 1);
    EXPECT_EQ(MatchSectionWord("MYUSES A;", 3, 4), 0);
    EXPECT_EQ(MatchSectionWord(";USES A", 2, 4), 0);
    EXPECT_EQ(MatchPartWord("FINALIZATION;", 1, 12), 1);
    EXPECT_EQ(MatchStatementWord("X:BEGIN", 3, 5), 3);
    EXPECT_EQ(MatchStatementWord(")BEGIN;", 2, 5), 2);
    EXPECT_EQ(MatchStatementWord("=BEGIN", 2, 5), 0);
    EXPECT_EQ(MatchStatementWord("BEGIN(", 1, 5), 0);
    EXPECT_EQ(MatchTypeWord("T=RECORD", 3, 6), 3);
    EXPECT_EQ(MatchTypeWord("T:RECORD", 3, 6), 0);
    EXPECT_EQ(MatchTypeWord("INTERFACE(IUNKNOWN)", 1, 9), 1);
    EXPECT_EQ(MatchCallWord("}MESSAGEDLG(", 2, 10), 2);
    EXPECT_EQ(MatchCallWord(".MESSAGEDLG(", 2, 10), 0);
    EXPECT_EQ(MatchCaseWord("X:CASE(", 3, 4), 3);
    EXPECT_EQ(MatchCaseWord("CASE;", 1, 4), 0);
    EXPECT_EQ(MatchEndWord("]END,", 2, 3), 2);
    EXPECT_EQ(MatchEndWord("END:=", 1, 3), 0);
    EXPECT_EQ(MatchEndWord("(END", 2, 3), 0);
    // Positions outside the line never match.
    EXPECT_EQ(MatchEndWord("END", 0, 3), 0);
    EXPECT_EQ(MatchEndWord("END", 4, 3), 0);
}

TEST(StructureWords, FindBeginEndCaseTry) {
    const PosCase begins[] = {
        {"IF X THEN BEGIN", 11}, {"BEGINNER := 1", 0}, {"X := 1BEGIN", 0},
        // The first occurrence is no block word, the second one is.
        {"1BEGIN BEGIN", 8},
        // Only two occurrences are examined.
        {"1BEGIN 1BEGIN BEGIN", 0},
        {"  BEGIN", 3},
    };
    for (const PosCase& c : begins) EXPECT_EQ(FindBegin(c.line), c.want) << c.line;
    const PosCase ends[] = {
        {"END;", 1}, {"END.", 1}, {"END,", 1}, {"END)", 1}, {"END", 1},
        {"ELSE END", 6}, {"END:=", 0}, {"X := END:=1; END;", 14},
    };
    for (const PosCase& c : ends) EXPECT_EQ(FindEnd(c.line), c.want) << c.line;
    EXPECT_EQ(FindCase("CASE A OF"), 1);
    EXPECT_EQ(FindCase("X := 1; CASE(A) OF"), 9);
    EXPECT_EQ(FindCase("SHOWCASE"), 0);
    EXPECT_EQ(FindTry("  TRY"), 3);
    EXPECT_EQ(FindTry("ENTRY"), 0);
}

TEST(StructureWords, CutAndCharAfterWord) {
    EXPECT_EQ(CutWord("ABCDEF", 2, 3), "AEF");
    EXPECT_EQ(CutWord("ABC", 5, 3), "ABC");
    std::string rest;
    EXPECT_EQ(CharAfterWord("CLASS   FUNCTION X", 1, 5, rest), ' ');
    EXPECT_EQ(rest, "FUNCTION X");
    EXPECT_EQ(CharAfterWord("CLASS(TY)", 1, 5, rest), '(');
    EXPECT_EQ(rest, "(TY)");
}

TEST(StructureWords, CountBlocksMovesDepthAndPositions) {
    EngineState e;
    struct Case {
        std::string line;
        bool skipBegin;
        bool any;
        std::int32_t delta, beginPos, endPos;
    };
    const Case cases[] = {
        {"TRY X; FINALLY Y; END;", false, true, 0, 0, 19},
        {"CASE A OF", false, true, 1, 0, -1},
        {"BEGIN END; BEGIN", false, true, 1, 1, 12},
        {"  X := 1;", false, false, 0, 0, -1},
        {"  END;", false, true, -1, 0, 3},
        // A BEGIN skipped is not counted, but a TRY is.
        {"BEGIN TRY", true, true, 1, 0, -1},
    };
    for (const Case& c : cases) {
        e.Structure.BlockDepth = 0;
        e.Structure.EndPos = -1;
        std::string w = c.line;
        EXPECT_EQ(CountBlocks(e, w, c.skipBegin), c.any) << c.line;
        EXPECT_EQ(e.Structure.BlockDepth, c.delta) << c.line;
        EXPECT_EQ(e.Structure.BeginPos, c.beginPos) << c.line;
        EXPECT_EQ(e.Structure.EndPos, c.endPos) << c.line;
    }
}

// The words are cut one find at a time from the front: a first word that does not pass stays,
// the ones after it go while each passes (an END only with room behind the first), and the
// text left over is what the cuts leave.
TEST(StructureWords, CountBlocksCutsInTheOrderOfItsSearches) {
    EngineState e;
    struct Case {
        std::string line;
        std::int32_t delta, beginPos, endPos;
        std::string left;
    };
    const Case cases[] = {
        {"BEGIN X; END;", 0, 1, 10, " X; ;"},
        {"1BEGIN BEGIN BEGIN", 2, 8, -1, "1BEGIN  "},
        {"1END END", 0, 0, -1, "1END END"},
        {"1END END;  ", -1, 0, 6, "1END ;  "},
        // The END stood at 25; the TRY behind it was cut before it.
        {"CASE X OF 1: BEGIN END; END; TRY", 1, 14, 28, " X OF 1:  ; ; "},
        {"XEND ENDX _END", 0, 0, -1, "XEND ENDX _END"},
    };
    for (const Case& c : cases) {
        e.Structure.BlockDepth = 0;
        e.Structure.EndPos = -1;
        std::string w = c.line;
        CountBlocks(e, w, false);
        EXPECT_EQ(e.Structure.BlockDepth, c.delta) << c.line;
        EXPECT_EQ(e.Structure.BeginPos, c.beginPos) << c.line;
        EXPECT_EQ(e.Structure.EndPos, c.endPos) << c.line;
        EXPECT_EQ(w, c.left) << c.line;
    }
}

TEST(StructureWords, ClosingEndPosTakesTheShortestHead) {
    EngineState e;
    struct Case {
        std::string up;
        std::int32_t depthBefore, want;
    };
    const Case cases[] = {
        {"BEGIN X; END; END;", 0, 10},
        {"X; END; END;", 2, 9},
        {"XEND END;", 1, 6},
        // The second END of a head is tried only with room behind the first.
        {"1END END", 1, 0},
        {"1END   END", 1, 8},
        {"BEGIN ASM MOV END; END;", 0, 20},
        {"BEGIN X; END", 1, 0},
    };
    for (const Case& c : cases) {
        e.Structure.BlockDepth = 7;
        EXPECT_EQ(ClosingEndPos(e, c.up, c.depthBefore), c.want) << c.up;
        EXPECT_EQ(e.Structure.BlockDepth, 7) << c.up;
    }
}

// A body on one line of thousands of blocks: each count reads the line as a whole.
TEST(StructureWords, LongLineCountsEveryBlock) {
    EngineState e;
    constexpr int kBlocks = 20000;
    std::string up = "BEGIN ";
    for (int k = 0; k < kBlocks; ++k) up += "BEGIN X:=1; END; ";
    const std::int32_t last = static_cast<std::int32_t>(up.size()) + 1;
    up += "END;";
    e.Structure.BlockDepth = 0;
    std::string w = up;
    EXPECT_TRUE(CountBlocks(e, w, false));
    EXPECT_EQ(e.Structure.BlockDepth, 0);
    EXPECT_EQ(e.Structure.BeginPos, 1);
    EXPECT_EQ(e.Structure.EndPos, last);
    EXPECT_EQ(w.size(), up.size() - 8u * (kBlocks + 1));
    EXPECT_EQ(ClosingEndPos(e, up, 0), last);
    EXPECT_EQ(ClosingEndPos(e, up.substr(0, up.size() - 4), 0), 0);
}

TEST(StructureTypes, RecordObjectInterfaceClass) {
    EXPECT_TRUE(HasRecordWord("TR = RECORD"));
    EXPECT_TRUE(HasRecordWord("  P: PACKED RECORD"));
    EXPECT_TRUE(HasRecordWord("TR=RECORD X: INTEGER; END;"));
    EXPECT_FALSE(HasRecordWord("MYRECORD := RECORDCOUNT;"));
    // A later occurrence is tried when the first does not open a type.
    EXPECT_TRUE(HasRecordWord("X.RECORD; T = RECORD"));
    EXPECT_TRUE(HasObjectWord("TX = OBJECT"));
    EXPECT_TRUE(HasObjectWord("INTERFACE"));
    EXPECT_TRUE(HasObjectWord("  IFOO = INTERFACE(IUNKNOWN)"));
    EXPECT_FALSE(HasObjectWord("X := TOBJECT.CREATE;"));
    EXPECT_FALSE(HasObjectWord("X := Y.OBJECT; Z.INTERFACE"));

    EXPECT_EQ(MatchClassWord("CLASS;", 1, 5), 0);
    EXPECT_EQ(MatchClassWord("TX = CLASS;", 6, 5), 0);
    EXPECT_EQ(MatchClassWord("CLASS FUNCTION X: INTEGER;", 1, 5), 0);
    EXPECT_EQ(MatchClassWord("  CLASS PROCEDURE Y;", 3, 5), 0);
    EXPECT_EQ(MatchClassWord("CLASS OPERATOR +(A, B: T): T;", 1, 5), 0);
    EXPECT_EQ(MatchClassWord("TX = CLASS(TY)", 6, 5), 6);
    EXPECT_EQ(MatchClassWord("TX = CLASS", 6, 5), 6);
    EXPECT_EQ(MatchClassWord("TX =CLASS ", 5, 5), 5);
    EXPECT_EQ(MatchClassWord("X.CLASS", 3, 5), 0);
    EXPECT_EQ(MatchClassWord("CLASSNAME", 1, 5), 0);
    EXPECT_TRUE(HasClassWord("  TMYCLASS = CLASS(TOBJECT)"));
    EXPECT_FALSE(HasClassWord("  CLASS FUNCTION CREATE: TFOO;"));
    EXPECT_FALSE(HasClassWord("S := X.CLASSNAME;"));
    // Each CLASS that does not open a type is cut out before the next search: the letters it
    // stood between may join into one that does.
    EXPECT_TRUE(HasClassWord("T = CLCLASSASS"));
    EXPECT_FALSE(HasClassWord("T = CLCLASSASSX"));

    // Lines of thousands of words that open no type, with one at the end that does.
    std::string calls, names;
    for (int k = 0; k < 20000; ++k) {
        calls += "O:=TMYCLASS(O); ";
        names += "X.RECORD; Y.OBJECT; ";
    }
    EXPECT_FALSE(HasClassWord(calls));
    EXPECT_TRUE(HasClassWord(calls + "T = CLASS"));
    EXPECT_FALSE(HasRecordWord(names));
    EXPECT_TRUE(HasRecordWord(names + "T = RECORD"));
    EXPECT_FALSE(HasObjectWord(names));
    EXPECT_TRUE(HasObjectWord(names + "T = INTERFACE"));

    EXPECT_TRUE(HasTypeHelperWords("TDH = TYPE HELPER FOR DOUBLE"));
    EXPECT_TRUE(HasTypeHelperWords("TDH=TYPE  HELPER(TBASEHELPER) FOR DOUBLE"));
    EXPECT_FALSE(HasTypeHelperWords("TDH = TYPE HELPERS FOR DOUBLE"));
    EXPECT_FALSE(HasTypeHelperWords("MYTYPE HELPER FOR"));
    EXPECT_FALSE(HasTypeHelperWords("HELPER := TYPEHELPER;"));
}

TEST(StructureTypes, BodylessDirectives) {
    struct Case {
        std::string line;
        bool inImplementation;
        bool want;
    };
    const Case cases[] = {
        {"PROCEDURE X; EXTERNAL 'LIBC';", true, true},
        {"PROCEDURE X; EXTERNAL'LIBC';", true, true},
        {"PROCEDURE X; FORWARD;", true, true},
        {"PROCEDURE X;FORWARD", true, true},
        {"PROCEDURE X; OVERLOAD;", true, false},
        {"PROCEDURE X; OVERLOAD;", false, true},
        {"FUNCTION F: INTEGER; ASSEMBLER;", false, true},
        {"FUNCTION F: INTEGER; ASSEMBLER;", true, false},
        {"  FORWARDCOUNT: INTEGER;", true, false},
        {"  MYEXTERNAL := 1;", true, false},
        // A directive word inside a name hides no real directive after it.
        {"PROCEDURE XEXTERNAL; FORWARD;", true, true},
        {"EXTER", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsBodylessDirective(c.line, c.inImplementation), c.want) << c.line;
}

// --- Block pass-throughs on real files -------------------------------------------------

TEST(StructureFiles, RecordBodyIsPassedThroughToItsEnd) {
    PascalFixture f({"  TR = record", "    a: Integer;", "    b: record x: Byte; end;", "  end;",
                     "procedure Next;"});
    std::string raw, up;
    ASSERT_TRUE(f.Next(raw, up));
    EXPECT_TRUE(SkipTypeBlock(f.e, raw, up));
    // The nested record ends on its line; the outer END is reached and the header stays.
    ASSERT_TRUE(f.Next(raw, up));
    EXPECT_EQ(raw, "procedure Next;");
    f.Write(raw);
    EXPECT_EQ(f.Finish(), f.input);
}

TEST(StructureFiles, ClassBodyAndOneLineDeclarations) {
    struct Case {
        std::vector<std::string> lines;
        bool taken;
        std::string next;  // the line the caller goes on with
    };
    const std::vector<Case> cases = {
        {{"  TFoo = class(TObject)", "  private", "    procedure Bar;", "  end;", "x"}, true, "x"},
        {{"  TFoo = class;", "x"}, false, "  TFoo = class;"},
        {{"  TProc = procedure of object;", "x"}, false, "  TProc = procedure of object;"},
        {{"  TFoo = class(TBar);", "x"}, false, "  TFoo = class(TBar);"},
        {{"  TFoo = class end;", "x"}, false, "  TFoo = class end;"},
        {{"  IFoo = interface(IUnknown)", "    procedure A;", "  end;", "x"}, true, "x"},
        // A record that ends on its own line is still passed through.
        {{"  TR = record a: Byte; end;", "x"}, true, "x"},
        {{"  x := 1;", "y"}, false, "  x := 1;"},
        // Helpers: their method declarations are no routine headers.
        {{"  TDH = type helper for Double", "    function Twice: Double;", "  end;", "x"}, true, "x"},
        {{"  TDH = type helper(TBase) for Double", "    procedure P;", "  end;", "x"}, true, "x"},
        {{"  TRH = record helper for TPoint", "    function Sum: Integer;", "  end;", "x"}, true, "x"},
        {{"  TCH = class helper for TObject", "    function Tag: Integer;", "  end;", "x"}, true, "x"},
    };
    for (const Case& c : cases) {
        PascalFixture f(c.lines);
        std::string raw, up;
        ASSERT_TRUE(f.Next(raw, up));
        EXPECT_EQ(SkipTypeBlock(f.e, raw, up), c.taken) << c.lines[0];
        if (c.taken) {
            ASSERT_TRUE(f.Next(raw, up));
        }
        EXPECT_EQ(raw, c.next) << c.lines[0];
        f.Write(raw);
        f.CopyRest();
        EXPECT_EQ(f.Finish(), c.lines) << c.lines[0];
    }
}

TEST(StructureFiles, ClassFollowedByBeginInsideARoutineIsNoTypeBody) {
    // In a routine's declarations a BEGIN after a type word means the type never opened.
    PascalFixture f({"  TX = class", "  begin", "  end;"});
    f.e.NestLevel = 1;
    std::string raw, up;
    ASSERT_TRUE(f.Next(raw, up));
    EXPECT_FALSE(SkipTypeBlock(f.e, raw, up));
    EXPECT_EQ(raw, "  begin");
    f.Write(raw);
    f.CopyRest();
    EXPECT_EQ(f.Finish(), f.input);
}

TEST(StructureFiles, RunawayTypeNestingGivesUpInsteadOfRecursingOn) {
    // A broken source that opens records without end would otherwise recurse once per line.
    std::vector<std::string> lines(2000, "  a: record");
    PascalFixture f(lines);
    std::string raw, up;
    ASSERT_TRUE(f.Next(raw, up));
    EXPECT_TRUE(SkipTypeBlock(f.e, raw, up));
    EXPECT_TRUE(FileGivenUp(f.e));
    EXPECT_EQ(f.e.Structure.TypeNesting, 0);
    f.Finish();
    EXPECT_EQ(SplitCrLf(ReadWholeFile(f.path)), lines);
}

TEST(StructureFiles, AsmBlockPassedThrough) {
    PascalFixture f({"asm", "  mov eax, 1", "end;", "begin"});
    std::string raw, up;
    ASSERT_TRUE(f.Next(raw, up));
    EXPECT_TRUE(SkipAsmBlock(f.e, raw, up));
    EXPECT_EQ(f.e.Structure.BeginPos, 1);
    ASSERT_TRUE(f.Next(raw, up));
    EXPECT_EQ(raw, "begin");
    f.Write(raw);
    EXPECT_EQ(f.Finish(), f.input);

    // An asm statement inside a Pascal block is left to the body.
    PascalFixture g({"begin asm nop end; end;"});
    ASSERT_TRUE(g.Next(raw, up));
    EXPECT_FALSE(SkipAsmBlock(g.e, raw, up));
}

TEST(StructureFiles, ReadPartLineCodes) {
    struct Case {
        std::vector<std::string> lines;
        int code;
        std::string line;                  // Line afterwards
        std::vector<std::string> written;  // before Line
    };
    const std::vector<Case> cases = {
        {{"  begin"}, kPartBeginAlone, "  begin", {}},
        {{"  begin x := 1;"}, kPartBeginSplit, "        x := 1;", {"  begin", JoinLine(7)}},
        {{"  begin;x := 1;"}, kPartBeginSplit, "       ;x := 1;", {"  begin", JoinLine(7)}},
        {{"  begin MessageDlg('x', mtInformation, [mbOK], 0);"}, kPartBeginSplit, "        MessageDlg('x', mtInformation, [mbOK], 0);", {"  begin", JoinLine(7)}},
        {{"", "  { note }", "  InitLog;"}, kPartPlain, "  InitLog;", {"", "  { note }"}},
        {{"  (* open", "  still *)", "  try"}, kPartNoBegin, "  try", {"  (* open", "  still *)"}},
        {{"finalization"}, kPartFinalization, "finalization", {}},
        {{"end."}, kPartBelowZero, "end.", {}},
        {{"  begin end;"}, kPartZero, "  begin end;", {}},
        {{"  if a then begin"}, kPartCodeBeforeBegin, "  if a then begin", {}},
        {{"{$IFDEF DEBUG}"}, kPartPlain, "{$IFDEF DEBUG}", {}},
        {{"", ""}, kPartEndOfSource, "", {"", ""}},
    };
    for (const Case& c : cases) {
        PascalFixture f(c.lines);
        f.e.Structure.BlockDepth = 0;
        std::string line;
        EXPECT_EQ(ReadPartLine(f.e, line), c.code) << c.lines.back();
        EXPECT_EQ(line, c.line) << c.lines.back();
        EXPECT_EQ(f.Finish(), c.written) << c.lines.back();
    }
}

TEST(StructureFiles, CopyRestKeepsEveryLineOnce) {
    PascalFixture f({"a", "//PROFILE-NO", "b", "c"});
    f.e.CleanMode = false;
    CopyRestOfSource(f.e);
    // The region reaches the end of the file: its lines are written by the reader, once.
    EXPECT_EQ(f.Finish(), f.input);
}

}  // namespace
}  // namespace kes
