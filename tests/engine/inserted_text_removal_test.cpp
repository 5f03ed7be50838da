// The remover of inserted texts on top of the line reader: the drop rules, the joined parts of
// split lines, the header, the special comments, and what the reader's hooks are told.
#include "instrumenter/engine/reading/inserted_text_removal.h"

#include <gtest/gtest.h>

#include "engine/source_fixture.h"
#include "instrumenter/engine/conditions/include_files.h"
#include "instrumenter/engine/reading/markup.h"
#include "instrumenter/engine/reading/reader_hooks.h"
#include "instrumenter/engine/reading/source_chars.h"
#include "instrumenter/engine/reading/source_io.h"

namespace kes {
namespace {

using testing::Crlf;
using testing::FinishLevelZero;
using testing::OpenLevelZero;
using testing::PassThrough;
using testing::ReadBytes;
using testing::SourceFixture;
using testing::WriteBytes;

// Builds the three header lines that begin an instrumented file, each ended by CR LF, so a test
// can compare raw bytes against Header() + Crlf(lines). optOff picks the other variant of the
// first line, which the optimisation test expects when the on flag was set.
std::string Header(bool optOff = false) {
    return MarkupHeaderLine(1, optOff) + "\r\n" + MarkupHeaderLine(2, false) + "\r\n" +
           MarkupHeaderLine(3, false) + "\r\n";
}

// Lines of an instrumented file: Clean takes inserted text only from a file with the header.
std::vector<std::string> Marked(std::vector<std::string> lines) {
    // Only the first header line goes in front. The cases below rely on that line alone to make
    // Clean treat the rest as an instrumented file, and Clean drops it again, so no expected
    // output lists it.
    lines.insert(lines.begin(), MarkupHeaderLine(1, false));
    return lines;
}

// Each case is cleaned as an instrumented file and must come back as out, line for line. The error
// count must equal the number of split lines that could not be joined.
TEST(InsertedTextRemoval, DropRulesTakeOutExactlyTheInsertedTexts) {
    struct Case {
        const char* what;
        std::vector<std::string> in;
        std::vector<std::string> out;  // empty: in itself
        // Split lines that Clean reports it could not join.
        std::int32_t unjoined = 0;
    };
    // A call that some cases redirect; it must reappear unchanged once its pair of inserted lines
    // is taken out.
    const std::string call = "  Application.ProcessMessages; // go";
    // In the padding case, "procedure A; begin" is followed by JoinLine(18) and the entry block is
    // dropped. The next part then loses its 18 blanks and is appended, and the same happens with
    // 32 blanks for "end; // d", giving one line. In the blanks case, "b", JoinLine(1) and " c"
    // become "bc". In the edited case the part has 2 blanks where JoinLine(5) asks for 5, so it
    // stays a line of its own and counts as one unjoined split.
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
    // A fresh fixture per case keeps the error count and sink lines of one case out of the next.
    // PassThrough with true runs Clean over the file in place.
    for (const Case& c : cases) {
        SourceFixture f;
        const std::string path = f.dir / "a.pas";
        WriteBytes(path, Crlf(Marked(c.in)));
        EXPECT_EQ(PassThrough(f.e, path, true), 0) << c.what;
        EXPECT_EQ(ReadBytes(path), Crlf(c.out.empty() ? c.in : c.out)) << c.what;
        EXPECT_EQ(f.e.ErrorCount, c.unjoined) << c.what;
        // Only the last sink line is checked, and the guard on an empty sink keeps back() from
        // being called on nothing.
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
TEST(InsertedTextRemoval, AFileWithoutTheHeaderKeepsItsLookAlikes) {
    const std::string call = "  Application.ProcessMessages;";
    struct Case {
        std::vector<std::string> lines;
        // The Instrument error message must name this line number.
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
        // Quoted in a comment on line 2, the header makes no instrumented file of it.
        {{"unit a;", "// " + MarkupHeaderLine(1, false) + " starts a file", "(*", OptimisationOffLine(), "*)"}, 4},
        {{"unit a; " + MarkupHeaderLine(1, false), "b"}, 1},
        // An instrumented file whose header line was edited: nothing is taken out of it.
        {{MarkupHeaderLine(1, false) + " // edited", MarkupHeaderLine(2, false), MarkupHeaderLine(3, false), "unit a;"}, 1},
        // Within a line of code, texts that Clean would report as left behind.
        {{"unit a;", "  Writeln('a'); " + OptimisationOffLine() + " Writeln('b');"}, 2},
        {{"unit a;", "  x; " + JoinLine(3) + " y;"}, 2},
        {{"unit a;", "uses A; " + ImplUsesLine(kUsesUnitList)}, 2},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& l : c.lines) shown += l + " | ";
        SCOPED_TRACE(shown);
        // Each file is passed through Clean and then through Instrument, both from the same
        // written bytes. Either way the file must be byte-identical afterwards, so Instrument,
        // giving the file up, must put it back rather than write a header.
        for (const bool clean : {true, false}) {
            SourceFixture f;
            const std::string path = f.dir / "a.pas";
            WriteBytes(path, Crlf(c.lines));
            const std::int32_t r = PassThrough(f.e, path, clean);
            EXPECT_EQ(ReadBytes(path), Crlf(c.lines)) << (clean ? "Clean" : "Instrument");
            if (clean) continue;
            // kFilePutBack is the result for a file that was given up, and exactly one error is
            // counted for it.
            EXPECT_EQ(r, kFilePutBack);
            EXPECT_EQ(f.e.ErrorCount, 1);
            const std::string want =
                "*** a.pas: line " + std::to_string(c.at) + " holds a text that Clean would take for inserted text";
            bool said = false;
            // rfind from position 0 matches only at the start of a sink line. The message must
            // therefore begin with the stars and the file name, not merely contain them.
            for (const std::string& l : f.sink.Lines) said = said || l.rfind(want, 0) == 0;
            EXPECT_TRUE(said) << want;
        }
    }
}

// What Clean neither takes out nor reports stays the user's: Instrument goes on, and Clean gives
// every byte back.
TEST(InsertedTextRemoval, LookAlikesThatCleanLeavesAreNotRefused) {
    const std::string call = "Application.ProcessMessages;";
    // Each file goes through Instrument, which must add just the header, then through Clean, which
    // must take exactly that header off again.
    const std::vector<std::vector<std::string>> files = {
        {"unit a;", "  Writeln('" + OptimisationOffLine() + "');", "  s := '" + JoinLine(3) + "';"},
        {"unit a;", "  x; // " + OptimisationOffLine(), "  x; (* " + KeepUnitLine() + " *) y;",
         "  (* x; " + ImplUsesLine(kUsesUnitList) + " *)"},
        {"// " + MarkupHeaderLine(1, false), "unit a;"},
        {"unit a;", "  x; " + RedirectLine1(call, 1, 27, RedirectKind::ProcessMessages, "Ticlink"),
         "  y; " + RedirectLine2(call, 1, 27)},
    };
    for (const std::vector<std::string>& lines : files) {
        // For the file whose first line quotes the header, lines[1] is "unit a;", so the trace
        // names each file by its second line.
        SCOPED_TRACE(lines[1]);
        SourceFixture f;
        const std::string path = f.dir / "a.pas";
        WriteBytes(path, Crlf(lines));
        EXPECT_EQ(PassThrough(f.e, path, false), 0);
        EXPECT_EQ(ReadBytes(path), Header() + Crlf(lines));
        EXPECT_EQ(PassThrough(f.e, path, true), 0);
        EXPECT_EQ(ReadBytes(path), Crlf(lines));
        EXPECT_EQ(f.e.ErrorCount, 0);
        // Error messages begin with "***", so no sink line may carry that mark.
        for (const std::string& l : f.sink.Lines) EXPECT_EQ(l.find("***"), std::string::npos) << l;
    }
}

// The reader looks at the next line only when it may be inserted text: the parts of a split
// line must come together whatever ends the lines and however the file is encoded.
TEST(InsertedTextRemoval, SplitPartsAreJoinedUnderEveryLineEndAndEncoding) {
    // JoinLine(0) at the end joins "b" with no blanks to remove. All four parts therefore end up
    // as one line: "procedure A; beginx := 1;end;b".
    std::vector<std::string> in = {"procedure A; begin", JoinLine(18), EntryBlock("Ticlink", false, 2, "$54600000"),
                                         std::string(18, ' ') + "x := 1;", JoinLine(25), ExitBlock("Ticlink", 2),
                                         std::string(25, ' ') + "end;", JoinLine(0), "b"};
    const std::vector<std::string> out = {"procedure A; beginx := 1;end;b"};
    // The header line goes first so the file counts as instrumented; the drop rules only take
    // inserted text from a file with the header.
    in.insert(in.begin(), MarkupHeaderLine(1, false));
    auto joined = [](const std::vector<std::string>& lines, const std::string& end) {
        std::string s;
        for (const std::string& l : lines) s += l + end;
        return s;
    };
    // Writes a byte order mark FF FE, then each byte followed by a zero byte. This gives
    // little-endian UTF-16 only for ASCII text, which every line here is.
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
    // Input and expected bytes share line end and encoding, so Clean must also keep the file's own
    // line ends, byte order mark and encoding.
    for (const Case& c : cases) {
        SourceFixture f;
        const std::string path = f.dir / "a.pas";
        WriteBytes(path, c.bytes);
        EXPECT_EQ(PassThrough(f.e, path, true), 0) << c.what;
        EXPECT_EQ(ReadBytes(path), c.expected) << c.what;
    }
}

// The file has no header, and its first line opens a block that no line closes. In clean mode the
// reader must still deliver all three lines as they are, with the level-zero counter rising by one
// per line.
TEST(InsertedTextRemoval, UnclosedBlockIsDeliveredLineByLineWithCounts) {
    SourceFixture f;
    const std::string path = f.dir / "a.pas";
    WriteBytes(path, Crlf({"{$IFDEF PROFILE} x", "b", "c"}));
    ASSERT_EQ(OpenLevelZero(f.e, path), 0);
    // The level is opened and CleanMode set directly, so the reader is driven line by line without
    // PassThrough.
    f.e.CleanMode = true;
    std::vector<std::string> got;
    std::vector<std::int32_t> counters;
    std::string line;
    // The guard caps the loop at nine reads, so a reader that never reaches the end fails the
    // checks instead of hanging the test.
    int guard = 0;
    while (!AtEndOfSource(f.e) && ++guard < 10) {
        // GetSourceLine returns false when a line was read; a true result stops the test at once.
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
TEST(InsertedTextRemoval, LineCounterSkipsDroppedLinesAndCountsJoinedPartsOnce) {
    SourceFixture f;
    const std::string path = f.dir / "a.pas";
    // The header and KeepUnitLine are dropped, so "b" is counted 2. "  x;", JoinLine(2), the
    // dropped exit block and "  end;" less its 2 blanks become "  x;end;", counted once as 3, and
    // "c" is 4.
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

// Instrumenting an already instrumented file must still yield exactly one header, and one Clean
// afterwards gives back the original bytes.
TEST(InsertedTextRemoval, InstrumentingWritesOneHeaderAlsoTheSecondTime) {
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

// With the optimisation-on flag set, the written header uses the off variant of its first line,
// and the flag is found cleared after the pass.
TEST(InsertedTextRemoval, OptimisationOnGivesTheOffVariantAndSwitchesTheDefines) {
    SourceFixture f;
    const std::string path = f.dir / "a.pas";
    WriteBytes(path, Crlf({"unit a;"}));
    f.e.Defines.OptOnFlag = true;
    ASSERT_EQ(PassThrough(f.e, path, false), 0);
    EXPECT_EQ(ReadBytes(path), Header(true) + Crlf({"unit a;"}));
    EXPECT_FALSE(f.e.Defines.OptOnFlag);
}

// An empty file stays empty: no header is written when there is no line to put it in front of.
TEST(InsertedTextRemoval, EmptyFileGetsNoHeader) {
    SourceFixture f;
    const std::string path = f.dir / "a.pas";
    WriteBytes(path, "");
    ASSERT_EQ(PassThrough(f.e, path, false), 0);
    EXPECT_EQ(ReadBytes(path), "");
}

TEST(InsertedTextRemoval, ProfileNoRegions) {
    // endedInRegion is what PassThrough reports through its last argument: whether the source
    // ended inside a //PROFILE-NO region. activate is the reader's ActivateFlag afterwards.
    struct Case {
        const char* what;
        std::vector<std::string> in;
        std::vector<std::string> out;
        bool endedInRegion;
        bool activate;
    };
    // In the first case the markers are in mixed case and still open and close the region. The
    // inserted warnings line inside the region is dropped and the uses clause repaired. The header
    // is written after the region's last line, not on top.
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
        // Where out begins with three empty strings, those places are filled with the three header
        // lines, so the header is expected at the top of the file.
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

// When cleaning, //PROFILE-NO starts no region. The inserted warnings line after it is still
// dropped, and the region flag, set true beforehand, is written back as false.
TEST(InsertedTextRemoval, ProfileNoIsOrdinaryWhenCleaning) {
    SourceFixture f;
    const std::string path = f.dir / "a.pas";
    WriteBytes(path, Crlf({"//PROFILE-NO", "{$IFDEF PROFILE} {$WARNINGS OFF} {$ENDIF }", "b"}));
    bool region = true;
    ASSERT_EQ(PassThrough(f.e, path, true, &region), 0);
    EXPECT_FALSE(region);
    EXPECT_EQ(ReadBytes(path), Crlf({"//PROFILE-NO", "b"}));
}

// What a driver learns through the reader's hooks: each line of the user's text once (never an
// inserted line, nor one of a //PROFILE-NO region, and the parts of a split line as one), and an
// include whose text ended closed before the next line is begun, so that what is due before a
// line goes into the text that line comes from.
class RecordingHooks final : public ReaderHooks {
public:
    // Consecutive identical entries are merged, so the trace holds one "before" per delivered
    // line. Its level tells which text that line comes from.
    void BeforeLine(EngineState& e) override {
        // Asked again after a dropped line: once per line delivered is what a driver relies on.
        const std::string what = "before " + std::to_string(e.IncludeLevel);
        if (Trace.empty() || Trace.back() != what) Trace.push_back(what);
    }
    // Records the include level with each delivered line, so the trace shows whether it came from
    // the unit or from part.inc.
    void LineRead(EngineState& e, const std::string& line) override {
        Trace.push_back(std::to_string(e.IncludeLevel) + ": " + line);
    }
    // The hook must close the ended include itself through CloseEndedInclude. The level is read
    // before closing, so "ended 1" names the include, not the unit.
    void IncludeEnded(EngineState& e) override {
        Trace.push_back("ended " + std::to_string(e.IncludeLevel));
        CloseEndedInclude(e);
    }
    std::vector<std::string> Trace;
};

// Each case drives the reader the way a driver would: read a line, write it back and follow any
// include directive it holds. The trace must match, the include level must return to zero, level
// zero must finish without error and no error may be counted.
TEST(ReaderHooks, SeeEachUserLineOnceAndAnEndedIncludeBeforeTheNextLine) {
    struct Case {
        const char* what;
        std::vector<std::string> unit, inc;  // inc: the lines of part.inc, when any
        std::vector<std::string> trace;
    };
    const std::string entry = EntryBlock("Ticlink", false, 2, "$54600000");
    const std::vector<Case> cases = {
        {"inserted lines and split parts",
         Marked({"unit u;", "begin", JoinLine(5), entry, "     x;", ExitBlock("Ticlink", 2), "end."}),
         {},
         {"before 0", "0: unit u;", "before 0", "0: beginx;", "before 0", "0: end."}},
        {"an include ends before the line after it",
         {"a", "{$I part.inc}", "b"},
         {"x", "y"},
         {"before 0", "0: a", "before 0", "0: {$I part.inc}", "before 1", "1: x", "before 1", "1: y", "ended 1",
          "before 0", "0: b"}},
        {"an include that ends the file", {"a", "{$I part.inc}"}, {"x"},
         {"before 0", "0: a", "before 0", "0: {$I part.inc}", "before 1", "1: x", "ended 1"}},
        {"an inserted line ending an include", {"{$I part.inc}", "b"}, Marked({"x", ExitBlock("Ticlink", 3)}),
         {"before 0", "0: {$I part.inc}", "before 1", "1: x", "before 1", "ended 1", "before 0", "0: b"}},
        {"a //PROFILE-NO region", {"a", "//PROFILE-NO", "n", "//PROFILE-YES", "b"}, {},
         {"before 0", "0: a", "before 0", "0: b"}},
    };
    for (const Case& c : cases) {
        SourceFixture f;
        RecordingHooks hooks;
        const std::string unit = f.dir / "u.pas";
        WriteBytes(unit, Crlf(c.unit));
        if (!c.inc.empty()) WriteBytes(f.dir / "part.inc", Crlf(c.inc));
        ASSERT_EQ(OpenLevelZero(f.e, unit), 0) << c.what;
        // The hooks are attached only after the unit has been opened.
        f.e.Reader.Hooks = &hooks;
        std::string line;
        while (!AtEndOfSource(f.e)) {
            // A true result from GetSourceLine ends the loop. Otherwise the line is written back,
            // so FinishLevelZero has a complete output to close.
            if (GetSourceLine(f.e, line)) break;
            WriteSourceLine(f.e, line);
            std::string up = UpperAscii(line);
            // The directive is searched for in an upper-case copy, and a position above zero means
            // one was found. FollowInclude then opens part.inc, whose lines the trace shows at
            // level 1.
            if (const std::int32_t p = FindIncludeDirective(f.e, up); p > 0) FollowInclude(f.e, line, p);
        }
        EXPECT_EQ(hooks.Trace, c.trace) << c.what;
        EXPECT_EQ(f.e.IncludeLevel, 0) << c.what;
        EXPECT_EQ(FinishLevelZero(f.e), 0) << c.what;
        EXPECT_EQ(f.e.ErrorCount, 0) << c.what;
    }
}

}  // namespace
}  // namespace kes
