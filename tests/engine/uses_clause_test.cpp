/*
 * Tests how uses clauses are read and patched. CollectUsesText and IsLibraryHeader are checked on
 * single lines. EditUsesClause is checked through UsesRun, which feeds it a PascalFixture's lines.
 * Kind 1 is passed for units and kind 2 for programs, libraries and packages. Each case compares
 * the return code, the fixture's output lines and the engine state that the call leaves behind.
 */
#include "instrumenter/engine/structure/uses_clause.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/pascal_fixture.h"
#include "instrumenter/engine/conditions/defines.h"
#include "instrumenter/engine/reading/markup.h"
#include "instrumenter/engine/state/state.h"

namespace kes {
namespace {

using Lines = std::vector<std::string>;

// In every expected output, this text takes the place of the clause's closing semicolon, so "uses
// Forms;" becomes "uses Forms" + kPatch.
const std::string kPatch = "{$IFNDEF PROFILE};{$ELSE}{},Ticlink, Ticlive;{$ENDIF}";

// The result keeps the raw line's letter case and paths, but it is found from the upper-cased copy
// after ScanDirectives. A comment turns into blanks of the same width: " {Form1}" (8 chars) leaves
// 8 spaces before the ";".
TEST(UsesText, CollectKeepsPathAndLetterCase) {
    // ResetScannerState runs only once, so all cases share one scanner state.
    EngineState e;
    ResetScannerState(e);
    struct Case {
        std::string raw, want;
    };
    const Case cases[] = {
        // The blanked comment stays as blanks before the ";".
        {" Unit1 in 'unit1.pas' {Form1};", "Unit1 in 'unit1.pas'        ;"},
        {" Forms, Dialogs,", "Forms, Dialogs,"},
        // Every quoted path of a line comes back, quotes written twice inside one too.
        {" A in 'Dir/A.pas', B in 'b.pas';", "A in 'Dir/A.pas', B in 'b.pas';"},
        {" A in 'it''s.pas', B in 'Sub\\B.pas' {'x'}, C;", "A in 'it''s.pas', B in 'Sub\\B.pas'      , C;"},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string up = UpperAscii(c.raw);
        ScanDirectives(e, up);
        EXPECT_EQ(CollectUsesText(up, c.raw), c.want) << c.raw;
    }
}

// Takes upper-cased text. LIBRARY counts only as a whole word: braces around it still count, but
// MYLIBRARY and LIBRARYPATH do not.
TEST(UsesText, LibraryHeaderWord) {
    EXPECT_TRUE(IsLibraryHeader("LIBRARY PLUGIN;"));
    EXPECT_TRUE(IsLibraryHeader("LIBRARY"));
    EXPECT_TRUE(IsLibraryHeader("}LIBRARY{X}"));
    EXPECT_FALSE(IsLibraryHeader("USES MYLIBRARY;"));
    EXPECT_FALSE(IsLibraryHeader("LIBRARYPATH := 1;"));
    EXPECT_FALSE(IsLibraryHeader("PROGRAM P;"));
}

// isLibrary starts true, so the cases that expect false show that EditUsesClause wrote it.
struct UsesRun {
    UsesRun(Lines lines, const std::string& name = "unit1.pas") : f(std::move(lines), name) {
        f.e.UsesUnitList = std::string(kUsesUnitList);
        // These fixtures name no mode; the exceptions switch that brings is checked on its own.
        f.e.Reader.HeaderSwitchDecided = true;
    }
    // CopyRest copies the lines the edit did not reach, so Finish can be compared against the
    // whole file.
    std::uint8_t Edit(std::uint8_t kind, bool mainFile, std::uint8_t cleanMode = 0) {
        const std::uint8_t r = EditUsesClause(f.e, kind, isLibrary, cleanMode, mainFile);
        f.CopyRest();
        return r;
    }
    PascalFixture f;
    bool isLibrary = true;
};

TEST(UsesClause, UnitClauseOnOneLine) {
    UsesRun r({"unit Main;", "interface", "uses Classes, SysUtils;", "implementation",
               "uses Forms;", "end."});
    // The call returns after the interface clause, so InImplementation is still false.
    EXPECT_EQ(r.Edit(1, false), kUsesPatched);
    EXPECT_FALSE(r.isLibrary);
    EXPECT_FALSE(r.f.e.Structure.InImplementation);
    // Only the first clause is patched; nothing else is inserted without $O+.
    EXPECT_EQ(r.f.Finish(), (Lines{"unit Main;", "interface", "uses Classes, SysUtils" + kPatch,
                                   "implementation", "uses Forms;", "end."}));
    EXPECT_TRUE(r.f.e.UsesText.empty());
}

TEST(UsesClause, ProgramClauseOverThreeLines) {
    UsesRun r({"program P;", "uses", "  Forms,", "  Unit1 in 'unit1.pas' {Form1}; // main", "begin",
               "end."},
              "p.lpr");
    // A main program gets KeepUnitLine after the patched line. UsesText joins the clause's lines
    // without their indentation.
    EXPECT_EQ(r.Edit(2, true), kUsesPatched);
    EXPECT_EQ(r.f.Finish(),
              (Lines{"program P;", "uses", "  Forms,",
                     "  Unit1 in 'unit1.pas' {Form1}" + kPatch + " // main", KeepUnitLine(), "begin", "end."}));
    EXPECT_EQ(r.f.e.UsesText, "Forms,Unit1 in 'unit1.pas'        ;");
    // The inserted line is counted, so later line numbers match the new file.
    EXPECT_EQ(r.f.e.LineCounter[0], 7);
}

TEST(UsesClause, ClauseOnTheProgramLinePatchesItsOwnSemicolon) {
    // The clause shares its line with the program header, and only its own semicolon is patched.
    UsesRun r({"program Demo; uses Forms;", "begin", "end."}, "demo.lpr");
    EXPECT_EQ(r.Edit(2, true), kUsesPatched);
    EXPECT_EQ(r.f.Finish(),
              (Lines{"program Demo; uses Forms" + kPatch, KeepUnitLine(), "begin", "end."}));
    EXPECT_EQ(r.f.e.UsesText, "Forms;");
}

TEST(UsesClause, ClauseFoundThroughAnInclude) {
    UsesRun r({"program P;", "{$I clause.inc}", "begin", "end."}, "p.lpr");
    r.f.WriteFile("clause.inc", {"uses", "  Forms;"});
    EXPECT_EQ(r.Edit(2, true), kUsesPatched);
    // The main file stays as it was, because the patch lands in the include.
    EXPECT_EQ(r.f.Finish(), r.f.input);
    // An include file opened while instrumenting gets its own header lines.
    EXPECT_EQ(r.f.FileLines("clause.inc"),
              (Lines{MarkupHeaderLine(1, false), MarkupHeaderLine(2, false), MarkupHeaderLine(3, false),
                     "uses", "  Forms" + kPatch, KeepUnitLine()}));
}

TEST(UsesClause, LibraryIsPatchedWithoutKeepLine) {
    UsesRun r({"library Plugin;", "", "uses SysUtils;", "exports X;", "begin end."}, "plugin.lpr");
    // An existing UsesText is extended with a comma, giving "Forms;,SysUtils;".
    r.f.e.UsesText = "Forms;";
    EXPECT_EQ(r.Edit(2, false), kUsesPatched);
    EXPECT_TRUE(r.isLibrary);
    EXPECT_EQ(r.f.Finish(), (Lines{"library Plugin;", "", "uses SysUtils" + kPatch, "exports X;",
                                   "begin end."}));
    EXPECT_EQ(r.f.e.UsesText, "Forms;,SysUtils;");
}

TEST(UsesClause, OtherProgramFileIsPutBack) {
    UsesRun r({"program Tool;", "uses Classes;", "begin", "end."}, "tool.lpr");
    // A program that is not the main file is left as read, and nothing is collected.
    EXPECT_EQ(r.Edit(2, false), kUsesPutBack);
    EXPECT_FALSE(r.isLibrary);
    EXPECT_EQ(r.f.Finish(), r.f.input);
    EXPECT_TRUE(r.f.e.UsesText.empty());
}

TEST(UsesClause, UnitWithoutClauseIsCopied) {
    UsesRun r({"unit Bare;", "interface", "implementation", "procedure X; begin end;", "end."});
    // With no clause, reading runs on past implementation, so InImplementation is true.
    EXPECT_EQ(r.Edit(1, false), kUsesNone);
    EXPECT_TRUE(r.f.e.Structure.InImplementation);
    EXPECT_EQ(r.f.Finish(), r.f.input);
}

TEST(UsesClause, UsesInCommentsStringsAndIdentifiersIsNoClause) {
    UsesRun r({"unit U;", "{ uses X; }", "const S = 'uses Y;';", "var MYUSES: Integer;",
               "implementation uses Z;", "end."});
    // The comment, the string and MYUSES are passed over. The clause on the implementation line is
    // the one patched.
    EXPECT_EQ(r.Edit(1, false), kUsesPatched);
    EXPECT_TRUE(r.f.e.Structure.InImplementation);
    EXPECT_EQ(r.f.Finish(), (Lines{"unit U;", "{ uses X; }", "const S = 'uses Y;';",
                                   "var MYUSES: Integer;", "implementation uses Z" + kPatch, "end."}));
}

TEST(UsesClause, CleaningOnlyFindsTheClause) {
    UsesRun r({"program P;", "uses Forms;", "begin", "end."}, "p.lpr");
    // cleanMode 1 leaves the text unchanged but still fills UsesText.
    EXPECT_EQ(r.Edit(2, true, 1), kUsesPatched);
    EXPECT_EQ(r.f.Finish(), r.f.input);
    EXPECT_EQ(r.f.e.UsesText, "Forms;");
}

TEST(UsesClause, OptimisationSwitchedOffAfterTheClause) {
    UsesRun r({"unit U;", "{$O+}", "interface", "uses Classes;", "implementation", "end."});
    EXPECT_EQ(r.Edit(1, false), kUsesPatched);
    // An earlier {$O+} leads to OptimisationOffLine after the clause, with O- defined and O+
    // dropped.
    EXPECT_FALSE(r.f.e.Defines.OptOnFlag);
    EXPECT_TRUE(IsDefined(r.f.e.Defines, "O-"));
    EXPECT_FALSE(IsDefined(r.f.e.Defines, "O+"));
    EXPECT_EQ(r.f.Finish(), (Lines{"unit U;", "{$O+}", "interface", "uses Classes" + kPatch,
                                   OptimisationOffLine(), "implementation", "end."}));
}

TEST(UsesClause, UnclosedClauseKeepsEveryLineOnce) {
    UsesRun r({"unit U;", "interface", "uses A,", "  B,", "  C"});
    // A clause with no closing semicolon gives kUsesNone, and each line is copied exactly once.
    EXPECT_EQ(r.Edit(1, false), kUsesNone);
    EXPECT_EQ(r.f.Finish(), r.f.input);
}

TEST(UsesClause, ReinstrumentingGivesOnePatch) {
    // The reader drops the earlier markup first, so the clause is patched once again (the
    // header goes too: the pass writes none).
    UsesRun r({MarkupHeaderLine(1, false), "program P;", "uses Forms" + kPatch, KeepUnitLine(), "begin", "end."}, "p.lpr");
    EXPECT_EQ(r.Edit(2, true), kUsesPatched);
    // Expected is the input without its first (header) line.
    EXPECT_EQ(r.f.Finish(), Lines(r.f.input.begin() + 1, r.f.input.end()));
}

}  // namespace
}  // namespace kes
