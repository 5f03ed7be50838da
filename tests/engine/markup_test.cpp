/*
 * Tests the markup module's text builders and recognisers against fixed strings. Inserted lines
 * and blocks are compared byte for byte, and each inserted piece is checked to carry the
 * conditional markers the reader looks for. Each recogniser gets its own builder's output next to
 * near misses that must be rejected, so any change to a builder must be matched in its recogniser.
 * Other tests cover the uses patch, taking entry and exit texts out of a line, finding a trailing
 * comment and building the two redirect lines. The tests share no state and need no order.
 */
#include "instrumenter/engine/reading/markup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kes {
namespace {

// Every piece must carry the markers by which the reader drops or repairs it.
bool IsDroppedPiece(const std::string& s) {
    // A piece counts when both markers occur anywhere in it; neither their position nor their
    // order is checked.
    return s.find(kIfdefProfile) != std::string::npos && s.find(kEndifOpen) != std::string::npos;
}

TEST(Markup, FixedLinesByteForByte) {
    // The true flag adds "{$O-} " to the first header line; the blank before the header's closing
    // brace is part of the exact text.
    EXPECT_EQ(MarkupHeaderLine(1, false), "{$IFDEF PROFILE} {$WARNINGS OFF} {$ENDIF }");
    EXPECT_EQ(MarkupHeaderLine(1, true), "{$IFDEF PROFILE} {$O-} {$WARNINGS OFF} {$ENDIF }");
    EXPECT_EQ(MarkupHeaderLine(2, false),
              "{$IFDEF PROFILE} {    Do not delete previous line(s) !!! } {$ENDIF }");
    EXPECT_EQ(MarkupHeaderLine(3, true),
              "{$IFDEF PROFILE} { Otherwise sources can not be cleaned !!! } {$ENDIF }");
    EXPECT_EQ(KeepUnitLine(), "{$IFDEF PROFILE} { Do NOT Delete Ticlink !!! } {$ENDIF}");
    EXPECT_EQ(OptimisationOffLine(), "{$IFDEF PROFILE} {$O-} {$ENDIF }");
    EXPECT_EQ(ImplUsesLine(kUsesUnitList), "{$IFDEF PROFILE}USES Ticlink, Ticlive;{$ENDIF}");
    EXPECT_EQ(RequiresPatchPresent(), "{$IFDEF PROFILE} Ticbundl, {$ENDIF}");
    EXPECT_EQ(RequiresPatchAbsent(), "{$IFDEF PROFILE}requires Ticbundl; {$ENDIF}");
    EXPECT_EQ(OnlineWrapLine1(), "{$IFDEF PROFILE} BEGIN Ticlive.TicLiveOperation; {$ENDIF}");
    EXPECT_EQ(OnlineWrapLine2(), "{$IFDEF PROFILE} Ticlive.TicCloseLiveOperation; END; {$ENDIF}");
    EXPECT_EQ(OnlineWrapLine2Open(), "{$IFDEF PROFILE} ; Ticlive.TicCloseLiveOperation; END {$ENDIF}");
    // The given directory is joined to the measure unit's file name with a slash, so "/home/u/bin"
    // gives "/home/u/bin/Ticlink.pas".
    EXPECT_EQ(ProcListFirstLine("/home/u/bin"),
              "1,Ticlink-Application.Process/HandleMessages;/home/u/bin/Ticlink.pas;230");
}

TEST(Markup, EveryInsertedLineIsDroppedByTheCleaner) {
    // Every header line is checked with both flag values, from 1 up to kMarkupHeaderLineCount.
    for (int i = 1; i <= kMarkupHeaderLineCount; ++i) {
        EXPECT_TRUE(IsDroppedPiece(MarkupHeaderLine(i, false))) << i;
        EXPECT_TRUE(IsDroppedPiece(MarkupHeaderLine(i, true))) << i;
    }
    for (const std::string& s :
         {EntryBlock(kMeasureUnit, true, 2, "$00000000"), ExitBlock(kMeasureUnit, 2), KeepUnitLine(),
          OptimisationOffLine(), ImplUsesLine(kUsesUnitList), RequiresPatchPresent(),
          RequiresPatchAbsent(), OnlineWrapLine1(), OnlineWrapLine2(), OnlineWrapLine2Open()})
        EXPECT_TRUE(IsDroppedPiece(s)) << s;
}

// Only the header's own first line marks a file as instrumented: a quote of it is the user's.
TEST(Markup, HeaderIsKnownOnlyAsTheWholeFirstLine) {
    // CarriesHeader accepts the plain or optimisation-off first header line only as a whole line,
    // either first or second. A blank before it, text after it, a quote of it, a later header line
    // in its place or a closing ENDIF without its blank all make the file count as not
    // instrumented.
    const std::string h = MarkupHeaderLine(1, false), o = MarkupHeaderLine(1, true);
    struct Case {
        std::string line1, line2;
        bool carries;
    };
    const std::vector<Case> cases = {
        {h, "unit a;", true},
        {o, "unit a;", true},
        {"unit a;", h, true},
        {"", o, true},
        {h, "", true},  // a file of one line
        {"// " + h, "unit a;", false},
        {"unit a;", "{ " + h + " }", false},
        {"unit a; " + h, "", false},
        {h + " // edited", MarkupHeaderLine(2, false), false},
        {"  " + h, "", false},
        {MarkupHeaderLine(2, false), MarkupHeaderLine(3, false), false},
        {"{$IFDEF PROFILE} {$WARNINGS OFF} {$ENDIF}", "", false},
        {"unit a;", "interface", false},
    };
    // Both lines are shown in brackets so that leading or trailing blanks are visible in a
    // failure.
    for (const Case& c : cases)
        EXPECT_EQ(CarriesHeader(c.line1, c.line2), c.carries) << "[" << c.line1 << "] [" << c.line2 << "]";
}

TEST(Markup, EntryAndExitLinesWithStampAndSelf) {
    // The number becomes four upper-case hex digits after "$", leading zeros kept, followed by
    // "0000": 0x00AB gives "$00AB0000".
    EXPECT_EQ(StampHexText(0x4E20), "$4E200000");
    EXPECT_EQ(StampHexText(0x00AB), "$00AB0000");
    EXPECT_EQ(StampHexText(0xFFFF), "$FFFF0000");
    // The self flag picks "@self" or "NIL"; the procedure number and the stamp are joined with "
    // or ".
    EXPECT_EQ(EntryBlock(kMeasureUnit, true, 17, "$4E200000"),
              "{$IFDEF PROFILE}Ticlink.TicStop; Try; Ticlink.TicEnter(@self,17 or $4E200000); {$ENDIF}");
    EXPECT_EQ(EntryBlock(kMeasureUnit, false, 65535, "$00010000"),
              "{$IFDEF PROFILE}Ticlink.TicStop; Try; Ticlink.TicEnter(NIL,65535 or $00010000); {$ENDIF}");
    EXPECT_EQ(ExitBlock(kMeasureUnit, 17), "{$IFDEF PROFILE}finally; Ticlink.TicExit(17); end;{$ENDIF}");
}

// Only the instrumenter's own entry and exit texts are taken out without a joint blank; a
// user's block that merely looks alike keeps the blank that stands for its comment.
TEST(Markup, EntryAndExitTextsAreKnownInEveryFormWritten) {
    // Another unit name, a free stamp text such as "0" and the unqualified form are accepted. An
    // extra blank before ENDIF, an empty argument, Self without "@", a missing stamp, lower-case
    // directives or one trailing character each make the block the user's.
    const struct {
        std::string text;
        bool ours;
    } cases[] = {
        {EntryBlock("Ticlink", false, 2, StampHexText(0x5460)), true},
        {EntryBlock("Ticlink", true, 64000, StampHexText(0xFFFF)), true},
        {EntryBlock("My_Unit2", true, 7, "0"), true},
        {ExitBlock("Ticlink", 65535), true},
        {"{$IFDEF PROFILE}TicStop; Try; TicEnter(@self,3 or $54600000); {$ENDIF}", true},  // generic methods
        {"{$IFDEF PROFILE}finally; TicExit(3); end;{$ENDIF}", true},
        {"{$IFDEF PROFILE}finally; Ticlink.TicExit(3); end; {$ENDIF}", false},
        {"{$IFDEF PROFILE}finally; Ticlink.TicExit(); end;{$ENDIF}", false},
        {"{$IFDEF PROFILE}Ticlink.TicStop; Try; Ticlink.TicEnter(Self,3 or $5460); {$ENDIF}", false},
        {"{$IFDEF PROFILE}Ticlink.TicStop; Try; Ticlink.TicEnter(NIL,3); {$ENDIF}", false},
        {"{$IFDEF PROFILE}Trace('x');{$ENDIF}", false},
        {"{$ifdef profile}finally; Ticlink.TicExit(3); end;{$endif}", false},
        {ExitBlock("Ticlink", 3) + "x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsEntryOrExitBlock(c.text), c.ours) << c.text;
}

TEST(Markup, UsesPatchReplacesTheSemicolon) {
    struct Case {
        std::string raw;
        std::int32_t pos;
        std::string want;
    };
    // The position is the 1-based index of the semicolon: in "uses A; var x: Integer;" it is 7.
    // Only that semicolon is replaced, and the text after it stays unchanged.
    const Case cases[] = {
        {"  Forms, Unit1;", 15, "  Forms, Unit1{$IFNDEF PROFILE};{$ELSE}{},Ticlink, Ticlive;{$ENDIF}"},
        {"uses A; var x: Integer;", 7,
         "uses A{$IFNDEF PROFILE};{$ELSE}{},Ticlink, Ticlive;{$ENDIF} var x: Integer;"},
        // A position that holds no character leaves the line alone.
        {"uses A;", 0, "uses A;"},
        {"uses A;", 8, "uses A;"},
    };
    for (const Case& c : cases) EXPECT_EQ(UsesPatchLine(c.raw, c.pos, kUsesUnitList), c.want) << c.raw;
    // The patch line always ends with the closing marker when the ";" ended the line.
    const std::string s = UsesPatchLine("uses Forms;", 11, kUsesUnitList);
    // The last eight characters are the closing marker.
    EXPECT_EQ(s.substr(s.size() - 8), "{$ENDIF}");
}

// The cleaner knows inserted text by its exact form only: a look-alike is the user's text.
TEST(Markup, InsertedLinesAreKnownExactly) {
    const struct {
        std::string line;
        // The second argument of IsInsertedLine is the run's uses list, so a uses line built from
        // "Ticlink" alone matches when the run was given that list. A redirect line holds the
        // user's call, so it is never taken as inserted.
        bool ours;
    } cases[] = {
        {MarkupHeaderLine(1, true), true},
        {MarkupHeaderLine(3, false), true},
        {KeepUnitLine(), true},
        {OptimisationOffLine(), true},
        {ExceptionsSwitchLine(), true},
        {ImplUsesLine(kUsesUnitList), true},
        {ImplUsesLine("Ticlink"), true},  // the list the run was given
        {RequiresPatchAbsent(), true},
        {OnlineWrapLine2Open(), true},
        {EntryBlock("Ticlink", true, 9, "$00010000"), true},
        {JoinLine(0), true},
        {"{$IFDEF PROFILE} {$WARNINGS OFF} {$ENDIF}", false},
        {"{$IFDEF PROFILE} {$O-} {$ENDIF}", false},
        {"{$IFDEF PROFILE}USES Ticlive;{$ENDIF}", false},
        {"{$IFDEF PROFILE} x {$ENDIF}", false},
        {" " + KeepUnitLine(), false},
        {KeepUnitLine() + " ", false},
        {"{$ifdef profile} { Do NOT Delete Ticlink !!! } {$endif}", false},
        {RedirectLine1("  Application.ProcessMessages;", 3, 27, RedirectKind::ProcessMessages, "Ticlink"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsInsertedLine(c.line, "Ticlink"), c.ours) << c.line;
}

TEST(Markup, JoinLineCarriesItsBlanks) {
    // Counts from 0 up to 123456 go through JoinLine and come back through the out parameter.
    for (std::int32_t n : {0, 7, 255, 123456}) {
        std::int32_t got = -1;
        EXPECT_TRUE(IsJoinLine(JoinLine(n), got)) << n;
        EXPECT_EQ(got, n);
    }
    const std::string j = JoinLine(12);
    std::int32_t got = 0;
    // A leading zero, no digits, ten digits, a capital in "less" or a blank at either end each
    // make IsJoinLine return false.
    for (const std::string& bad :
         {j + " ", " " + j, std::string(j).replace(j.find("12"), 2, "012"), std::string(j).replace(j.find("12"), 2, ""),
          std::string(j).replace(j.find("12"), 2, "1234567890"), std::string(j).replace(j.find("less"), 4, "Less")})
        EXPECT_FALSE(IsJoinLine(bad, got)) << bad;
}

TEST(Markup, UsesPatchIsRepairedOnlyAsWritten) {
    struct Case {
        std::string line;
        std::string want;
    };
    const std::string patch = UsesPatchText(kUsesUnitList);
    // The patch is turned back into ";" at each place it occurs, for the package list as well. An
    // empty want means no repair is expected: the call returns false and leaves the line as it
    // was, for example after a blank is added to the unit list.
    const Case cases[] = {
        {"uses A" + patch + " // c", "uses A; // c"},
        {"requires rtl" + UsesPatchText(kMeasurePackage), "requires rtl;"},
        {"uses A" + patch + " var x" + patch, "uses A; var x;"},
        {"uses A{$IFNDEF PROFILE};{$ELSE}{}, Ticlink, Ticlive;{$ENDIF}", ""},
        {"uses A{$IFNDEF PROFILE};{$ELSE}{},Dbg;{$ENDIF}", ""},
        {"uses A{$IFNDEF PROFILE};{$ELSE}{},Ticlink, Ticlive; {$ENDIF}", ""},
    };
    for (const Case& c : cases) {
        std::string line = c.line;
        EXPECT_EQ(RepairUsesPatch(line, kUsesUnitList), !c.want.empty()) << c.line;
        EXPECT_EQ(line, c.want.empty() ? c.line : c.want) << c.line;
    }
}

// Files an earlier build instrumented hold the entry and exit texts within lines.
TEST(Markup, TextsWithinALineComeOut) {
    // The entry and exit blocks are removed without leaving a blank, so "begin" plus the entry
    // block plus " x := 1;" becomes "begin x := 1;".
    const std::string entry = EntryBlock("Ticlink", false, 2, "$54600000"), exit = ExitBlock("Ticlink", 2);
    std::string line = "procedure A; begin" + entry + " x := 1;" + exit + "end;";
    EXPECT_TRUE(TakeOutTextsWithin(line));
    EXPECT_EQ(line, "procedure A; begin x := 1;end;");
    // A conditional block the user wrote makes the call return false and stays in the line.
    std::string user = "x := 1; {$IFDEF PROFILE} T; {$ENDIF} y;";
    EXPECT_FALSE(TakeOutTextsWithin(user));
    EXPECT_EQ(user, "x := 1; {$IFDEF PROFILE} T; {$ENDIF} y;");
}

TEST(Markup, TrailingCommentSkipsStringsAndClosedComments) {
    struct Case {
        std::string text;
        std::int32_t want;
    };
    // The result is the 1-based start of a comment that runs to the end of the line, or 0 if there
    // is none. "// " inside quotes and comments closed before the end are skipped, so "; (* a *) {
    // b } // c" gives 17. A "{" or "(*" left open counts as trailing.
    const Case cases[] = {
        {"; // wait", 3},
        {"//x", 1},
        {"; s := '//';", 0},
        {"(PChar(s), 'T', 0); { ok }", 0},
        {"; (* open", 3},
        {"; { open", 3},
        {"; (* a *) { b } // c", 17},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(FindTrailingComment(c.text), c.want) << c.text;
}

TEST(Markup, RedirectPairPlacesEndifBeforeTheComment) {
    struct Case {
        std::string raw;
        RedirectKind kind;
        std::string line1, line2;
    };
    const Case cases[] = {
        {"  Application.ProcessMessages; // wait", RedirectKind::ProcessMessages,
         "{$IFDEF PROFILE}  Ticlink.ProcessMessages; {$ENDIF}// wait",
         "{$IFNDEF PROFILE}  Application.ProcessMessages; {$ENDIF}// wait"},
        {"Application.ProcessMessages//x", RedirectKind::ProcessMessages,
         "{$IFDEF PROFILE}Ticlink.ProcessMessages{$ENDIF}//x",
         "{$IFNDEF PROFILE}Application.ProcessMessages{$ENDIF}//x"},
        {"Application.ProcessMessages; s := '//';", RedirectKind::ProcessMessages,
         "{$IFDEF PROFILE}Ticlink.ProcessMessages; s := '//';{$ENDIF}",
         "{$IFNDEF PROFILE}Application.ProcessMessages; s := '//';{$ENDIF}"},
        {"Application.MessageBox(PChar(s), 'T', 0); { ok }", RedirectKind::MessageBox,
         "{$IFDEF PROFILE}Ticlink.AMessageBox(PChar(s), 'T', 0); { ok }{$ENDIF}",
         "{$IFNDEF PROFILE}Application.MessageBox(PChar(s), 'T', 0); { ok }{$ENDIF}"},
        {"if b then application.handlemessage else Beep;", RedirectKind::HandleMessage,
         "{$IFDEF PROFILE}if b then Ticlink.HandleMessage else Beep;{$ENDIF}",
         "{$IFNDEF PROFILE}if b then application.handlemessage else Beep;{$ENDIF}"},
        // The dialog calls stay as written, qualified with the unit.
        {"  r := MessageDlg('Q', mtInformation, [mbOK], 0); (* x *)", RedirectKind::MessageDlg,
         "{$IFDEF PROFILE}  r := Ticlink.MessageDlg('Q', mtInformation, [mbOK], 0); (* x *){$ENDIF}",
         "{$IFNDEF PROFILE}  r := MessageDlg('Q', mtInformation, [mbOK], 0); (* x *){$ENDIF}"},
    };
    for (const Case& c : cases) {
        // ASCII upper-casing lets the upper-case call names match lower-case source such as
        // "application.handlemessage".
        const std::string up = [&] {
            std::string u = c.raw;
            for (char& ch : u)
                if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
            return u;
        }();
        const std::string_view name = RedirectCallName(c.kind);
        // The 1-based position and the name's length are what RedirectLine1 and RedirectLine2
        // take. A name not found leaves p not above zero, and the assertion then stops that case.
        const std::int32_t p = static_cast<std::int32_t>(up.find(name)) + 1;
        ASSERT_GT(p, 0) << c.raw;
        const std::int32_t n = static_cast<std::int32_t>(name.size());
        EXPECT_EQ(RedirectLine1(c.raw, p, n, c.kind, kMeasureUnit), c.line1);
        EXPECT_EQ(RedirectLine2(c.raw, p, n), c.line2);
    }
}

TEST(Markup, RedirectCallTable) {
    // RedirectKindAt indexes the call table, so index 0 is the process-messages call and index 5
    // is the short dialog name.
    EXPECT_EQ(RedirectCallName(RedirectKindAt(0)), "APPLICATION.PROCESSMESSAGES");
    EXPECT_EQ(RedirectCallName(RedirectKindAt(5)), "MESSAGEDLG");
    // Only kinds marked as statements are checked both ways here: HandleMessage is one, and
    // MessageDlgPosHelp is not.
    EXPECT_TRUE(RedirectIsStatement(RedirectKind::HandleMessage));
    EXPECT_FALSE(RedirectIsStatement(RedirectKind::MessageDlgPosHelp));
    // The longer dialog names are tried before the short one they contain.
    EXPECT_EQ(RedirectCallName(RedirectKind::MessageDlgPosHelp), "MESSAGEDLGPOSHELP");
    EXPECT_EQ(RedirectCallName(RedirectKind::MessageDlgPos), "MESSAGEDLGPOS");
}

}  // namespace
}  // namespace kes
