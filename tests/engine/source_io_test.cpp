// The line reader and writer: round trips, the markup drop rules, the header, the special
// comments, and the failure paths that must leave every source as it was.
#include "instrumenter/engine/reading/source_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/source_fixture.h"
#include "instrumenter/engine/conditions/include_files.h"
#include "instrumenter/engine/reading/markup.h"
#include "support/safe_save.h"

namespace kes {
namespace {

using testing::Crlf;
using testing::FullDiskFor;
using testing::ListDir;
using testing::ModeOf;
using testing::PathExists;
using testing::ReadBytes;
using testing::SourceFixture;
using testing::WriteBytes;

// Opens level 0 as the walker does.
std::int32_t OpenLevelZero(EngineState& e, const std::string& path) {
    ResetGiveUp(e);
    e.IncludeLevel = 0;
    e.LineCounter[0] = 0;
    e.Reader.HeldLine = false;
    std::string backup, scratch, bom;
    std::int32_t trim = 0;
    bool utf16 = false, hasBom = false;
    std::int32_t r = OpenSourcePair(e, path, backup, true, bom, trim, utf16, hasBom, 0);
    if (r < 0) return r;
    r = OpenSourcePair(e, path, scratch, false, bom, trim, utf16, hasBom, 1);
    if (r < 0) CloseSourceLevel(e, 0, false);
    return r;
}

// Ends level 0 as the walker does: kept when the pass went through, else put back.
std::int32_t FinishLevelZero(EngineState& e) {
    if (FileGivenUp(e)) {
        RestoreOpenLevels(e);
        return kFilePutBack;
    }
    return CloseSourceLevel(e, 0, true);
}

// One pass of GetSourceLine / WriteSourceLine over a file. Instrumenting writes the header.
std::int32_t PassThrough(EngineState& e, const std::string& path, bool clean, bool* endedInRegion = nullptr) {
    std::int32_t r = OpenLevelZero(e, path);
    if (r < 0) return r;
    e.CleanMode = clean;
    e.Reader.HeaderPending = true;
    std::string line;
    bool region = false;
    while (!AtEndOfSource(e)) {
        if (GetSourceLine(e, line)) {
            region = true;
            break;
        }
        WriteSourceLine(e, line);
    }
    if (endedInRegion) *endedInRegion = region;
    return FinishLevelZero(e);
}

std::string Header(bool optOff = false) {
    return MarkupHeaderLine(1, optOff) + "\r\n" + MarkupHeaderLine(2, false) + "\r\n" +
           MarkupHeaderLine(3, false) + "\r\n";
}

// Lines of an instrumented file: Clean takes inserted text only from a file with the header.
std::vector<std::string> Marked(std::vector<std::string> lines) {
    lines.insert(lines.begin(), MarkupHeaderLine(1, false));
    return lines;
}

TEST(SourceIo, CleaningPassKeepsEveryEncodingByteForByte) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string expected;  // empty: the input itself
    };
    const std::string utf16 = std::string("\xFF\xFE", 2) + std::string("a\0\r\0\n\0b\0\r\0\n\0", 12);
    const std::vector<Case> cases = {
        {"CR LF", "unit a;\r\nend.\r\n", ""},
        {"LF", "unit a;\nend.\n", ""},
        {"lone CR", "a\rb\r", ""},
        {"LF without a final line end", "unit a;\nend.", ""},
        {"mixed: each line keeps its own end", "a\nb\r\nc\rd\n", ""},
        {"no final line end", "unit a;\r\nend.", ""},
        {"empty file", "", ""},
        {"UTF-8 mark only", "\xEF\xBB\xBF", ""},
        {"UTF-8 with mark", "\xEF\xBB\xBFunit \xC3\xA4;\r\n", ""},
        {"UTF-16 little endian", utf16, ""},
        {"8-bit bytes and a zero byte", std::string("x\xE4\0y\r\n", 6), ""},
    };
    for (const Case& c : cases) {
        SourceFixture f;
        const std::string path = f.dir / "a.pas";
        WriteBytes(path, c.bytes);
        EXPECT_EQ(PassThrough(f.e, path, true), 0) << c.what;
        EXPECT_EQ(ReadBytes(path), c.expected.empty() ? c.bytes : c.expected) << c.what;
        EXPECT_FALSE(PathExists(path + "_SAV")) << c.what;
        EXPECT_EQ(ListDir(f.dir.Path), std::vector<std::string>{"a.pas"}) << c.what;
    }
}

TEST(SourceIo, DropRulesTakeOutExactlyTheInsertedTexts) {
    struct Case {
        const char* what;
        std::vector<std::string> in;
        std::vector<std::string> out;  // empty: in itself
        // Split lines that Clean reports it could not join.
        std::int32_t unjoined = 0;
    };
    const std::string call = "  Application.ProcessMessages; // go";
    const std::vector<Case> cases = {
        {"header lines, both forms",
         {MarkupHeaderLine(1, true), MarkupHeaderLine(1, false), MarkupHeaderLine(2, false), MarkupHeaderLine(3, false),
          "unit a;"},
         {"unit a;"}},
        {"every line written on its own",
         {"a", EntryBlock("Ticlink", true, 2, "$54600000"), ExitBlock("Ticlink", 2), KeepUnitLine(),
          OptimisationOffLine(), ExceptionsSwitchLine(), ImplUsesLine(kUsesUnitList), RequiresPatchPresent(),
          RequiresPatchAbsent(), OnlineWrapLine1(), OnlineWrapLine2(), OnlineWrapLine2Open(), JoinLine(4),
          "{$IFDEF PROFILE}TicStop; Try; TicEnter(@self,3 or $54600000); {$ENDIF}", "b"},
         {"a", "b"}, 1},
        {"uses patches back to the clause end",
         {"uses A, B{$IFNDEF PROFILE};{$ELSE}{},Ticlink, Ticlive;{$ENDIF} // c",
          "requires rtl{$IFNDEF PROFILE};{$ELSE}{},Ticbundl;{$ENDIF}"},
         {"uses A, B; // c", "requires rtl;"}},
        {"redirect pair", {RedirectLine1(call, 3, 27, RedirectKind::ProcessMessages, "Ticlink"), RedirectLine2(call, 3, 27)},
         {call}},
        {"entry and exit texts an earlier build put within a line",
         {"begin" + EntryBlock("Ticlink", false, 2, "$54600000") + " x := 1; " + ExitBlock("Ticlink", 2) + "end;"},
         {"begin x := 1; end;"}},
        {"the parts of a split line joined again, padding off",
         {"procedure A; begin", JoinLine(18), EntryBlock("Ticlink", false, 2, "$54600000"),
          std::string(18, ' ') + "\tx := 1; { c }", JoinLine(32), ExitBlock("Ticlink", 2), std::string(32, ' ') + "end; // d",
          "next"},
         {"procedure A; begin\tx := 1; { c }end; // d", "next"}},
        {"a redirected call as a part",
         {"begin", JoinLine(5), EntryBlock("Ticlink", false, 2, "$54600000"),
          RedirectLine1("     " + call, 8, 27, RedirectKind::ProcessMessages, "Ticlink"), RedirectLine2("     " + call, 8, 27)},
         {"begin" + call}},
        {"a part whose padding was edited stays a line",
         {"begin", JoinLine(5), EntryBlock("Ticlink", false, 2, "$54600000"), "  x := 1;"}, {"begin", "  x := 1;"}, 1},
        {"a user's blocks of every form",
         {"{$IFDEF PROFILE} TicEnter(2); {$ENDIF}", "a {$IFDEF PROFILE}", "  Foo;", "{$ENDIF}",
          "{$IFDEF PROFILE}finally; Ticlink.TicExit(2); end; {$ENDIF}", "{$IFDEF PROFILE} {$WARNINGS OFF} {$ENDIF}",
          "uses A{$IFNDEF PROFILE};{$ELSE}{}, Ticlink;{$ENDIF}", "{$ifdef profile} x {$endif}", "{$IFDEF PROFILE} x"},
         {}},
        {"a join line's look-alike", {"a", "{$IFDEF PROFILE} { Line split here: Clean joins the next part, less 03 blanks } {$ENDIF}", "   b"}, {}},
        {"lines moved off their column by blanks",
         {"a", "  " + ImplUsesLine(kUsesUnitList), "\t" + EntryBlock("Ticlink", false, 2, "$54600000"),
          " \t " + ExitBlock("Ticlink", 2), "    " + MarkupHeaderLine(2, false), "b", "    " + JoinLine(1), " c",
          "  " + RedirectLine1(call, 3, 27, RedirectKind::ProcessMessages, "Ticlink"), "  " + RedirectLine2(call, 3, 27)},
         {"a", "b" + std::string("c"), call}},
        {"inserted texts in strings and comments",
         {"  writeln('{$IFNDEF PROFILE};{$ELSE}{},Ticlink, Ticlive;{$ENDIF}');",
          "  s := 'begin" + EntryBlock("Ticlink", false, 2, "$54600000") + "';",
          "  x; (* uses A{$IFNDEF PROFILE};{$ELSE}{},Ticlink, Ticlive;{$ENDIF} *) y;",
          "  x; // " + ExitBlock("Ticlink", 2) + " end;", "  (* a", "  b{$IFNDEF PROFILE};{$ELSE}{},Ticlink, Ticlive;{$ENDIF} *) c;",
          "  { d", "  e" + ExitBlock("Ticlink", 2) + "end; }",
          "  uses A{$IFNDEF PROFILE};{$ELSE}{},Ticlink, Ticlive;{$ENDIF} // in code: repaired"},
         {"  writeln('{$IFNDEF PROFILE};{$ELSE}{},Ticlink, Ticlive;{$ENDIF}');",
          "  s := 'begin" + EntryBlock("Ticlink", false, 2, "$54600000") + "';",
          "  x; (* uses A{$IFNDEF PROFILE};{$ELSE}{},Ticlink, Ticlive;{$ENDIF} *) y;",
          "  x; // " + ExitBlock("Ticlink", 2) + " end;", "  (* a", "  b{$IFNDEF PROFILE};{$ELSE}{},Ticlink, Ticlive;{$ENDIF} *) c;",
          "  { d", "  e" + ExitBlock("Ticlink", 2) + "end; }", "  uses A; // in code: repaired"}},
    };
    for (const Case& c : cases) {
        SourceFixture f;
        const std::string path = f.dir / "a.pas";
        WriteBytes(path, Crlf(Marked(c.in)));
        EXPECT_EQ(PassThrough(f.e, path, true), 0) << c.what;
        EXPECT_EQ(ReadBytes(path), Crlf(c.out.empty() ? c.in : c.out)) << c.what;
        EXPECT_EQ(f.e.ErrorCount, c.unjoined) << c.what;
        if (c.unjoined > 0) {
            const std::string last = f.sink.Lines.empty() ? std::string() : f.sink.Lines.back();
            EXPECT_NE(last.find("a.pas: line 1 was split by Instrument and Clean could not join it"), std::string::npos)
                << c.what << ": " << last;
        }
    }
}

// A file without the header is the user's: whatever looks like inserted text stays, when
// cleaning and when instrumenting, where it gives the file up, since after the header it would
// be taken.
TEST(SourceIo, AFileWithoutTheHeaderKeepsItsLookAlikes) {
    const std::string call = "  Application.ProcessMessages;";
    struct Case {
        std::vector<std::string> lines;
        int at;  // the line named when instrumenting
    };
    const std::vector<Case> cases = {
        {{"unit a;", OptimisationOffLine(), "b"}, 2},
        {{"unit a;", "b", "  " + ImplUsesLine(kUsesUnitList)}, 3},
        {{"unit a;", "uses A{$IFNDEF PROFILE};{$ELSE}{},Ticlink, Ticlive;{$ENDIF}"}, 2},
        {{"unit a;", "begin", JoinLine(5), "     x;"}, 2},
        {{"unit a;", "begin" + EntryBlock("Ticlink", false, 2, "$54600000") + " end;"}, 2},
        {{"unit a;", RedirectLine1(call, 3, 27, RedirectKind::ProcessMessages, "Ticlink"), RedirectLine2(call, 3, 27)}, 2},
        // The header's first line, further down.
        {{"unit a;", "b", MarkupHeaderLine(1, false)}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines[1]);
        for (const bool clean : {true, false}) {
            SourceFixture f;
            const std::string path = f.dir / "a.pas";
            WriteBytes(path, Crlf(c.lines));
            const std::int32_t r = PassThrough(f.e, path, clean);
            EXPECT_EQ(ReadBytes(path), Crlf(c.lines)) << (clean ? "Clean" : "Instrument");
            if (clean) continue;
            EXPECT_EQ(r, kFilePutBack);
            EXPECT_EQ(f.e.ErrorCount, 1);
            const std::string want =
                "*** a.pas: line " + std::to_string(c.at) + " holds a text that Clean would take for inserted text";
            bool said = false;
            for (const std::string& l : f.sink.Lines) said = said || l.rfind(want, 0) == 0;
            EXPECT_TRUE(said) << want;
        }
    }
}

// The reader looks at the next line only when it may be inserted text: the parts of a split
// line must come together whatever ends the lines and however the file is encoded.
TEST(SourceIo, SplitPartsAreJoinedUnderEveryLineEndAndEncoding) {
    std::vector<std::string> in = {"procedure A; begin", JoinLine(18), EntryBlock("Ticlink", false, 2, "$54600000"),
                                         std::string(18, ' ') + "x := 1;", JoinLine(25), ExitBlock("Ticlink", 2),
                                         std::string(25, ' ') + "end;", JoinLine(0), "b"};
    const std::vector<std::string> out = {"procedure A; beginx := 1;end;b"};
    in.insert(in.begin(), MarkupHeaderLine(1, false));
    auto joined = [](const std::vector<std::string>& lines, const std::string& end) {
        std::string s;
        for (const std::string& l : lines) s += l + end;
        return s;
    };
    auto utf16 = [](const std::string& text) {
        std::string s("\xFF\xFE", 2);
        for (char c : text) {
            s += c;
            s += '\0';
        }
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes, expected;
    };
    const std::vector<Case> cases = {
        {"CR LF", joined(in, "\r\n"), joined(out, "\r\n")},
        {"LF", joined(in, "\n"), joined(out, "\n")},
        {"lone CR", joined(in, "\r"), joined(out, "\r")},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + joined(in, "\n"), "\xEF\xBB\xBF" + joined(out, "\n")},
        {"UTF-16 little endian", utf16(joined(in, "\r\n")), utf16(joined(out, "\r\n"))},
    };
    for (const Case& c : cases) {
        SourceFixture f;
        const std::string path = f.dir / "a.pas";
        WriteBytes(path, c.bytes);
        EXPECT_EQ(PassThrough(f.e, path, true), 0) << c.what;
        EXPECT_EQ(ReadBytes(path), c.expected) << c.what;
    }
}

TEST(SourceIo, UnclosedBlockIsDeliveredLineByLineWithCounts) {
    SourceFixture f;
    const std::string path = f.dir / "a.pas";
    WriteBytes(path, Crlf({"{$IFDEF PROFILE} x", "b", "c"}));
    ASSERT_EQ(OpenLevelZero(f.e, path), 0);
    f.e.CleanMode = true;
    std::vector<std::string> got;
    std::vector<std::int32_t> counters;
    std::string line;
    int guard = 0;
    while (!AtEndOfSource(f.e) && ++guard < 10) {
        ASSERT_FALSE(GetSourceLine(f.e, line));
        got.push_back(line);
        counters.push_back(f.e.LineCounter[0]);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"{$IFDEF PROFILE} x", "b", "c"}));
    EXPECT_EQ(counters, (std::vector<std::int32_t>{1, 2, 3}));
    CloseSourceLevel(f.e, 0, false);
}

// The counter numbers the lines of the new file: a dropped line is not one of them, and the
// parts of a split line are one line until the writer splits them again.
TEST(SourceIo, LineCounterSkipsDroppedLinesAndCountsJoinedPartsOnce) {
    SourceFixture f;
    const std::string path = f.dir / "a.pas";
    WriteBytes(path, Crlf(Marked({"a", KeepUnitLine(), "b", "  x;", JoinLine(2), ExitBlock("Ticlink", 2), "  end;", "c"})));
    ASSERT_EQ(OpenLevelZero(f.e, path), 0);
    f.e.CleanMode = true;
    std::vector<std::string> got;
    std::vector<std::int32_t> counters;
    std::string line;
    while (!AtEndOfSource(f.e) && got.size() < 10) {
        ASSERT_FALSE(GetSourceLine(f.e, line));
        got.push_back(line);
        counters.push_back(f.e.LineCounter[0]);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "  x;end;", "c"}));
    EXPECT_EQ(counters, (std::vector<std::int32_t>{1, 2, 3, 4}));
    CloseSourceLevel(f.e, 0, false);
}

TEST(SourceIo, InstrumentingWritesOneHeaderAlsoTheSecondTime) {
    SourceFixture f;
    const std::string path = f.dir / "a.pas";
    WriteBytes(path, Crlf({"unit a;", "end."}));
    ASSERT_EQ(PassThrough(f.e, path, false), 0);
    EXPECT_EQ(ReadBytes(path), Header() + Crlf({"unit a;", "end."}));
    ASSERT_EQ(PassThrough(f.e, path, false), 0);
    EXPECT_EQ(ReadBytes(path), Header() + Crlf({"unit a;", "end."}));
    ASSERT_EQ(PassThrough(f.e, path, true), 0);
    EXPECT_EQ(ReadBytes(path), Crlf({"unit a;", "end."}));
}

TEST(SourceIo, OptimisationOnGivesTheOffVariantAndSwitchesTheDefines) {
    SourceFixture f;
    const std::string path = f.dir / "a.pas";
    WriteBytes(path, Crlf({"unit a;"}));
    f.e.Defines.OptOnFlag = true;
    ASSERT_EQ(PassThrough(f.e, path, false), 0);
    EXPECT_EQ(ReadBytes(path), Header(true) + Crlf({"unit a;"}));
    EXPECT_FALSE(f.e.Defines.OptOnFlag);
}

TEST(SourceIo, EmptyFileGetsNoHeader) {
    SourceFixture f;
    const std::string path = f.dir / "a.pas";
    WriteBytes(path, "");
    ASSERT_EQ(PassThrough(f.e, path, false), 0);
    EXPECT_EQ(ReadBytes(path), "");
}

TEST(SourceIo, ProfileNoRegions) {
    struct Case {
        const char* what;
        std::vector<std::string> in;
        std::vector<std::string> out;
        bool endedInRegion;
        bool activate;
    };
    const std::vector<Case> cases = {
        {"region copied, inserted lines dropped and repaired, header after it",
         {"//Profile-No", "{$IFDEF PROFILE} {$WARNINGS OFF} {$ENDIF }", "uses A{$IFNDEF PROFILE};{$ELSE}{},Ticlink, Ticlive;{$ENDIF}", "y //PROFILE-YES", "z"},
         {"//Profile-No", "uses A;", "y //PROFILE-YES", MarkupHeaderLine(1, false), MarkupHeaderLine(2, false),
          MarkupHeaderLine(3, false), "z"},
         false, false},
        {"region to the end", {"a", "//PROFILE-NO", "b"}, {"", "", "", "a", "//PROFILE-NO", "b"}, true, false},
        {"region ending with the last line adds no empty line", {"a", "//PROFILE-NO", "b //PROFILE-YES"},
         {"", "", "", "a", "//PROFILE-NO", "b //PROFILE-YES"}, true, false},
        {"region right after a region", {"a", "//PROFILE-NO", "//PROFILE-YES", "//PROFILE-NO", "b", "//PROFILE-YES", "c"},
         {"", "", "", "a", "//PROFILE-NO", "//PROFILE-YES", "//PROFILE-NO", "b", "//PROFILE-YES", "c"}, false, false},
        {"activate wins over no", {"a", "//PROFILE-ACTIVATE //PROFILE-NO", "b"},
         {"", "", "", "a", "//PROFILE-ACTIVATE //PROFILE-NO", "b"}, false, true},
    };
    for (const Case& c : cases) {
        SourceFixture f;
        const std::string path = f.dir / "a.pas";
        WriteBytes(path, Crlf(c.in));
        bool region = false;
        ASSERT_EQ(PassThrough(f.e, path, false, &region), 0) << c.what;
        std::vector<std::string> expected = c.out;
        if (expected.size() >= 3 && expected[0].empty()) {
            expected[0] = MarkupHeaderLine(1, false);
            expected[1] = MarkupHeaderLine(2, false);
            expected[2] = MarkupHeaderLine(3, false);
        }
        EXPECT_EQ(ReadBytes(path), Crlf(expected)) << c.what;
        EXPECT_EQ(region, c.endedInRegion) << c.what;
        EXPECT_EQ(f.e.Reader.ActivateFlag, c.activate) << c.what;
    }
}

TEST(SourceIo, ProfileNoIsOrdinaryWhenCleaning) {
    SourceFixture f;
    const std::string path = f.dir / "a.pas";
    WriteBytes(path, Crlf({"//PROFILE-NO", "{$IFDEF PROFILE} {$WARNINGS OFF} {$ENDIF }", "b"}));
    bool region = true;
    ASSERT_EQ(PassThrough(f.e, path, true, &region), 0);
    EXPECT_FALSE(region);
    EXPECT_EQ(ReadBytes(path), Crlf({"//PROFILE-NO", "b"}));
}

TEST(SourceIo, PeekHoldsOneLineThatIsDeliveredNext) {
    SourceFixture f;
    const std::string path = f.dir / "a.pas";
    WriteBytes(path, Crlf({"a", "", "c"}));
    ASSERT_EQ(OpenLevelZero(f.e, path), 0);
    std::string line;
    ReadRawLine(f.e, line);
    PeekSourceLine(f.e);
    EXPECT_TRUE(f.e.Reader.HeldLine);
    EXPECT_EQ(f.e.LineCounter[0], 1);
    ReadRawLine(f.e, line);
    EXPECT_EQ(line, "");
    EXPECT_EQ(f.e.LineCounter[0], 2);
    ReadRawLine(f.e, line);
    EXPECT_EQ(line, "c");
    EXPECT_TRUE(AtEndOfSource(f.e));
    CloseSourceLevel(f.e, 0, false);
    EXPECT_EQ(ReadBytes(path), Crlf({"a", "", "c"}));
}

TEST(SourceIo, AnExistingBackupIsNeverReplaced) {
    SourceFixture f;
    const std::string path = f.dir / "a.pas";
    WriteBytes(path, "new\r\n");
    WriteBytes(path + "_SAV", "the only original\r\n");
    EXPECT_EQ(PassThrough(f.e, path, true), kErrBackupExists);
    EXPECT_EQ(ReadBytes(path), "new\r\n");
    EXPECT_EQ(ReadBytes(path + "_SAV"), "the only original\r\n");
    ASSERT_EQ(f.ErrorLines().size(), 1u);
    EXPECT_NE(f.ErrorLines()[0].find(path + "_SAV"), std::string::npos);
    EXPECT_EQ(f.e.ErrorCount, 1);
}

TEST(SourceIo, BigEndianFileIsPutBackUnchanged) {
    SourceFixture f;
    const std::string path = f.dir / "a.pas";
    const std::string bytes = std::string("\xFE\xFF\0a\0\r\0\n", 8);
    WriteBytes(path, bytes);
    EXPECT_EQ(PassThrough(f.e, path, true), kErrBigEndian);
    EXPECT_EQ(ReadBytes(path), bytes);
    EXPECT_EQ(ListDir(f.dir.Path), std::vector<std::string>{"a.pas"});
}

TEST(SourceIo, OddByteUtf16FileIsPutBackWithALine) {
    SourceFixture f;
    const std::string path = f.dir / "a.pas";
    const std::string bytes = std::string("\xFF\xFE" "a\0\r\0\n\0b", 9);
    WriteBytes(path, bytes);
    EXPECT_EQ(PassThrough(f.e, path, true), kErrOpenFailed);
    EXPECT_EQ(ReadBytes(path), bytes);
    EXPECT_EQ(ListDir(f.dir.Path), std::vector<std::string>{"a.pas"});
    EXPECT_EQ(f.ErrorLines().size(), 1u);
}

TEST(SourceIo, PermissionBitsAreKept) {
    SourceFixture f;
    const std::string path = f.dir / "a.pas";
    WriteBytes(path, Crlf({"{$IFDEF PROFILE} {$WARNINGS OFF} {$ENDIF }", "a"}));
    ::chmod(path.c_str(), 0640);
    ASSERT_EQ(PassThrough(f.e, path, true), 0);
    EXPECT_EQ(ModeOf(path), 0640u);
    EXPECT_EQ(ReadBytes(path), Crlf({"a"}));
}

// A directory where no name may be added or renamed: read-only, or for root immutable.
bool LockDirectory(const std::string& dir, bool on) {
    if (::geteuid() != 0) return ::chmod(dir.c_str(), on ? 0555 : 0755) == 0;
    const std::string cmd = std::string("chattr ") + (on ? "+i" : "-i") + " '" + dir + "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
}

TEST(SourceIo, ASymbolicLinkStaysALinkAndItsTargetIsRewritten) {
    SourceFixture f;
    ::mkdir((f.dir / "real").c_str(), 0755);
    WriteBytes(f.dir / "real/target.pas", Crlf({"{$IFDEF PROFILE} {$WARNINGS OFF} {$ENDIF }", "a"}));
    ASSERT_EQ(::symlink("real/target.pas", (f.dir / "a.pas").c_str()), 0);
    ASSERT_EQ(PassThrough(f.e, f.dir / "a.pas", true), 0);
    struct stat st {};
    ASSERT_EQ(::lstat((f.dir / "a.pas").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadBytes(f.dir / "real/target.pas"), Crlf({"a"}));
    EXPECT_EQ(ListDir(f.dir / "real"), std::vector<std::string>{"target.pas"});
}

TEST(SourceIo, ReadOnlyDirectoryLeavesTheFileAlone) {
    SourceFixture f;
    const std::string path = f.dir / "a.pas";
    WriteBytes(path, "a\r\n");
    if (!LockDirectory(f.dir.Path, true)) GTEST_SKIP() << "cannot lock a directory here";
    const std::int32_t r = PassThrough(f.e, path, true);
    LockDirectory(f.dir.Path, false);
    EXPECT_EQ(r, kErrRename);
    EXPECT_EQ(ReadBytes(path), "a\r\n");
    EXPECT_EQ(ListDir(f.dir.Path), std::vector<std::string>{"a.pas"});
    EXPECT_EQ(f.e.ErrorCount, 1);
    ASSERT_GE(f.sink.Lines.size(), 2u);
    EXPECT_EQ(f.sink.Lines[f.sink.Lines.size() - 2], "*** Error at renaming of a.pas to a.pas_SAV");
    EXPECT_EQ(f.sink.Lines.back(), " --- Break");
}

TEST(SourceIo, FailedSaveBringsTheBackupBack) {
    SourceFixture f;
    const std::string path = f.dir / "a.pas";
    const std::string bytes = Crlf({"{$IFDEF PROFILE} {$WARNINGS OFF} {$ENDIF }", "a"});
    WriteBytes(path, bytes);
    FullDiskFor full("a.pas");
    SaveOps* old = SetSaveOps(&full);
    const std::int32_t r = PassThrough(f.e, path, true);
    SetSaveOps(old);
    EXPECT_EQ(r, kErrSaveFailed);
    EXPECT_EQ(ReadBytes(path), bytes);
    EXPECT_EQ(ListDir(f.dir.Path), std::vector<std::string>{"a.pas"});
    EXPECT_EQ(f.e.ErrorCount, 1);
    ASSERT_EQ(f.ErrorLines().size(), 1u);
}

TEST(SourceIo, GiveUpIsLoggedOnceAndStopsReadingAndWriting) {
    SourceFixture f;
    const std::string path = f.dir / "a.pas";
    const std::string bytes = Crlf({"a", "b", "c"});
    WriteBytes(path, bytes);
    ASSERT_EQ(OpenLevelZero(f.e, path), 0);
    std::string line;
    ASSERT_FALSE(GetSourceLine(f.e, line));
    WriteSourceLine(f.e, line);
    GiveUpFile(f.e, "*** table full");
    GiveUpFile(f.e, "*** table full again");
    EXPECT_TRUE(FileGivenUp(f.e));
    EXPECT_TRUE(AtEndOfSource(f.e));
    ReadRawLine(f.e, line);
    EXPECT_EQ(line, "");
    EXPECT_EQ(f.e.ErrorCount, 1);
    EXPECT_EQ(FinishLevelZero(f.e), kFilePutBack);
    EXPECT_EQ(ReadBytes(path), bytes);
    EXPECT_EQ(ListDir(f.dir.Path), std::vector<std::string>{"a.pas"});
}

TEST(SourceIo, RestartLevelZeroReadsAndWritesAgainFromTheTop) {
    SourceFixture f;
    const std::string path = f.dir / "a.pas";
    WriteBytes(path, std::string("\xEF\xBB\xBF") + Crlf({"a", "b"}));
    ASSERT_EQ(OpenLevelZero(f.e, path), 0);
    f.e.CleanMode = true;
    std::string line;
    GetSourceLine(f.e, line);
    WriteSourceLine(f.e, "junk");
    RestartLevelZero(f.e);
    EXPECT_EQ(f.e.LineCounter[0], 0);
    while (!AtEndOfSource(f.e)) {
        if (GetSourceLine(f.e, line)) break;
        WriteSourceLine(f.e, line);
    }
    ASSERT_EQ(CloseSourceLevel(f.e, 0, true), 0);
    EXPECT_EQ(ReadBytes(path), std::string("\xEF\xBB\xBF") + Crlf({"a", "b"}));
}

TEST(SourceIo, CleanSourceGivesBackTheOriginalLinesOfUnitAndIncludes) {
    SourceFixture f;
    const std::string unit = f.dir / "u.pas";
    const std::string inc = f.dir / "part.inc";
    const std::vector<std::string> original = {"unit u;", "interface", "uses A, B;", "implementation",
                                               "{$I part.inc}", "procedure P;", "begin", "end;", "end."};
    std::vector<std::string> instrumented = {MarkupHeaderLine(1, false), MarkupHeaderLine(2, false),
                                             MarkupHeaderLine(3, false), "unit u;", "interface",
                                             "uses A, B" + UsesPatchText(kUsesUnitList), "implementation",
                                             "{$I part.inc}", "procedure P;", "begin",
                                             EntryBlock("Ticlink", false, 2, "$00000000"), "end;", "end."};
    WriteBytes(unit, Crlf(instrumented));
    WriteBytes(inc, Crlf({MarkupHeaderLine(1, false), MarkupHeaderLine(2, false), MarkupHeaderLine(3, false),
                          "procedure Q;", "begin", ExitBlock("Ticlink", 3), "end;"}));
    ASSERT_EQ(OpenLevelZero(f.e, unit), 0);
    f.e.CleanMode = true;
    EXPECT_EQ(CleanSource(f.e), 0);
    ASSERT_EQ(FinishLevelZero(f.e), 0);
    EXPECT_EQ(ReadBytes(unit), Crlf(original));
    EXPECT_EQ(ReadBytes(inc), Crlf({"procedure Q;", "begin", "end;"}));
    EXPECT_EQ(ListDir(f.dir.Path), (std::vector<std::string>{"part.inc", "u.pas"}));
    EXPECT_EQ(f.e.ErrorCount, 0);
}

}  // namespace
}  // namespace kes
