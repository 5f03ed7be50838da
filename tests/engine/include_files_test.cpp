// Include files: finding the directive and its name, the search, the level stack with one
// backup per level, and the restore of every open level when a file is given up.
#include "instrumenter/engine/conditions/include_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>

#include "engine/source_fixture.h"
#include "instrumenter/engine/conditions/defines.h"
#include "instrumenter/engine/reading/markup.h"
#include "instrumenter/engine/reading/source_io.h"
#include "instrumenter/engine/walk/walker.h"
#include "instrumenter/engine/reading/inserted_text_removal.h"
#include "instrumenter/engine/reading/source_commit.h"
#include "support/safe_save.h"

namespace kes {
namespace {

using testing::Crlf;
using testing::FullDiskFor;
using testing::ListDir;
using testing::ReadBytes;
using testing::SourceFixture;
using testing::WriteBytes;

// ASCII upper-casing only. FindIncludeDirective gets the upper-cased copy and ExtractIncludeName
// the original line, so the name keeps its case; the two positions agree because both have the
// same length.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

TEST(IncludeFiles, FindsTheLastDirectiveOutsideCommentsAndStrings) {
    struct Case {
        std::string line;
        std::int32_t pos;
    };
    const std::vector<Case> cases = {
        {"{$I a.inc}", 5},
        {"{$INCLUDE a.inc}", 11},
        {"(*$I a.inc*)", 6},
        {"(*$INCLUDE a.inc*)", 12},
        {"\t{$i a.inc}", 6},
        {"x := 1; {$I a.inc} {$I b.inc}", 24},
        {"// {$I a.inc}", 0},
        {"{ {$I a.inc} }", 0},
        {"(* {$I a.inc} *)", 0},
        {"s := '{$I a.inc}';", 0},
        {"{$I+} {$I-}", 0},
        {"{$IFDEF X} {$I a.inc}", 16},
        {"", 0},
        {"plain code;", 0},
    };
    // A new fixture per case keeps comment state left by one line from hiding the next case's
    // directive; each call must keep the line's length and leave no comment open.
    for (const Case& c : cases) {
        SourceFixture f;
        std::string s = Upper(c.line);
        const std::size_t len = s.size();
        EXPECT_EQ(FindIncludeDirective(f.e, s), c.pos) << c.line;
        EXPECT_EQ(s.size(), len) << c.line;
        EXPECT_EQ(f.e.Scanner.Comment.Open, OpenComment::None) << c.line;
    }
}

// Comment state survives between calls. After "(* START" a directive before "*)" is hidden and the
// one after it is found at 19. With nesting, the brace of {$I A.INC} inside an open brace comment
// adds a level, so only the next "}" ends it and C.INC is found at 7.
TEST(IncludeFiles, CommentsOpenAcrossLinesHideDirectives) {
    SourceFixture f;
    std::string a = "X := 1; (* START";
    EXPECT_EQ(FindIncludeDirective(f.e, a), 0);
    EXPECT_EQ(f.e.Scanner.Comment.Open, OpenComment::Paren);
    std::string b = "{$I A.INC} *) {$I B.INC}";
    EXPECT_EQ(FindIncludeDirective(f.e, b), 19);
    EXPECT_NE(f.e.Scanner.Comment.Open, OpenComment::Paren);
    std::string c = "{ OPEN";
    EXPECT_EQ(FindIncludeDirective(f.e, c), 0);
    // Comments nest in a Free Pascal project's mode: the "}" closes the directive's own level.
    std::string d = "{$I A.INC}";
    EXPECT_EQ(FindIncludeDirective(f.e, d), 0);
    EXPECT_EQ(f.e.Scanner.Comment.Open, OpenComment::Brace);
    std::string g = "} {$I C.INC}";
    EXPECT_EQ(FindIncludeDirective(f.e, g), 7);
    // In Delphi mode they do not: the "}" of that line closes the comment.
    std::string m = "{$MODE DELPHI}", h = "{ OPEN", k = "{$I A.INC}";
    // A {$MODE DELPHI} line read by FindIncludeDirective turns brace nesting off for the calls
    // that follow.
    FindIncludeDirective(f.e, m);
    FindIncludeDirective(f.e, h);
    EXPECT_EQ(FindIncludeDirective(f.e, k), 0);
    EXPECT_EQ(f.e.Scanner.Comment.Open, OpenComment::None);
}

// ExtractIncludeName reads the original line at the position found in its upper-cased copy.
// Doubled slashes become one and quotes keep blanks inside the name. A directive with no closing
// bracket, or an unclosed quote, gives an empty name.
TEST(IncludeFiles, ExtractsTheName) {
    struct Case {
        std::string line;
        std::string name;
    };
    const std::vector<Case> cases = {
        {"{$I a.inc}", "a.inc"},
        {"{$I   Mixed.Inc  }", "Mixed.Inc"},
        {"{$I 'my file.inc'}", "my file.inc"},
        {"{$I sub//dir//a.inc}", "sub/dir/a.inc"},
        {"(*$I b.inc*)", "b.inc"},
        {"{$I a.inc", ""},
        {"{$I 'a.inc}", ""},
        {"{$I a.inc} // it's here", "a.inc"},
        // The name as the compiler reads it: a doubled quote is one, "..." quotes too, and
        // without quotes the name ends at a blank.
        {"{$I 'q''x.inc'}", "q'x.inc"},
        {"{$I 'it''s ''here''.inc' }", "it's 'here'.inc"},
        {"{$INCLUDE \"dq name.inc\"}", "dq name.inc"},
        {"{$I \"say \"\"hi\"\".inc\"}", "say \"hi\".inc"},
        {"{$I a.inc trailing words}", "a.inc"},
        {"(*$I 'p''q.inc'*)", "p'q.inc"},
    };
    for (const Case& c : cases) {
        SourceFixture f;
        std::string up = Upper(c.line);
        const std::int32_t p = FindIncludeDirective(f.e, up);
        ASSERT_GT(p, 0) << c.line;
        // Preset to junk, so an expected empty name proves the call overwrites it.
        std::string name = "junk";
        ExtractIncludeName(c.line, p, name);
        EXPECT_EQ(name, c.name) << c.line;
    }
}

// Cleaning a unit through the walker's ProcessFile (units are cleaned by CleanSource).
std::int32_t CleanFile(SourceFixture& f, const std::string& path) {
    // Hands the file to ProcessFile with the same level and flag each time and returns its result
    // code unchanged.
    return ProcessFile(f.e, path, 1, false);
}

// Each file in the chain loses its markup header and the inserted PROFILE line, and no backup is
// left. The log adds one "--- " per level. Files in the walked directory appear by relative name,
// and two.inc and three.inc, found in lib, appear with their full path.
TEST(IncludeFiles, NestedIncludesAreCleanedWithTheirOwnBackupsAndLogged) {
    SourceFixture f;
    ::mkdir((f.dir / "lib").c_str(), 0755);
    f.e.SearchDirs = {f.dir.Path + "/lib/"};
    f.e.DirString->Directory = f.dir.Path + "/";  // the directory being walked
    const std::string header = Crlf({MarkupHeaderLine(1, false), MarkupHeaderLine(2, false), MarkupHeaderLine(3, false)});
    WriteBytes(f.dir / "u.pas", header + Crlf({"unit u;", "{$I one.inc}", "end."}));
    WriteBytes(f.dir / "one.inc", header + Crlf({"{$I two.inc}", "{$IFDEF PROFILE} {$WARNINGS OFF} {$ENDIF }", "one"}));
    WriteBytes(f.dir / "lib/two.inc", header + Crlf({"{$I three.inc}", "two"}));
    WriteBytes(f.dir / "lib/three.inc", header + Crlf({"three"}));
    EXPECT_EQ(CleanFile(f, f.dir / "u.pas"), 0);
    EXPECT_EQ(ReadBytes(f.dir / "u.pas"), Crlf({"unit u;", "{$I one.inc}", "end."}));
    EXPECT_EQ(ReadBytes(f.dir / "one.inc"), Crlf({"{$I two.inc}", "one"}));
    EXPECT_EQ(ReadBytes(f.dir / "lib/two.inc"), Crlf({"{$I three.inc}", "two"}));
    EXPECT_EQ(ReadBytes(f.dir / "lib/three.inc"), Crlf({"three"}));
    EXPECT_EQ(ListDir(f.dir.Path), (std::vector<std::string>{"lib", "one.inc", "u.pas"}));
    EXPECT_EQ(ListDir(f.dir / "lib"), (std::vector<std::string>{"three.inc", "two.inc"}));
    const std::vector<std::string> tail(f.sink.Lines.end() - 4, f.sink.Lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"   --- u.pas", "   --- --- one.inc",
                                              "   --- --- --- " + f.dir.Path + "/lib/two.inc",
                                              "   --- --- --- --- " + f.dir.Path + "/lib/three.inc"}));
    EXPECT_EQ(f.e.ErrorCount, 0);
    EXPECT_EQ(f.e.IncludeLevel, 0);
}

TEST(IncludeFiles, NamesAreFoundAsTheCompilerFindsThem) {
    SourceFixture f;
    ::mkdir((f.dir / "inc").c_str(), 0755);
    f.e.DirString->Directory = f.dir.Path + "/";
    for (const char* n : {"fphelper.inc", "UPPER.INC", "MiXed.inc", "inc/nest.inc"})
        WriteBytes(f.dir / n, Crlf({n}));
    WriteBytes(f.dir / "inc/outer.inc", Crlf({"{$I nest.inc}"}));
    // Other letter cases (as written, lower, upper), "\" as a separator, an include found
    // beside the include file that holds it, and the texts the compiler inserts itself.
    const std::string unit = Crlf({"unit u;", "{$I FPHelper.inc}", "{$I upper.inc}", "{$I inc\\outer.inc}",
                                   "{$I mixed.inc}", "s := {$I %DATE%};", "s := {$INCLUDE %FPCVERSION%};", "end."});
    WriteBytes(f.dir / "u.pas", unit);
    // The "called by" part of a missing-file message names UnitNames[0].
    f.e.UnitNames[0] = "u";
    EXPECT_EQ(CleanFile(f, f.dir / "u.pas"), 0);
    EXPECT_EQ(ReadBytes(f.dir / "u.pas"), unit);
    const std::vector<std::string> tail(f.sink.Lines.end() - 6, f.sink.Lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"   --- u.pas", "   --- --- fphelper.inc", "   --- --- UPPER.INC",
                                              "   --- --- inc/outer.inc",
                                              "   --- --- --- " + f.dir.Path + "/inc/nest.inc",
                                              "*** Can not find: mixed.inc (called by u)"}));
    EXPECT_EQ(f.e.ErrorCount, 1);
    EXPECT_EQ(ListDir(f.dir / "inc"), (std::vector<std::string>{"nest.inc", "outer.inc"}));
}

// Only the file's own directives decide what is active: the condition level and WINDOWS set before
// ProcessFile are discarded, so WINDOWS is undefined inside it. Missing includes in inactive code
// are silent. other.inc exists, so it is cleaned although it sits under WINDOWS, and its missing
// gone_too.inc stays silent.
TEST(IncludeFiles, CleaningIsSilentOnlyAboutIncludesOfInactiveBranches) {
    SourceFixture f;
    f.e.DirString->Directory = f.dir.Path + "/";
    f.e.DefinitionsSetting = "LINUX";
    const std::string header = Crlf({MarkupHeaderLine(1, false), MarkupHeaderLine(2, false), MarkupHeaderLine(3, false)});
    // An include that exists is followed in any branch (instrumenting an earlier run with other
    // definitions may have marked it); a missing one is an error in active code only.
    WriteBytes(f.dir / "other.inc", header + Crlf({"{$I gone_too.inc}", "other"}));
    const std::vector<std::string> unit = {
        "unit u;", "{$IFDEF WINDOWS}", "{$I win.inc}", "{$I other.inc}", "{$ELSE}", "{$I missing.inc}", "{$ENDIF}",
        // Of several directives on a line the last one counts.
        "{$IF DEFINED(LINUX) AND NOT DEFINED(CPU32)}{$I on.inc}{$ELSE}{$I off.inc}{$ENDIF}",
        "{$IFDEF WINDOWS}{$I off.inc}{$ELSE}{$I on.inc}{$ENDIF}",
        "{$IFDEF LINUX}{$DEFINE LOCAL}{$ENDIF}", "{$IFNDEF LOCAL}{$I local.inc}{$ENDIF}",
        "(* {$IFDEF WINDOWS} *) {$I shown.inc}", "end."};
    WriteBytes(f.dir / "u.pas", header + Crlf(unit));
    f.e.UnitNames[0] = "u";
    // Neither conditions nor definitions of the file before count for this one.
    f.e.Conditions.CondLevel = 1;
    f.e.Conditions.CondState[1] = false;
    Define(f.e, "WINDOWS");
    EXPECT_EQ(CleanFile(f, f.dir / "u.pas"), 0);
    EXPECT_EQ(ReadBytes(f.dir / "u.pas"), Crlf(unit));
    EXPECT_EQ(ReadBytes(f.dir / "other.inc"), Crlf({"{$I gone_too.inc}", "other"}));
    // missing.inc is in the active ELSE branch, on.inc is the last directive of an active ELSE,
    // and shown.inc is active because the IFDEF before it sits inside a comment; win.inc and
    // local.inc stay silent.
    EXPECT_EQ(f.ErrorLines(), (std::vector<std::string>{"*** Can not find: missing.inc (called by u)",
                                                        "*** Can not find: on.inc (called by u)",
                                                        "*** Can not find: shown.inc (called by u)"}));
    EXPECT_EQ(f.e.ErrorCount, 3);

    // A program file is cleaned through the unit driver: the same after its uses clause.
    f.e.MainExt = ".lpr";
    const std::vector<std::string> program = {"program p;", "uses u;", "{$IFDEF WINDOWS}{$I win.inc}{$ENDIF}",
                                              "begin", "{$I active.inc}", "end."};
    WriteBytes(f.dir / "p.lpr", header + Crlf(program));
    EXPECT_EQ(ProcessFile(f.e, f.dir / "p.lpr", 1, true), 0);
    EXPECT_EQ(ReadBytes(f.dir / "p.lpr"), Crlf(program));
    EXPECT_EQ(f.ErrorLines().back(), "*** Can not find: active.inc (called by p)");
    EXPECT_EQ(f.e.ErrorCount, 4);
}

// 51 nested IFDEFs pass the 50-level condition stack, yet ProcessFile still returns 0 and the file
// loses its header line.
TEST(IncludeFiles, CleaningPastTheConditionBoundStillGivesTheFileBack) {
    SourceFixture f;
    f.e.DirString->Directory = f.dir.Path + "/";
    std::vector<std::string> unit = {"unit u;"};
    for (int i = 0; i < 51; ++i) unit.push_back("{$IFDEF WINDOWS}");
    unit.push_back("{$I deep.inc}");
    for (int i = 0; i < 51; ++i) unit.push_back("{$ENDIF}");
    unit.push_back("end.");
    WriteBytes(f.dir / "u.pas", Crlf({MarkupHeaderLine(1, false)}) + Crlf(unit));
    f.e.UnitNames[0] = "u";
    EXPECT_EQ(CleanFile(f, f.dir / "u.pas"), 0);
    EXPECT_EQ(ReadBytes(f.dir / "u.pas"), Crlf(unit));
    // Beyond the bound the conditions are unknown: the missing include counts.
    EXPECT_EQ(f.ErrorLines(), (std::vector<std::string>{"*** Can not find: deep.inc (called by u)"}));
}

// A directory named x.inc does not count as found, so the directive gets the missing-file message.
TEST(IncludeFiles, ADirectoryOfThatNameIsNoIncludeFile) {
    SourceFixture f;
    ::mkdir((f.dir / "x.inc").c_str(), 0755);
    WriteBytes(f.dir / "u.pas", Crlf({"{$I x.inc}", "end."}));
    f.e.UnitNames[0] = "u";
    EXPECT_EQ(CleanFile(f, f.dir / "u.pas"), 0);
    ASSERT_EQ(f.ErrorLines().size(), 1u);
    EXPECT_EQ(f.ErrorLines()[0], "*** Can not find: x.inc (called by u)");
    EXPECT_EQ(f.e.ErrorCount, 1);
}

// The FE FF byte-order mark marks UTF-16 big endian. Such an include is logged at its level and
// kept byte for byte, with no error and no backup, while the unit around it is still cleaned.
TEST(IncludeFiles, ABigEndianIncludeIsLeftAsItIsWithoutAMessage) {
    SourceFixture f;
    f.e.DirString->Directory = f.dir.Path + "/";
    const std::string be = std::string("\xFE\xFF\0x\0\r\0\n", 8);
    WriteBytes(f.dir / "be.inc", be);
    WriteBytes(f.dir / "u.pas", Crlf({"{$I be.inc}", "{$IFDEF PROFILE} {$WARNINGS OFF} {$ENDIF }", "end."}));
    EXPECT_EQ(CleanFile(f, f.dir / "u.pas"), 0);
    EXPECT_EQ(ReadBytes(f.dir / "be.inc"), be);
    EXPECT_EQ(ReadBytes(f.dir / "u.pas"), Crlf({"{$I be.inc}", "end."}));
    EXPECT_EQ(f.sink.Lines.back(), "   --- --- be.inc");
    EXPECT_EQ(f.e.ErrorCount, 0);
    EXPECT_EQ(ListDir(f.dir.Path), (std::vector<std::string>{"be.inc", "u.pas"}));
}

// Both directives open a.inc: the first visit removes its inserted line, the second finds nothing
// left to remove, and no backup remains.
TEST(IncludeFiles, TheSameIncludeTwiceIsProcessedTwice) {
    SourceFixture f;
    WriteBytes(f.dir / "u.pas", Crlf({"{$I a.inc}", "{$I a.inc}"}));
    WriteBytes(f.dir / "a.inc", Crlf({"{$IFDEF PROFILE} {$WARNINGS OFF} {$ENDIF }", "a"}));
    EXPECT_EQ(CleanFile(f, f.dir / "u.pas"), 0);
    EXPECT_EQ(ReadBytes(f.dir / "a.inc"), Crlf({"a"}));
    EXPECT_EQ(ListDir(f.dir.Path), (std::vector<std::string>{"a.inc", "u.pas"}));
    // The second visit finds the first one's backup: that is no leftover of a killed run.
    for (const std::string& line : f.sink.Lines) EXPECT_EQ(line.find("interrupted"), std::string::npos) << line;
    EXPECT_EQ(f.e.ErrorCount, 0);
}

// An existing a.inc_SAV stops a.inc from being touched and counts one error, while the unit is
// still cleaned and the old backup stays as it was.
TEST(IncludeFiles, ABackupThatExistsLeavesTheIncludeUntouched) {
    SourceFixture f;
    WriteBytes(f.dir / "u.pas", Crlf({"{$I a.inc}", "{$IFDEF PROFILE} {$WARNINGS OFF} {$ENDIF }", "u"}));
    WriteBytes(f.dir / "a.inc", Crlf({"{$IFDEF PROFILE} {$WARNINGS OFF} {$ENDIF }", "a"}));
    WriteBytes(f.dir / "a.inc_SAV", "older original\r\n");
    EXPECT_EQ(CleanFile(f, f.dir / "u.pas"), 0);
    EXPECT_EQ(ReadBytes(f.dir / "u.pas"), Crlf({"{$I a.inc}", "u"}));
    EXPECT_EQ(ReadBytes(f.dir / "a.inc"), Crlf({"{$IFDEF PROFILE} {$WARNINGS OFF} {$ENDIF }", "a"}));
    EXPECT_EQ(ReadBytes(f.dir / "a.inc_SAV"), "older original\r\n");
    EXPECT_EQ(f.e.ErrorCount, 1);
}

// A chain of include files n deep below u.pas, each with one inserted line.
std::map<std::string, std::string> MakeChain(SourceFixture& f, int n) {
    // u.pas includes i1.inc, and each level includes the next up to n, each starting with one
    // inserted PROFILE line. The returned map holds the original bytes to compare against after a
    // put back.
    std::map<std::string, std::string> files;
    files["u.pas"] = Crlf({"{$IFDEF PROFILE} {$WARNINGS OFF} {$ENDIF }", "{$I i1.inc}", "end."});
    for (int i = 1; i <= n; ++i) {
        std::vector<std::string> lines = {"{$IFDEF PROFILE} {$WARNINGS OFF} {$ENDIF }", "level " + std::to_string(i)};
        if (i < n) lines.push_back("{$I i" + std::to_string(i + 1) + ".inc}");
        files["i" + std::to_string(i) + ".inc"] = Crlf(lines);
    }
    for (const auto& [name, bytes] : files) WriteBytes(f.dir / name, bytes);
    return files;
}

// Thirty levels below u.pas are cleaned normally. The thirty-first puts back the whole chain byte
// for byte, leaves no backup, logs one error naming i31.inc and returns the include level to 0.
TEST(IncludeFiles, ThirtyLevelsWorkAndTheThirtyFirstGivesUpTheWholeFile) {
    {
        SourceFixture f;
        MakeChain(f, 30);
        EXPECT_EQ(CleanFile(f, f.dir / "u.pas"), 0);
        EXPECT_EQ(ReadBytes(f.dir / "i30.inc"), Crlf({"level 30"}));
        EXPECT_EQ(f.e.ErrorCount, 0);
    }
    SourceFixture f;
    const auto files = MakeChain(f, 31);
    EXPECT_EQ(CleanFile(f, f.dir / "u.pas"), kFilePutBack);
    for (const auto& [name, bytes] : files) EXPECT_EQ(ReadBytes(f.dir / name), bytes) << name;
    EXPECT_EQ(ListDir(f.dir.Path).size(), files.size());  // no backup left anywhere
    ASSERT_EQ(f.ErrorLines().size(), 1u);
    EXPECT_NE(f.ErrorLines()[0].find("i31.inc"), std::string::npos);
    EXPECT_EQ(f.e.ErrorCount, 1);
    EXPECT_EQ(f.e.IncludeLevel, 0);
}

TEST(IncludeFiles, AFullDiskInTheMiddlePutsEveryFileBack) {
    SourceFixture f;
    const auto files = MakeChain(f, 3);
    // Include files are saved after the file that includes them: u.pas and i3.inc are written
    // when the save of i2.inc fails, and both are taken back.
    FullDiskFor full("i2.inc");
    // SetSaveOps returns the operations it replaces; they go back right after the call, so the
    // failing save affects this run only.
    SaveOps* old = SetSaveOps(&full);
    const std::int32_t r = CleanFile(f, f.dir / "u.pas");
    SetSaveOps(old);
    // The failure comes back as kErrSaveFailed, with every file, including those already written,
    // restored and one error line.
    EXPECT_EQ(r, kErrSaveFailed);
    for (const auto& [name, bytes] : files) EXPECT_EQ(ReadBytes(f.dir / name), bytes) << name;
    EXPECT_EQ(ListDir(f.dir.Path).size(), files.size());
    EXPECT_EQ(f.ErrorLines().size(), 1u);
}

TEST(IncludeFiles, AFilePutBackTakesBackTheIncludesItClosed) {
    // A .pas file without a unit header is put back by the unit driver after its include
    // file was read, instrumented and closed; nothing would ever clean that include file.
    SourceFixture f;
    const std::string frag = Crlf({"{ a fragment }", "{$I part.inc}", "Targets.Add('x');"});
    const std::string part = Crlf({"procedure Q;", "begin", "end;"});
    WriteBytes(f.dir / "frag.pas", frag);
    WriteBytes(f.dir / "part.inc", part);
    f.e.DirString->Directory = f.dir.Path + "/";
    // Processed at level 0, the fragment returns kFilePutBack; both files keep their bytes and no
    // backup remains.
    EXPECT_EQ(ProcessFile(f.e, f.dir / "frag.pas", 0, false), kFilePutBack);
    EXPECT_EQ(ReadBytes(f.dir / "frag.pas"), frag);
    EXPECT_EQ(ReadBytes(f.dir / "part.inc"), part);
    EXPECT_EQ(ListDir(f.dir.Path), (std::vector<std::string>{"frag.pas", "part.inc"}));
}

TEST(IncludeFiles, GiveUpDeepInsideRestoresEveryOpenLevel) {
    SourceFixture f;
    auto files = MakeChain(f, 3);
    files["i3.inc"] = Crlf({"level 3", "LIMIT", "after"});
    WriteBytes(f.dir / "i3.inc", files["i3.inc"]);
    // A driver that meets a table bound in i3.inc.
    std::string backup, scratch, bom;
    std::int32_t trim = 0;
    bool u16 = false, mark = false;
    ResetGiveUp(f.e);
    ASSERT_EQ(OpenSourcePair(f.e, f.dir / "u.pas", backup, true, bom, trim, u16, mark, 0), 0);
    ASSERT_EQ(OpenSourcePair(f.e, f.dir / "u.pas", scratch, false, bom, trim, u16, mark, 1), 0);
    f.e.CleanMode = true;
    std::string line;
    int seenLevel = 0;
    while (!AtEndOfSource(f.e)) {
        if (GetSourceLine(f.e, line)) break;
        // At the LIMIT line the include level is 3, one for each of i1, i2 and i3 below u.pas;
        // continue keeps that line out of the output.
        if (line == "LIMIT") {
            seenLevel = f.e.IncludeLevel;
            GiveUpFile(f.e, "*** Too many conditions in i3.inc");
            continue;
        }
        WriteSourceLine(f.e, line);
        std::string up = Upper(line);
        const std::int32_t p = FindIncludeDirective(f.e, up);
        std::string name;
        if (p > 0) ExtractIncludeName(line, p, name);
        // Opening the include makes the following GetSourceLine calls read from it, one level
        // deeper.
        if (!name.empty()) f.e.IncFiler->OpenInclude(f.e, name);
    }
    EXPECT_EQ(seenLevel, 3);
    ASSERT_TRUE(FileGivenUp(f.e));
    // Puts back every level still open, so all four files regain their original bytes, no backup
    // is left, and the level returns to 0.
    RestoreOpenLevels(f.e);
    for (const auto& [name, bytes] : files) EXPECT_EQ(ReadBytes(f.dir / name), bytes) << name;
    EXPECT_EQ(ListDir(f.dir.Path).size(), files.size());
    EXPECT_EQ(f.e.IncludeLevel, 0);
    EXPECT_EQ(f.e.ErrorCount, 1);
}

// A read-only include file is never rewritten. Followed as it is, it leaves the including
// file free to be processed; should it have to change, the including file is put back.
TEST(IncludeFiles, AReadOnlyIncludeIsFollowedButNeverRewritten) {
    struct Case {
        const char* what;
        std::string inc;
        // Whether u.pas is expected cleaned (kFileDone) or put back (kFilePutBack).
        bool unitDone;
    };
    const std::vector<Case> cases = {
        {"nothing to clean in it (LF line ends)", "{ settings }\n{$H+}\n", true},
        {"inserted lines in it", Crlf({"{$IFDEF PROFILE} {$WARNINGS OFF} {$ENDIF }", "a"}), false},
    };
    for (const Case& c : cases) {
        SourceFixture f;
        const std::string unit = Crlf({"{$IFDEF PROFILE} {$WARNINGS OFF} {$ENDIF }", "{$I ro.inc}", "u"});
        WriteBytes(f.dir / "u.pas", unit);
        WriteBytes(f.dir / "ro.inc", c.inc);
        ::chmod((f.dir / "ro.inc").c_str(), 0444);
        // The inode and mode read before and after show the file was neither replaced by a new one
        // nor given other permissions.
        struct stat before {};
        ::stat((f.dir / "ro.inc").c_str(), &before);
        const std::int32_t r = CleanFile(f, f.dir / "u.pas");
        struct stat after {};
        ::stat((f.dir / "ro.inc").c_str(), &after);
        EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
        EXPECT_EQ(ReadBytes(f.dir / "ro.inc"), c.inc) << c.what;
        EXPECT_EQ(after.st_mode & 0777, 0444u) << c.what;
        EXPECT_EQ(ListDir(f.dir.Path), (std::vector<std::string>{"ro.inc", "u.pas"})) << c.what;
        // With nothing to remove from ro.inc the unit is cleaned and no error is counted. Once
        // ro.inc would need rewriting, u.pas is put back with a message naming the include's full
        // path.
        if (c.unitDone) {
            EXPECT_EQ(r, kFileDone) << c.what;
            EXPECT_EQ(ReadBytes(f.dir / "u.pas"), Crlf({"{$I ro.inc}", "u"})) << c.what;
            EXPECT_EQ(f.e.ErrorCount, 0) << c.what;
        } else {
            EXPECT_EQ(r, kFilePutBack) << c.what;
            EXPECT_EQ(ReadBytes(f.dir / "u.pas"), unit) << c.what;
            EXPECT_EQ(f.ErrorLines(), std::vector<std::string>{"*** Include file " + f.dir / "ro.inc" +
                                                               " is read-only: u.pas put back unchanged"})
                << c.what;
            EXPECT_EQ(f.e.ErrorCount, 1) << c.what;
        }
    }
}

}  // namespace
}  // namespace kes
