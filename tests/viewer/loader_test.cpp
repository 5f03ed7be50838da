/*
 * Tests the result loader end to end. Each case writes a result set with TResultDir (header,
 * results, .tx3 and never-called files), loads it through TLoaded, and checks the table, the
 * grids, the control texts and the messages the host collected. Loads and run changes go through
 * Show, RunNr, DoNext and DoPrevious. Every refused load must leave an empty table and none of the
 * texts of the run before. Some tests also point the loader at a history file or a project
 * settings file, and the settings file is set back to empty at the end because later tests share
 * it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "result_fixture.h"
#include "support/ini_tools.h"
#include "viewer/core/result_files.h"

namespace kes::test {
namespace {

// Suffix that the loader appends to formatted times outside cycles mode, as the expected cell
// texts below show.
const std::string kMicro = " \xC2\xB5s";

// The bytes of a file, "<none>" when there is none.
std::string GetFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<none>";
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Takes the procedure number before sum and calls, while Routine takes calls, sum and then
// procedure; the call below reorders them.
TLine Line(std::string run, std::string unit, std::string cls, std::string method, std::int64_t proc,
           std::int64_t sum = 1000, std::int64_t calls = 1) {
    return Routine(std::move(run), std::move(unit), std::move(cls), std::move(method), calls, sum, proc);
}

TEST(LoaderTest, LoadsOneRunWithCallListsAndNeverCalled) {
    TResultDir d("basic");
    // The leading "+" marks Run as a start point. Its callee 99999 has no record and must become
    // PeerUnknown.
    TLine run = Line("+1", "Main", "---", "Run", 2, 4000);
    run.callees = {{3, 2, 3000}, {99999, 1, 10}};
    TLine get = Line("1", "Alpha", "TAlpha", "GetValue", 3, 3000, 2);
    get.callers = {{2, 2, 3000}};
    // The never-called list stops at its empty line, so Late;X;Ignored is never read. The other
    // two are sorted by unit, so Helper comes before Unused.
    d.Set({Header("1", "2000", "MINMAXON", "CALLGRAPHON", "first")}, {run, get},
          {"Gamma;TGamma;Unused", "Alpha;---;Helper", "", "Late;X;Ignored"});
    TLoaded v(d);
    ASSERT_EQ(v.Show(), 0);
    const TMessTables& t = v.core.T;
    ASSERT_EQ(t.MethodCount, 2);
    // Total RT adds the sums, 4000 + 3000 = 7000 cycles, which is 3.500 at 2000 MHz.
    EXPECT_EQ(v.core.Controls.RTLabel, "  CPU: 2000 MHz / Total RT: 3.500" + kMicro + " ");
    EXPECT_EQ(v.core.Controls.RunComment, "  Comment: first");
    EXPECT_EQ(v.core.Controls.RunEdit, "1");
    EXPECT_TRUE(t.CallGraphPresent);
    EXPECT_TRUE(v.core.Controls.MinMaxBox);
    // Records in unit/class/method order, the call lists turned into table positions.
    EXPECT_EQ(t.Rec(1).Method(), "GetValue");
    EXPECT_EQ(t.Rec(2).Method(), "Run");
    EXPECT_TRUE(t.Rec(2).IsStartPoint);
    EXPECT_FALSE(t.Rec(1).IsStartPoint);
    // Run's first callee, procedure 3, is GetValue, which sorts to record 1.
    EXPECT_EQ(t.Rec(2).CalleesList.Peers[0].PeerProc, 1);
    EXPECT_EQ(t.Rec(2).CalleesList.Peers[1].PeerProc, PeerUnknown);
    EXPECT_EQ(t.Rec(1).CallersList.Peers[0].PeerProc, 2);
    // ProcToRecord maps a procedure number to its record, or -1 when no record has that number.
    EXPECT_EQ(t.ProcToRecord(2), 2);
    EXPECT_EQ(t.ProcToRecord(7), -1);
    // Av. RT recomputed from RT-Sum / Calls; cells formatted.
    EXPECT_EQ(v.Det().Cell(7, 1), "0.750" + kMicro);
    EXPECT_EQ(v.Det().Cell(5, 1), "2");
    EXPECT_EQ(v.Det().Cell(0, 1), "1");
    // Never-called list up to the first empty line, sorted, right after the measured records.
    ASSERT_EQ(v.core.NeverCalledCount, 2);
    EXPECT_EQ(t.Rec(3).Method(), "Helper");
    EXPECT_EQ(t.Rec(4).Method(), "Unused");
    EXPECT_TRUE(v.core.Controls.NotCalledBut);
    EXPECT_EQ(v.Det().RowCount(), 3);  // the header and the two measured routines
}

TEST(LoaderTest, FlagsOfTheHeaderAndTheResults) {
    TResultDir d("flags");
    // The run field "+-+-1" still belongs to run 1 and marks Start as a start point.
    TLine start = Line("+-+-1", "U", "C", "Start", 2);
    TLine plain = Line("-+1", "U", "C", "Plain", 3);
    // A "+" before the procedure number marks the routine recursive and is not part of the number,
    // which is still read as 3.
    plain.proc = "+3";
    d.Set({Header("-+1"), Header("-2")}, {start, plain, Line("2", "U", "C", "Two", 4)});
    const std::string ini = d.Path("Tallyrun.ini");
    // Settings go to a file inside the test directory, so TSWARN can be changed below.
    SetProjectSettingsFile(ini);
    TLoaded v(d);
    ASSERT_EQ(v.Show(), 0);
    EXPECT_TRUE(v.core.ThreadsFlagSeen);
    EXPECT_TRUE(v.core.TimeStampFlagSeen);
    // Header "-+1" raises both warnings: the threads message box and the time-stamp window, while
    // the details label blinks through host waits.
    ASSERT_EQ(v.host.Messages.size(), 1u);
    EXPECT_EQ(v.host.Messages[0].rfind("Your application seems to contain threads !\r", 0), 0u);
    EXPECT_EQ(v.host.TimeStampWindows, 1);
    EXPECT_GT(v.host.Waits, 0);  // the label blinked
    EXPECT_EQ(v.core.Controls.LabDetails, "Un-equal time stamps in the calls to the profiler API ! Results might be wrong !");
    EXPECT_TRUE(v.core.T.Rec(2).IsStartPoint);   // sorted: Plain, Start
    EXPECT_FALSE(v.core.T.Rec(1).IsStartPoint);
    EXPECT_TRUE(v.core.T.Rec(1).IsRecursive);
    EXPECT_EQ(v.core.T.Rec(1).ProcNumber, 3);
    // The warnings come once per viewer start, not once per run.
    v.core.DoNext();
    EXPECT_EQ(v.core.CurrentRun, 2);
    EXPECT_EQ(v.host.Messages.size(), 1u);
    EXPECT_EQ(v.host.TimeStampWindows, 1);
    // TSWARN other than 1 keeps the window away but not the message of a new start.
    ASSERT_TRUE(WriteProjectSetting("TSWARN", "0"));
    v.Show();
    EXPECT_EQ(v.host.Messages.size(), 2u);
    EXPECT_EQ(v.host.TimeStampWindows, 1);
    SetProjectSettingsFile("");
}

// The "+" and "-" of a header line warn about that run only, whatever lines the search for the
// run shown passes on its way, forwards or back.
TEST(LoaderTest, HeaderFlagsAreThoseOfTheRunShown) {
    // As the cases show, "+" in a header sets the time-stamp flag and "-" sets the threads flag.
    // messages and timeStampWindows count every warning shown so far, including those for a run
    // shown on the way, such as run 5 before the step back.
    struct Case {
        const char* what;
        std::vector<std::string> headers;
        const char* go;   // the run typed into the run edit
        bool back;        // then one run back (a search back to the run below)
        std::int32_t shown;
        bool timeStamp, threads;
        std::size_t messages;  // boxes after the first load
        int timeStampWindows;
    } cases[] = {
        {"flags of run 1, run 2 shown", {"+-1", "2", "3"}, "2", false, 2, false, false, 1, 1},
        {"flags passed on the way to run 3", {"1", "-+2", "3"}, "3", false, 3, false, false, 0, 0},
        {"flags of the run shown", {"1", "-+2", "3"}, "2", false, 2, true, true, 1, 1},
        {"a run missing: the next one is shown", {"1", "+2", "4"}, "3", false, 4, false, false, 0, 0},
        {"back past flags of a higher run", {"1", "2", "-+5"}, "5", true, 2, false, false, 1, 1},
        {"back past flags of a lower run", {"-+1", "2", "5"}, "5", true, 2, false, false, 1, 1},
        {"back to the flagged run", {"1", "+2", "5"}, "5", true, 2, true, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TResultDir d("runflags");
        std::vector<std::string> headers;
        std::vector<TLine> lines;
        for (const std::string& h : c.headers) {
            headers.push_back(Header(h));
            // The run number is the header text without its leading flag characters, and each run
            // gets one routine named after it.
            const std::string run = h.substr(h.find_first_not_of("+-"));
            lines.push_back(Line(run, "U", "C", "M" + run, 2));
        }
        d.Set(headers, lines);
        SetProjectSettingsFile(d.Path("Tallyrun.ini"));
        TLoaded v(d);
        ASSERT_EQ(v.Show(), 0);
        // Only a "-" in the first header gives a message at the first load.
        const std::size_t messagesBefore = c.headers[0].find('-') < c.headers[0].size() ? 1 : 0;
        ASSERT_EQ(v.host.Messages.size(), messagesBefore);
        v.core.RunNr(c.go);
        // DoPrevious goes to the nearest lower run that exists, which is run 2 from run 5 here.
        if (c.back) v.core.DoPrevious();
        ASSERT_EQ(v.core.LoadResult, 0);
        EXPECT_EQ(v.core.CurrentRun, c.shown);
        EXPECT_EQ(v.core.TimeStampFlagSeen, c.timeStamp);
        EXPECT_EQ(v.core.ThreadsFlagSeen, c.threads);
        EXPECT_EQ(v.core.Controls.LabDetailsBold, c.timeStamp);
        EXPECT_EQ(v.core.Controls.LabDetails.rfind("Un-equal time stamps", 0) == 0, c.timeStamp)
            << v.core.Controls.LabDetails;
        EXPECT_EQ(v.host.Messages.size(), c.messages);
        EXPECT_EQ(v.host.TimeStampWindows, c.timeStampWindows);
        SetProjectSettingsFile("");
    }
}

TEST(LoaderTest, RunZeroLinesBelongToEveryRun) {
    TResultDir d("run0");
    // The run 0 line is loaded with each run, so run 1 and run 2 each get two routines: Always and
    // their own.
    d.Set({Header("1"), Header("2")},
          {Line("1", "U", "C", "One", 2), Line("0", "U", "C", "Always", 3), Line("2", "U", "C", "Two", 4)});
    TLoaded v(d);
    ASSERT_EQ(v.Show(), 0);
    EXPECT_EQ(v.core.T.MethodCount, 2);
    EXPECT_EQ(TLoaded::Ucm(v.Det(), 1), "U/C/Always");
    EXPECT_TRUE(v.core.Controls.NextBut);
    v.core.DoNext();
    ASSERT_EQ(v.core.LoadResult, 0);
    EXPECT_EQ(v.core.T.MethodCount, 2);
    EXPECT_EQ(TLoaded::Ucm(v.Det(), 1), "U/C/Always");
    EXPECT_EQ(TLoaded::Ucm(v.Det(), 2), "U/C/Two");
    // At the last run NextBut is off and PrevBut is on.
    EXPECT_FALSE(v.core.Controls.NextBut);
    EXPECT_TRUE(v.core.Controls.PrevBut);
}

TEST(LoaderTest, MissingFilesAndEmptyComment) {
    {
        TResultDir d("notx3");
        // The last argument false leaves out the .tx3 file.
        d.Set({Header("1")}, {Line("1", "U", "C", "M", 2)}, {}, false);
        TLoaded v(d);
        EXPECT_EQ(v.Show(), lrFileAccess);
        EXPECT_EQ(v.core.Controls.RTLabel, " Error, *.tx3 file missing");
        EXPECT_EQ(v.core.T.MethodCount, 0);
    }
    {
        TResultDir d("nonev");
        // MINMAXOFF and CALLGRAPHOFF turn off the min/max boxes and the call graph, and the start
        // grid then shows notices instead of routines. An empty comment shows as "-".
        d.Set({Header("1", "1000", "MINMAXOFF", "CALLGRAPHOFF", "")}, {Line("1", "U", "C", "M", 2)});
        TLoaded v(d);
        ASSERT_EQ(v.Show(), 0);
        EXPECT_EQ(v.core.NeverCalledCount, 0);
        EXPECT_FALSE(v.core.Controls.NotCalledBut);
        EXPECT_EQ(v.core.Controls.RunComment, "  Comment: -");
        EXPECT_FALSE(v.core.Controls.MinMaxBox);
        EXPECT_FALSE(v.core.Controls.MinMaxChildBox);
        EXPECT_FALSE(v.core.T.CallGraphPresent);
        const TStringGridPlus& s = v.core.Grids.StringGridStart;
        EXPECT_EQ(TLoaded::Ucm(s, 2), "Function/not/availlable !!!");
        EXPECT_EQ(TLoaded::Ucm(s, 4), "CallGraph/data/necessary !!!");
    }
    {
        TResultDir d("nores");
        // A header and a .tx3 file, but no results file.
        d.Write("demo.tx2", {Header("1")});
        d.Write("demo.tx3", {"x"});
        TLoaded v(d);
        EXPECT_EQ(v.Show(), lrFileAccess);
        EXPECT_EQ(v.core.Controls.RTLabel, " Error at file access");
        EXPECT_EQ(TLoaded::Ucm(v.Det(), 1), "Error/at file/access");
    }
    {
        TResultDir d("empty");
        // This header line gives lrFileEmpty rather than a marker error.
        d.WriteRaw("demo.tx2", "1;2;;\r\n");
        d.Write("demo.tx3", {"x"});
        TLoaded v(d);
        EXPECT_EQ(v.Show(), lrFileEmpty);
        EXPECT_EQ(v.core.Controls.RTLabel, " File empty");
    }
    {
        TResultDir d("comment");
#if KES_WORDSIZE == 32
        const std::string comment = "a;b;c";
#else
        const std::string comment = "a;b;;c";
#endif
        d.Set({Header("1", "1000", "MINMAXON", "CALLGRAPHON", comment)}, {Line("1", "U", "C", "M", 2)});
        TLoaded v(d);
        ASSERT_EQ(v.Show(), 0);
        // The whole comment comes back, separators included, in either build.
        EXPECT_EQ(v.core.CommentText, comment);
    }
}

TEST(LoaderTest, WordSizeOfTheLibraryIsCheckedOnTheLoadedRunOnly) {
    TResultDir d("wordsize");
#if KES_WORDSIZE == 32
    const std::string other = "1;1000;;MINMAXON;CALLGRAPHON;x";
    const std::string otherText = " Data from 64 bit version of Brennick";
#else
    const std::string other = "1;1000;MINMAXON;CALLGRAPHON;x";
    const std::string otherText = " Data from 32 bit version of Brennick";
#endif
    // Run 1 uses the other build's header layout, which differs by the empty field after the clock
    // that only 64-bit data has. Run 2 uses this build's layout.
    d.Set({other, Header("2")}, {Line("1", "U", "C", "M", 2), Line("2", "U", "C", "M", 2)});
    TLoaded v(d);
    EXPECT_EQ(v.Show(), lrOtherBitness);
    EXPECT_EQ(v.core.Controls.RTLabel, otherText);
    EXPECT_EQ(v.core.T.MethodCount, 0);
    // Even though run 1 was refused, the header file was scanned to its last run, and run 2 loads
    // normally.
    EXPECT_EQ(v.core.LastRun, 2);
    v.core.RunNr("2");
    EXPECT_EQ(v.core.LoadResult, 0);
}

TEST(LoaderTest, MarkerErrors) {
    struct {
        std::string header;
        const char* why;
    } cases[] = {
        {Header("1", "1000", "minmaxon", "CALLGRAPHON"), "marker A in lower case"},
        {Header("1", "1000", "MINMAXON", "CallGraphOn"), "marker B in mixed case"},
        {Header("1", "1000", "OTHER", "CALLGRAPHON"), "unknown marker A"},
#if KES_WORDSIZE != 32
        {"1;1000;;MINMAXON", "nothing after marker A"},
        {"1;1000;;MINMAXON;CALLGRAPHON", "no separator after marker B"},
        {"1;1000;;", "no marker at all"},
#endif
    };
    // Markers must match exactly, including case. Each of these headers, and in the 64-bit build
    // each cut-off header, fails with lrMarker and the same status text as a missing .tx3 file.
    for (const auto& c : cases) {
        TResultDir d("marker");
        d.Set({c.header}, {Line("1", "U", "C", "M", 2)});
        TLoaded v(d);
        EXPECT_EQ(v.Show(), lrMarker) << c.why;
        EXPECT_EQ(v.core.Controls.RTLabel, " Error, *.tx3 file missing") << c.why;
    }
    // A results line that ends after the procedure number is the marker error too.
    TResultDir d("nocounts");
    d.Set({Header("1")}, {});
    // The line stops right after procedure number 2, before the caller count.
    d.Write("demo.txt", {"1;U;C;M;10.00;1;1;1;1;1;1;1;1;1;10.00;2;"});
    TLoaded v(d);
    EXPECT_EQ(v.Show(), lrMarker);
}

TEST(LoaderTest, BadLinesOfTheResultsFile) {
    // After the procedure number, a line holds the caller count, the caller triples, the callee
    // count and the callee triples, each triple being procedure, calls and time. Counts above 16
    // or below 0 give kStatusCallCount, and a missing field gives a file access error.
    struct {
        std::string line;
        std::int32_t code;
        const char* status;
    } cases[] = {
        {"1;U;C;M;10.00;1;1;1;1;1;1;1;1;1", lrFileAccess, " Error at file access"},     // 13 separators
        {"x1;U;C;M;10.00;1;1;1;1;1;1;1;1;1;10.00;2;0;0;", lrFileAccess, " Error at file access"},
        {"1;U;C;M;10.00;1;1;1;1;1;1;1;1;1;10.00;2;x;0;", lrFileAccess, " Error at file access"},
        {"1;U;C;M;10.00;1;1;1;1;1;1;1;1;1;10.00;2;1;5;1;", lrFileAccess, " Error at file access"},
        {"1;U;C;M;10.00;1;1;1;1;1;1;1;1;1;10.00;2;0;", lrFileAccess, " Error at file access"},
        {"1;U;C;M;10.00;1;1;1;1;1;1;1;1;1;10.00;-2;0;0;", lrNegativeProc, "Negative procedure number"},
        {"1;U;C;M;10.00;1;1;1;1;1;1;1;1;1;10.00;64002;0;0;", lrTableBounds, kStatusProcOutOfRange},
        {"1;U;C;M;10.00;1;1;1;1;1;1;1;1;1;10.00;2;17;0;", lrTableBounds, kStatusCallCount},
        {"1;U;C;M;10.00;1;1;1;1;1;1;1;1;1;10.00;2;-1;0;", lrTableBounds, kStatusCallCount},
        {"1;U;C;M;10.00;1;1;1;1;1;1;1;1;1;10.00;2;0;99;", lrTableBounds, kStatusCallCount},
        // Counts and sums that would falsify the totals.
        {"1;U;C;M;10.00;-1;1;1;1;1;1;1;1;1;10.00;2;0;0;", lrBadValue, kStatusNegativeValue},
        {"1;U;C;M;10.00;1;1;1;1;-1;1;1;1;1;10.00;2;0;0;", lrBadValue, kStatusNegativeValue},
        {"1;U;C;M;10.00;1;1;1;1;1;1;1;1;-1;10.00;2;0;0;", lrBadValue, kStatusNegativeValue},
        {"1;U;C;M;10.00;1;1;1;1;1;1;1;1;1;10.00;2;1;3;-1;1;0;", lrBadValue, kStatusNegativeValue},
        {"1;U;C;M;10.00;1;1;1;1;1;1;1;1;99999999999999999999;10.00;2;0;0;", lrBadValue, kStatusValueTooLarge},
        {"1;U;C;M;10.00;1;1;1;1;9223372036854775807;1;1;1;1;10.00;2;0;0;", lrBadValue, kStatusValueTooLarge},
    };
    for (const auto& c : cases) {
        TResultDir d("badline");
        // Each bad line is appended after a good routine and a never-called entry, so a refusal
        // must also drop what was read before it.
        d.Set({Header("1")}, {Line("1", "A", "A", "Good", 3)}, {"N;N;Never"});
        // The temporary ofstream flushes and closes at the end of the statement, before TLoaded
        // reads the file.
        std::ofstream(d.Results(), std::ios::app) << c.line << "\r\n";
        TLoaded v(d);
        EXPECT_EQ(v.Show(), c.code) << c.line;
        EXPECT_EQ(v.core.Controls.RTLabel, c.status) << c.line;
        // A refused load leaves nothing behind for later commands.
        EXPECT_EQ(v.core.T.MethodCount, 0) << c.line;
        EXPECT_EQ(v.core.NeverCalledCount, 0) << c.line;
        EXPECT_EQ(v.core.T.ProcToRecord(3), -1) << c.line;
    }
}

TEST(LoaderTest, EveryLineEndFormReadsTheWholeRun) {
    // Every file of the set uses the same line end. Whichever end is used, all 21 routines, both
    // never-called names and both runs must be seen.
    for (const char* eol : {"\r\n", "\n", "\r", "\n\r"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(eol)));
        TResultDir d("eol");
        std::vector<std::string> lines;
        for (int k = 0; k < 21; ++k) lines.push_back(Line("1", "U", "C", "M" + std::to_string(k), 2 + k).Text());
        d.Write("demo.tx2", {Header("1"), Header("2")}, eol);
        d.Write("demo.txt", lines, eol);
        d.Write("demo.tx3", {"x"}, eol);
        d.Write("demo.nev", {"N;N;Never1", "N;N;Never2"}, eol);
        TLoaded v(d);
        ASSERT_EQ(v.Show(), 0);
        EXPECT_EQ(v.core.T.MethodCount, 21);
        EXPECT_EQ(v.core.NeverCalledCount, 2);
        EXPECT_EQ(v.core.LastRun, 2);
    }
}

TEST(LoaderTest, BytesThatAreNotUtf8ReachNoWindow) {
    TResultDir d("utf8");
    const std::string bad = "\xEF\xBF\xBD";
    // Each byte outside a valid sequence turns into one replacement, so "Cut\xE2\x82" ends in two.
    TLine l = Line("1", "Gr\xF6\xDF", "T\x80", "Cut\xE2\x82", 2);
    l.pct = "1\xFF";
    d.Set({Header("1", "1000", "MINMAXON", "CALLGRAPHON", "Lauf \xFC")}, {l}, {"N\xC0;N;Never\xFE"});
    // The history line holds the same raw bytes, so it can only match if history names are
    // repaired the same way as the results.
    d.WriteRaw("old.hst", "Gr\xF6\xDF,T\x80,Cut\xE2\x82,1,900,900\r\n");
    TLoaded v(d);
    v.core.HistoryFileName = d.Path("old.hst");
    v.core.CompareWithHistory = true;
    ASSERT_EQ(v.Show(), 0);
    const TMessDaten& r = v.core.T.Rec(1);
    EXPECT_EQ(r.Unit(), "Gr" + bad + bad);
    EXPECT_EQ(r.Class(), "T" + bad);
    EXPECT_EQ(r.Method(), "Cut" + bad + bad);
    EXPECT_EQ(r.ColumnText(5), "1" + bad);
    EXPECT_EQ(v.core.Controls.RunComment, "  Comment: Lauf " + bad);
    EXPECT_EQ(v.core.T.Rec(2).Unit(), "N" + bad);
    EXPECT_EQ(v.core.T.Rec(2).Method(), "Never" + bad);
    EXPECT_EQ(TLoaded::Ucm(v.Det(), 1), "Gr" + bad + bad + "/T" + bad + "/Cut" + bad + bad);
    // The history with the same bytes still names the same routine.
    EXPECT_TRUE(r.InHistory);
    EXPECT_EQ(r.HistRTSum, 900);
}

// The window shows the comment, header and summary of the run loaded: a refusal leaves none of
// the run before it.
TEST(LoaderTest, RefusedLoadClearsThePreviousRunsTexts) {
#if KES_WORDSIZE == 32
    const std::string other = "2;1000;;MINMAXON;CALLGRAPHON;other";
#else
    const std::string other = "2;1000;MINMAXON;CALLGRAPHON;other";
#endif
    // Run 2 is refused in three ways: a header of the other word size, a negative procedure
    // number, and an unknown marker.
    struct {
        std::string header2;
        TLine line2;
        std::int32_t code;
    } cases[] = {
        {other, Line("2", "U", "C", "B", 3), lrOtherBitness},
        {Header("2", "1000", "MINMAXON", "CALLGRAPHON", "second"), Line("2", "U", "C", "B", -3), lrNegativeProc},
        {Header("2", "1000", "OTHER"), Line("2", "U", "C", "B", 3), lrMarker},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        TResultDir d("refusedtexts");
        d.Set({Header("1", "1000", "MINMAXON", "CALLGRAPHON", "first"), c.header2},
              {Line("1", "U", "C", "A", 2), c.line2});
        TLoaded v(d);
        ASSERT_EQ(v.Show(), 0);
        ASSERT_EQ(v.core.Controls.RunComment, "  Comment: first");
        // DoNext moves to the refused run 2, and every text of run 1 must be gone.
        v.core.DoNext();
        EXPECT_EQ(v.core.LoadResult, c.code);
        EXPECT_EQ(v.core.Controls.RunComment, "");
        EXPECT_EQ(v.core.CommentText, "");
        EXPECT_EQ(v.core.SummaryText, "");
        EXPECT_EQ(v.core.HeaderText, "");
    }
}

TEST(LoaderTest, RefusedLoadAfterAGoodOneLeavesNoStaleRecords) {
    TResultDir d("stale");
    TLine a = Line("+1", "U", "C", "A", 2);
    // Run 2 holds procedure -3, so moving to it is refused after run 1 loaded with a start point
    // and a never-called entry.
    d.Set({Header("1"), Header("2")}, {a, Line("2", "U", "C", "B", -3)}, {"N;N;Never"});
    TLoaded v(d);
    ASSERT_EQ(v.Show(), 0);
    EXPECT_EQ(v.core.NeverCalledCount, 1);
    EXPECT_EQ(v.core.Grids.StringGridStart.Cell(3, 1), "A");
    v.core.DoNext();
    EXPECT_EQ(v.core.LoadResult, lrNegativeProc);
    EXPECT_EQ(v.core.Controls.RTLabel, "Negative procedure number");
    EXPECT_EQ(v.core.T.MethodCount, 0);
    EXPECT_EQ(v.core.NeverCalledCount, 0);
    EXPECT_FALSE(v.core.Controls.NotCalledBut);
    EXPECT_EQ(v.core.Grids.StringGridStart.Cell(3, 1), "");
    EXPECT_EQ(v.Det().Cell(3, 1), "");
    // Commands on the empty table do nothing.
    v.core.SortCommand(6);
    // SortId stays 2 instead of taking 6.
    EXPECT_EQ(v.core.SortId, 2);
}

// What the loader took without checking before it checked is read as 0 again, and the run loads.
TEST(LoaderTest, FieldsThatAreNoIntegerReadAsZero) {
    struct {
        const char* line;
        std::int32_t column;  // the field read as 0
    } cases[] = {
        {"1;U;C;M;10.00;many;1;1;1;1;1;1;1;1;10.00;2;0;0;", 6},
        {"1;U;C;M;10.00;1;;1;1;1;1;1;1;1;10.00;2;0;0;", 7},
        {"1;U;C;M;10.00;1;1;1;1;1.5;1;1;1;1;10.00;2;0;0;", 10},
        {"1;U;C;M;10.00;1;1;1;1;1;1;1;1;;10.00;2;0;0;", 14},
        {"1;U;C;M;10.00;1;1;1;1;1;1;1;1;1 ;10.00;2;0;0;", 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TResultDir d("lenient");
        d.Set({Header("1")}, {Line("1", "A", "A", "Good", 3)});
        std::ofstream(d.Results(), std::ios::app) << c.line << "\r\n";
        TLoaded v(d);
        ASSERT_EQ(v.Show(true), 0) << v.core.Controls.RTLabel;
        ASSERT_EQ(v.core.T.MethodCount, 2);
        const TMessDaten& r = v.core.T.Rec(2);
        EXPECT_EQ(r.Method(), "M");
        // Record 2 is M, because unit U sorts after A.
        EXPECT_EQ(r.ColumnValue(c.column), 0);
        EXPECT_EQ(r.ColumnText(c.column), "0");
    }
}

// Counts and sums near the 64-bit limit show every digit.
TEST(LoaderTest, LargeIntegersShowExactly) {
    TResultDir d("large");
    // Procedure 3, sum INT64_MAX - 1 and calls INT64_MAX. With One's sum of 1, the total is
    // exactly INT64_MAX.
    TLine big = Line("1", "U", "C", "Big", 3, 9223372036854775806, 9223372036854775807);
    d.Set({Header("1")}, {big, Line("1", "U", "C", "One", 4, 1)});
    TLoaded v(d);
    ASSERT_EQ(v.Show(true), 0) << v.core.Controls.RTLabel;
    const TMessDaten& r = v.core.T.Rec(1);
    EXPECT_EQ(r.RunCalls, INT64_MAX);
    EXPECT_EQ(r.ColumnText(6), "9,223,372,036,854,775,807");
    EXPECT_EQ(r.ColumnText(10), "9,223,372,036,854,775,806");
    EXPECT_EQ(v.core.TotalRT, INT64_MAX);
    EXPECT_NE(v.core.Controls.RTLabel.find("9,223,372,036,854,775,807 CPU-cycles"), std::string::npos)
        << v.core.Controls.RTLabel;
}

TEST(LoaderTest, ClockRateMustBeANumberAboveZero) {
    // The clock field must parse as a number above 0. A refused clock leaves the CpuMHz already
    // set, 777 here, unchanged.
    for (const char* mhz : {"0", "abc", "", "-5"}) {
        TResultDir d("clock");
        d.Set({Header("1", mhz)}, {Line("1", "U", "C", "M", 2)});
        TLoaded v(d);
        v.core.T.CpuMHz = 777;
        EXPECT_EQ(v.Show(), lrBadClock) << mhz;
        EXPECT_EQ(v.core.Controls.RTLabel, kStatusBadClock) << mhz;
        EXPECT_EQ(v.core.T.CpuMHz, 777) << mhz;
    }
}

TEST(LoaderTest, CallsOfZeroGiveAnAverageOfZero) {
    TResultDir d("calls0");
    // Sum 5000 with 0 calls: the average column must read 0.
    d.Set({Header("1")}, {Line("1", "U", "C", "M", 2, 5000, 0)});
    TLoaded v(d);
    ASSERT_EQ(v.Show(), 0);
    EXPECT_EQ(v.core.T.Rec(1).ColumnValue(8), 0);
    EXPECT_EQ(v.Det().Cell(7, 1), "0.000" + kMicro);
}

TEST(LoaderTest, PeersOutsideTheTableBecomeUnknownAndEntry15IsTheAggregate) {
    TResultDir d("peers");
    TLine big = Line("1", "U", "C", "Big", 2);
    // Entry 0 names procedure 64003, entry 1 names -4, and all others name procedure 3, which is
    // Small at record 2.
    for (int k = 0; k < 16; ++k) big.callees.push_back({k == 0 ? 64003 : (k == 1 ? -4 : 3), 1, 1});
    d.Set({Header("1")}, {big, Line("1", "U", "C", "Small", 3)});
    TLoaded v(d);
    ASSERT_EQ(v.Show(), 0);
    const TMessDaten& r = v.core.T.Rec(1);
    ASSERT_EQ(r.Method(), "Big");
    EXPECT_EQ(r.CalleeCount, 16);
    EXPECT_EQ(r.CalleesList.Peers[0].PeerProc, PeerUnknown);  // not the filtered placeholder
    EXPECT_EQ(r.CalleesList.Peers[1].PeerProc, PeerUnknown);
    EXPECT_EQ(r.CalleesList.Peers[2].PeerProc, 2);
    // Entry 15 is the aggregate. Although it also holds 3, it reads 1 rather than the record 2
    // that the others map to.
    EXPECT_EQ(r.CalleesList.Peers[15].PeerProc, 1);
}

TEST(LoaderTest, MoreRecordsThanTheTableHoldsAreRefused) {
    TResultDir d("toomany");
    d.Set({Header("1")}, {});
    {
        std::ofstream out(d.Results(), std::ios::binary);
        for (int i = 0; i < kMaxRecords + 1; ++i)
            out << "1;U;C;M" << i << ";0.00;1;1;1;1;1;1;1;1;1;0.00;" << (i % 60000 + 2) << ";0;0;\r\n";
    }
    TLoaded v(d);
    EXPECT_EQ(v.Show(), lrTableBounds);
    EXPECT_EQ(v.core.Controls.RTLabel, kStatusTooManyRecords);
    EXPECT_EQ(v.core.T.MethodCount, 0);
    // The refusal clears the data but keeps the placeholder records behind PeerFilteredOut and
    // PeerUnknown.
    EXPECT_EQ(v.core.T.Rec(PeerFilteredOut).ColumnText(2), "-procedure");
    EXPECT_EQ(v.core.T.Rec(PeerUnknown).Method(), "");
}

TEST(LoaderTest, AFullTableLeavesNoRoomForNeverCalledAndKeepsThePlaceholders) {
    TResultDir d("full");
    d.Set({Header("1")}, {}, {"N;N;Never1", "N;N;Never2"});
    {
        std::ofstream out(d.Results(), std::ios::binary);
        for (int i = 0; i < kMaxRecords - 1; ++i)
            out << "1;U;C;M" << 100000 + i << ";0.00;1;1;1;1;1;1;1;1;1;0.00;" << i << ";1;64003;1;1;0;\r\n";
    }
    TLoaded v(d);
    ASSERT_EQ(v.Show(), 0);
    EXPECT_EQ(v.core.T.MethodCount, kMaxRecords - 1);
    EXPECT_EQ(v.core.NeverCalledCount, 1);  // the one place left
    EXPECT_EQ(v.core.T.Rec(kMaxRecords).Method(), "Never1");
    EXPECT_EQ(v.core.T.Rec(PeerFilteredOut).Method(), "out");
    EXPECT_EQ(v.core.T.Rec(PeerUnknown).Method(), "");
    // Caller 64003 has no record and becomes PeerUnknown.
    EXPECT_EQ(v.core.T.Rec(1).CallersList.Peers[0].PeerProc, PeerUnknown);
    // The header row plus kMaxRecords - 1 measured routines; the never-called one is not a details
    // row.
    EXPECT_EQ(v.Det().RowCount(), kMaxRecords);
}

TEST(LoaderTest, RunNavigation) {
    {
        TResultDir d("from3");
        d.Set({Header("3"), Header("4")}, {Line("3", "U", "C", "M", 2), Line("4", "U", "C", "M", 2)});
        TLoaded v(d);
        ASSERT_EQ(v.Show(), 0);
        EXPECT_EQ(v.core.CurrentRun, 3);
        EXPECT_EQ(v.core.Controls.RunEdit, "3");
        EXPECT_EQ(v.core.FirstRun, 3);
        EXPECT_EQ(v.core.LastRun, 4);
        // Searching back below the lowest run ends instead of rewinding for ever.
        std::int32_t run = 2;
        // Searching back from 2 when only runs 3 and 4 exist finds nothing and fails with
        // lrFileEmpty, which clears the table.
        EXPECT_EQ(v.core.LoadRun(run, false, true, false), lrFileEmpty);
        EXPECT_EQ(v.core.T.MethodCount, 0);
        // With run 1 set as both the first and the last run, stepping back from it must end as
        // well.
        v.core.FirstRun = v.core.LastRun = v.core.CurrentRun = 1;
        v.core.DoPrevious();
        EXPECT_EQ(v.core.LoadResult, lrFileEmpty);
    }
    {
        TResultDir d("gaps");
        d.Set({Header("1"), Header("2"), Header("5")},
              {Line("1", "U", "C", "One", 2), Line("2", "U", "C", "Two", 2), Line("5", "U", "C", "Five", 2)});
        TLoaded v(d);
        ASSERT_EQ(v.Show(), 0);
        // Run 9 does not exist, so the highest run, 5, is shown instead.
        v.core.RunNr("9");
        EXPECT_EQ(v.core.CurrentRun, 5);
        EXPECT_EQ(v.core.Controls.RunEdit, "5");
        EXPECT_FALSE(v.core.Controls.NextBut);
        // From run 5 back to run 2, skipping the missing runs 3 and 4.
        v.core.DoPrevious();
        ASSERT_EQ(v.core.LoadResult, 0);
        EXPECT_EQ(v.core.CurrentRun, 2);
        EXPECT_EQ(v.core.Controls.RunEdit, "2");
        EXPECT_EQ(v.Det().Cell(3, 1), "Two");
        v.core.DoNext();
        EXPECT_EQ(v.core.CurrentRun, 5);
        EXPECT_EQ(v.Det().Cell(3, 1), "Five");
        // Run 0 shows the lowest run, and text that is not a number changes nothing.
        v.core.RunNr("0");
        EXPECT_EQ(v.core.CurrentRun, 1);
        EXPECT_FALSE(v.core.Controls.PrevBut);
        v.core.RunNr("abc");
        EXPECT_EQ(v.core.CurrentRun, 1);
    }
}

TEST(LoaderTest, RunChangeKeepsTheSortOfTheDetailsTable) {
    TResultDir d("keepsort");
    d.Set({Header("1"), Header("2")}, {Line("1", "U", "C", "A", 2, 10, 1), Line("1", "U", "C", "B", 3, 10, 9),
                                       Line("2", "U", "C", "A", 2, 10, 1), Line("2", "U", "C", "B", 3, 10, 9)});
    TLoaded v(d);
    ASSERT_EQ(v.Show(), 0);
    // A and B have equal sums and differ only in calls. Sort 6 puts B first, and the same order
    // must hold after the run change.
    v.core.ApplySortId(6);
    EXPECT_EQ(v.Det().Cell(3, 1), "B");
    v.core.DoNext();
    EXPECT_EQ(v.core.SortId, 6);
    EXPECT_EQ(v.Det().Cell(3, 1), "B");
}

TEST(LoaderTest, HistoryMatchesUnitClassAndMethodCaseExact) {
    TResultDir d("hist");
    d.Set({Header("1")}, {Line("1", "U", "C", "M", 2, 1000, 10), Line("1", "U", "C", "M2", 3, 5000, 10),
                          Line("1", "U", "C", "Same", 4, 700, 7)});
    // History lines are unit, class, method, calls and two sums. Only the first line matches a
    // routine with exact case.
    d.Write("old.hst", {"U,C,M,10,5000,5000", "u,C,M2,10,1,1", "U,C,Same,1,700,700"});
    TLoaded v(d);
    v.core.HistoryFileName = d.Path("old.hst");
    v.core.CompareWithHistory = true;
    ASSERT_EQ(v.Show(), 0);
    EXPECT_TRUE(v.core.HistoryCompared);
    EXPECT_TRUE(v.core.Controls.SortButMax);
    EXPECT_TRUE(v.core.Controls.LegendVisible);
    const TMessTables& t = v.core.T;
    ASSERT_EQ(t.Rec(1).Method(), "M");
    EXPECT_TRUE(t.Rec(1).InHistory);
    EXPECT_EQ(t.Rec(1).HistRTSum, 5000);
    EXPECT_EQ(t.Rec(1).ChangeFlag, TVergleich::ergSchneller);
    EXPECT_EQ(t.Rec(1).ColumnValue(17), 400);  // |100 - 500|
    EXPECT_EQ(v.Det().GetCellStyle(7, 1), sgFaster);
    EXPECT_FALSE(t.Rec(2).InHistory);           // "u" is not "U"
    EXPECT_EQ(t.Rec(2).ChangeFlag, TVergleich::ergUnterschiedKlein);
    EXPECT_EQ(t.Rec(3).Method(), "Same");
    EXPECT_EQ(t.Rec(3).ChangeFlag, TVergleich::ergUnterschiedKlein);  // equal RT-Sum, other calls
    EXPECT_EQ(t.Rec(3).ColumnValue(17), 0);
}

TEST(LoaderTest, RowLookUpAndRuntimeHistoryTexts) {
    TResultDir d("popup");
    d.Set({Header("1")}, {Line("1", "U", "C", "M", 2, 1000, 10), Line("1", "U", "C", "New", 3, 10, 1),
                          Line("1", "U", "C", "Zero", 4, 10, 1)});
    d.Write("old.hst", {"U,C,M,4,2000,3000", "U,C,Zero,0,5,5"});
    TLoaded v(d);
    v.core.HistoryFileName = d.Path("old.hst");
    v.core.CompareWithHistory = true;
    ASSERT_EQ(v.Show(), 0);
    EXPECT_EQ(v.core.FindMeasuredRecord("U", "C", "M"), 1);
    EXPECT_EQ(v.core.FindMeasuredRecord("u", "C", "M"), 0);
    std::string a, b;
    // History of M: 2000 / 4 calls = 500 cycles and 3000 / 4 = 750, which are 0.500 and 0.750 at
    // 1000 MHz.
    v.core.RuntimeHistoryTexts("U", "C", "M", a, b);
    EXPECT_EQ(a, "0.500" + kMicro);
    EXPECT_EQ(b, "0.750" + kMicro);
    v.core.RuntimeHistoryTexts("U", "C", "New", a, b);
    EXPECT_EQ(a, "---");
    v.core.RuntimeHistoryTexts("U", "C", "Zero", a, b);
    EXPECT_EQ(b, "---");
    v.core.RuntimeHistoryTexts("X", "C", "M", a, b);
    EXPECT_EQ(a, "???");
    EXPECT_EQ(b, "???");
}

TEST(LoaderTest, HistoryFaults) {
    TResultDir d("histfault");
    d.Set({Header("1")}, {Line("1", "U", "C", "M", 2, 1000, 10)});
    // Each call rewrites h.hst and loads into a fresh TLoaded, so nothing carries over between
    // cases.
    auto load = [&](const std::vector<std::string>& lines) {
        d.Write("h.hst", lines);
        auto v = std::make_unique<TLoaded>(d);
        v->core.HistoryFileName = d.Path("h.hst");
        v->core.CompareWithHistory = true;
        v->Show();
        return v;
    };
    {
        auto v = load({});  // what the viewer writes when no routine was loaded
        EXPECT_EQ(v->core.LoadResult, 0);
        EXPECT_TRUE(v->core.HistoryCompared);
        EXPECT_FALSE(v->core.T.Rec(1).InHistory);
    }
    // A line without commas, a line with five fields, and a calls field that is not a number each
    // refuse the whole load with lrHistory.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"no commas"},
                                                std::vector<std::string>{"U,C,M,1,2"},
                                                std::vector<std::string>{"U,C,M,1,2,3", "U,C,M,x,2,3"}}) {
        auto v = load(bad);
        EXPECT_EQ(v->core.LoadResult, lrHistory);
        EXPECT_EQ(v->core.Controls.RTLabel, " Error at file access");
        EXPECT_EQ(v->core.T.MethodCount, 0);
    }
    {
        // A history routine without calls: no division by zero.
        auto v = load({"U,C,M,0,4000,4000"});
        ASSERT_EQ(v->core.LoadResult, 0);
        const TMessDaten& r = v->core.T.Rec(1);
        EXPECT_TRUE(std::isfinite(r.ColumnValue(17)));
        // With 0 history calls, the column reads 100 and the routine counts as slower.
        EXPECT_EQ(r.ColumnValue(17), 100);
        EXPECT_EQ(r.ChangeFlag, TVergleich::ergLangsamer);
    }
}

TEST(LoaderTest, UndefinedRoutinesAreReportedOnce) {
    TResultDir d("undef");
    // However many of these lines qualify, the message must appear only once.
    d.Set({Header("1")}, {Line("1", "method", "name", "undefined 7", 7), Line("1", "method", "name", "undefined 8", 8),
                          Line("1", "Method", "name", "undefinedX", 9)});
    TLoaded v(d);
    ASSERT_EQ(v.Show(), 0);
    ASSERT_EQ(v.host.Messages.size(), 1u);
    EXPECT_EQ(v.host.Messages[0].rfind("Undefined method found. This means that a profiled\r", 0), 0u);
}

TEST(LoaderTest, HistorySavedAndComparedAgain) {
    TResultDir d("savehist");
    d.Set({Header("1")}, {Line("1", "B", "C", "late", 2, 500, 5), Line("1", "A", "C", "early", 3, 900, 3),
                          Line("1", "A", "C", "dropped", 4, 10, 1)});
    TLoaded v(d);
    // The name filter leaves out "dropped", so the history holds only the two routines that were
    // kept.
    v.core.NameFilterText = "*L";
    ASSERT_EQ(v.Show(false, true), 0);
    v.core.ApplySortId(10);  // the file keeps the record order all the same
    ASSERT_EQ(v.core.WriteHistoryFile(d.Path("run.hst")), 0);
    std::ifstream in(d.Path("run.hst"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Lines are in record order, unit A before B, each with the calls and the sum in both of the
    // last two fields.
    EXPECT_EQ(bytes, "A,C,early,3,900,900\r\nB,C,late,5,500,500\r\n");
    // Compared with itself nothing changed.
    v.core.HistoryFileName = d.Path("run.hst");
    v.core.CompareWithHistory = true;
    ASSERT_EQ(v.Show(false, true), 0);
    for (std::int32_t i = 1; i <= v.core.T.MethodCount; ++i) {
        EXPECT_TRUE(v.core.T.Rec(i).InHistory);
        EXPECT_EQ(v.core.T.Rec(i).ChangeFlag, TVergleich::ergUnterschiedKlein);
    }
    // With nothing loaded the history is an empty file.
    v.core.NameFilterText = "nothing*";
    ASSERT_EQ(v.Show(false, true), 0);
    EXPECT_EQ(v.core.T.MethodCount, 0);
    ASSERT_EQ(v.core.WriteHistoryFile(d.Path("none.hst")), 0);
    EXPECT_EQ(std::filesystem::file_size(d.Path("none.hst")), 0u);
    // A path in a directory that does not exist gives a nonzero result.
    EXPECT_NE(v.core.WriteHistoryFile(d.Path("no/such/dir/x.hst")), 0);
}

// Save as History needs a loaded run: before the first load and after a refused one the button
// is off and an existing history file keeps its bytes. A history replaces a link by a file of
// its own, never writing through it, and leaves no temporary file behind. The table of a
// refused run holds its error, not data: no CSV file is made for it either.
TEST(LoaderTest, HistoryAndTableAreWrittenOnlyForALoadedRun) {
    const std::string good = "A,C,early,3,900,900\r\n";
    const std::string refused = "1;U;C;Bad;10.00;1;1;1;1;-5;1;1;1;1;10.00;9;0;0;";
    struct Case {
        const char* what;
        bool load;           // ShowData at all
        bool badRun1;        // run 1 holds a line the loader refuses
        const char* go;      // then this run (empty: none)
        bool back;           // then the run before
        bool loaded;
    } cases[] = {
        {"nothing loaded yet", false, false, "", false, false},
        {"refused run", true, true, "", false, false},
        {"refused run after a good one", true, false, "2", false, false},
        {"good run after a refused one", true, false, "2", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TResultDir d("histsave");
        TResultDir other("histlink");
        std::vector<std::string> lines = {Line("1", "A", "C", "early", 3, 900, 3).Text(),
                                          Line("2", "A", "C", "early", 3, 900, 3).Text(), refused,
                                          Line("3", "A", "C", "early", 3, 900, 3).Text()};
        // Depending on the case, the refused line belongs to run 1 or run 2.
        lines[2][0] = c.badRun1 ? '1' : '2';
        d.Write("demo.tx2", {Header("1"), Header("2"), Header("3")});
        d.Write("demo.txt", lines);
        d.Write("demo.tx3", {"1;MINMAXON;CALLGRAPHON;"});
        const std::string kept = "Old,C,M,1,2,3\r\n";
        d.WriteRaw("good.hst", kept);
        other.WriteRaw("target.hst", kept);
        std::filesystem::create_symlink(other.Path("target.hst"), d.Path("link.hst"));
        TLoaded v(d);
        if (c.load) v.Show();
        if (*c.go) v.core.RunNr(c.go);
        if (c.back) v.core.DoPrevious();
        // loaded is true only when Show was called and the last load succeeded.
        ASSERT_EQ(v.core.LoadResult >= 0 && c.load, c.loaded) << v.core.Controls.RTLabel;
        EXPECT_EQ(v.core.Controls.HistBut, c.loaded);
        for (const char* name : {"good.hst", "link.hst", "new.hst"}) {
            SCOPED_TRACE(name);
            const std::int32_t rc = v.core.WriteHistoryFile(d.Path(name));
            if (!c.loaded) {
                EXPECT_LT(rc, 0);
                // Without a loaded run, new.hst is not created and the other two files keep their
                // bytes.
                EXPECT_EQ(GetFileBytes(d.Path(name)), std::string(name) == "new.hst" ? "<none>" : kept);
                continue;
            }
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(GetFileBytes(d.Path(name)), good);
        }
        // The link's target never changes. When a history is written, the link itself is replaced
        // by a plain file.
        EXPECT_EQ(GetFileBytes(other.Path("target.hst")), kept);
        EXPECT_EQ(std::filesystem::is_symlink(d.Path("link.hst")), !c.loaded);
        // Exporting with no loaded run returns kNoRunLoaded and creates no file.
        EXPECT_EQ(v.core.ExportPage(0, d.Path("table.csv")), c.loaded ? 0 : kNoRunLoaded);
        EXPECT_EQ(std::filesystem::exists(d.Path("table.csv")), c.loaded);
        // Nothing but the result set, the histories and the table in the directory.
        std::size_t files = 0;
        for (const auto& e : std::filesystem::directory_iterator(d.Path(""))) {
            const std::string n = e.path().filename().string();
            EXPECT_TRUE(n.rfind("demo.", 0) == 0 || n == "table.csv" ||
                        (n.size() > 4 && n.substr(n.size() - 4) == ".hst"))
                << n;
            ++files;
        }
        // Five files always exist: the three demo files, good.hst and link.hst. A loaded run adds
        // new.hst and table.csv.
        EXPECT_EQ(files, c.loaded ? 7u : 5u);
    }
}

TEST(LoaderTest, NameFilter) {
    // The filter ignores case: "GET*" keeps GetValue and getx. Keep, with procedure 64000, stays
    // in every result whatever the filter, and an empty filter or "*" keeps it alone.
    struct {
        const char* filter;
        const char* kept;
    } cases[] = {{"GET*", "GetValue getx Keep"}, {"*GET", "GetValue getx Keep XGet"}, {"GET", "GetValue getx Keep"},
                 {"", "Keep"},                   {"*", "Keep"},                    {"get*x*", "GetValue getx Keep"}};
    for (const auto& c : cases) {
        TResultDir d("namefilter");
        TLine caller = Line("1", "A", "A", "XGet", 2);
        caller.callees = {{3, 1, 1}, {4, 1, 1}};
        d.Set({Header("1")}, {caller, Line("1", "A", "A", "GetValue", 3), Line("1", "A", "A", "getx", 4),
                              Line("1", "A", "A", "Keep", 64000)});
        TLoaded v(d);
        v.core.NameFilterText = c.filter;
        ASSERT_EQ(v.Show(false, true), 0);
        std::string kept;
        for (std::int32_t i = 1; i <= v.core.T.MethodCount; ++i)
            kept += (kept.empty() ? "" : " ") + v.core.T.Rec(i).Method();
        EXPECT_EQ(kept, c.kept) << c.filter;
        // The unit and top tables still describe every routine read.
        EXPECT_EQ(v.core.Grids.StringGridRT.Cell(0, 4), "4") << c.filter;
    }
}

TEST(LoaderTest, RuntimeThresholdMarksFilteredPeers) {
    TResultDir d("threshold");
    TLine top = Line("1", "A", "A", "Top", 2, 100000, 1);
    top.callees = {{3, 5, 10}, {4, 1, 10}};
    d.Set({Header("1", "2000")}, {top, Line("1", "A", "A", "Small", 3, 19999, 1), Line("1", "A", "A", "Edge", 4, 20000, 1)});
    TLoaded v(d);
    // The third argument of Show sets a runtime threshold. At 2000 MHz, Small with 19999 cycles is
    // dropped and Edge with exactly 20000 stays.
    ASSERT_EQ(v.Show(false, false, 10), 0);
    const TMessTables& t = v.core.T;
    ASSERT_EQ(t.MethodCount, 2);
    EXPECT_EQ(t.Rec(1).Method(), "Edge");
    EXPECT_EQ(t.Rec(2).Method(), "Top");
    // Top's callee Small was filtered out, so its entry points at the placeholder record.
    EXPECT_EQ(t.Rec(2).CalleesList.Peers[0].PeerProc, PeerFilteredOut);
    EXPECT_EQ(t.Rec(t.Rec(2).CalleesList.Peers[0].PeerProc).ColumnText(2), "-procedure");
    EXPECT_EQ(t.Rec(2).CalleesList.Peers[1].PeerProc, 1);
    // TotalRT still counts the dropped routine: 100000 + 19999 + 20000.
    EXPECT_EQ(v.core.TotalRT, 139999);
    // Small still appears in the TTRT grid, but not in the details.
    EXPECT_EQ(v.core.Grids.StringGridTTRT.Cell(3, 3), "Small");
    EXPECT_EQ(v.Det().Cell(3, 3), "");
}

TEST(LoaderTest, DetailsRowsStartPointsAndCycles) {
    TResultDir d("rows");
    std::vector<TLine> lines;
    for (int i = 0; i < 40; ++i) {
        // Every third routine (i = 0, 3, ..., 39) is a start point, 14 in all, and the sums run
        // from 1000 to 1039.
        TLine l = Line(i % 3 == 0 ? "+1" : "1", "U", "C", "M" + std::to_string(100 + i), 2 + i, 1000 + i);
        l.sumC = 5000 - i;
        lines.push_back(l);
    }
    d.Set({Header("1")}, lines);
    TLoaded v(d);
    ASSERT_EQ(v.Show(true), 0);
    EXPECT_EQ(v.Det().RowCount(), 41);
    EXPECT_EQ(v.core.UnitText, "CPU-cycles ");
    // Total RT is 40 * 1000 + (0 + 1 + ... + 39) = 40780 cycles.
    EXPECT_EQ(v.core.Controls.RTLabel, "  CPU: 1000 MHz / Total RT: 40,780 CPU-cycles ");
    EXPECT_EQ(v.Det().Cell(9, 1), "1,000");
    // Start points in falling RT-Sum * order.
    const TStringGridPlus& s = v.core.Grids.StringGridStart;
    EXPECT_EQ(s.Cell(3, 1), "M100");
    EXPECT_EQ(s.Cell(3, 2), "M103");
    EXPECT_EQ(s.Cell(3, 14), "M139");
    // The header row plus the 14 start points, ordered by sumC, which falls as i grows.
    EXPECT_EQ(s.RowCount(), 15);
}

}  // namespace
}  // namespace kes::test
