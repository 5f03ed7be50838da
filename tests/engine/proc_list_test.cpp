#include "instrumenter/engine/structure/proc_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/test_files.h"
#include "engine/instrument_fixture.h"
#include "engine/pascal_fixture.h"
#include "instrumenter/engine/reading/source_io.h"
#include "instrumenter/engine/state/state.h"
#include "support/utf8_stream.h"

namespace kes {
namespace {

using Lines = std::vector<std::string>;

// The numbering of one source file as the routine instrumenter drives it, with the list held
// in memory.
class ListRun {
public:
    ListRun() {
        e.LogFiler = std::make_unique<TLogFiler>(&sink);
        // Only the bytes are looked at; the save into a missing directory fails quietly.
        e.ProcListStream = std::make_unique<TUTF8Stream>(dir + "/missing/ticroster.asc", kUtf8Write);
        e.NextProcNumber = 2;
        e.UnitNames[0] = "Main";
        e.FileNames[0] = "/home/u/p/main.pas";
    }

    // A header of level `level` has been parsed.
    void Header(int level, const std::string& name, const std::string& classPart, std::int32_t line) {
        e.NestLevel = level;
        e.RoutineNames[level] = name;
        e.ClassParts[level] = classPart;
        e.StartLines[level] = line;
    }
    // Body begin: the list line (when measured).
    bool Begin(bool force = false) {
        bool hasClass = false;
        return WriteListLine(e, hasClass, force, upper[e.NestLevel]);
    }
    // Body end: the name is listed for level 0, the number moves on when measured.
    void End(bool measured) {
        if (!measured) return;
        if (e.NestLevel == 0) e.RoutineNameList.push_back(upper[0]);
        NextNumber(e);
    }
    Lines List() const { return SplitCrLf(e.ProcListStream->Bytes()); }
    ~ListRun() { std::filesystem::remove_all(dir); }

    const std::string dir = testfiles::MakeTempPath("kes_list");
    CaptureSink sink;
    EngineState e;
    std::string upper[kLevelCount];
};

TEST(ProcList, ExampleLinesReproduced) {
    ListRun r;
    r.e.OptLocalProcs = true;
    // Method TForm1.Inner with a nested routine Sub1: the nested one is numbered first.
    r.Header(0, "Inner", "TForm1.", 38);
    r.Header(1, "Sub1", "TForm1.", 40);
    r.End(r.Begin());
    r.e.NestLevel = 0;
    r.End(r.Begin());
    // Two overloads of Calc.
    r.Header(0, "Calc", "", 60);
    r.End(r.Begin());
    r.Header(0, "Calc", "", 75);
    const bool calc2 = r.Begin();
    // A //PROFILE-BEGIN block inside the second overload after //PROFILE-ACTIVATE.
    NextNumber(r.e);
    r.Header(1, "Loop1", "", 80);
    r.e.Reader.ActivateFlag = true;
    EXPECT_TRUE(r.Begin(true));
    EXPECT_FALSE(r.e.Reader.ActivateFlag);
    r.e.NestLevel = 0;
    r.End(calc2);
    // A later number for the unit's initialization part.
    r.e.NextProcNumber = 9;
    r.e.StartLines[0] = 120;
    WriteInitializationListLine(r.e);
    EXPECT_EQ(r.e.NextProcNumber, 10);
    EXPECT_EQ(r.List(), (Lines{
                            "2,Main-TForm1.Inner(Sub1);/home/u/p/main.pas;40",
                            "3,Main-TForm1.Inner;/home/u/p/main.pas;38",
                            "4,Main-Calc;/home/u/p/main.pas;60",
                            "5,Main-Calc#2;/home/u/p/main.pas;75",
                            "+6,Main-Calc#2(Loop1);/home/u/p/main.pas;80",
                            "9,Main-INITIALIZATION;/home/u/p/main.pas;120",
                        }));
    EXPECT_EQ(r.e.MeasuredCount, 6);
}

TEST(ProcList, LocalRoutinesOffTakeNoNumberAndPassTheActivateMark) {
    ListRun r;
    r.e.OptLocalProcs = false;
    r.e.Reader.ActivateFlag = true;
    r.Header(0, "Run", "TForm1.", 10);
    r.Header(1, "Helper", "TForm1.", 12);
    EXPECT_FALSE(r.Begin());
    EXPECT_TRUE(r.upper[1].empty());
    // Its level still knows a number for the body scan, but the count does not move.
    EXPECT_EQ(r.e.ProcNumbers[1], 2);
    EXPECT_EQ(CurrentNumberText(r.e), "2");
    r.End(false);
    r.e.NestLevel = 0;
    EXPECT_TRUE(r.Begin());
    EXPECT_EQ(r.List(), (Lines{"+2,Main-TForm1.Run;/home/u/p/main.pas;10"}));
}

TEST(ProcList, SameNamesCountIgnoringLetterCase) {
    ListRun r;
    for (const std::string name : {"Calc", "CALC", "calc"}) {
        r.Header(0, name, "", 1);
        r.End(r.Begin());
    }
    // Another class part is another name.
    r.Header(0, "Calc", "TX.", 1);
    r.End(r.Begin());
    EXPECT_EQ(r.List(), (Lines{"2,Main-Calc;/home/u/p/main.pas;1", "3,Main-CALC#2;/home/u/p/main.pas;1",
                               "4,Main-calc#3;/home/u/p/main.pas;1",
                               "5,Main-TX.Calc;/home/u/p/main.pas;1"}));
    EXPECT_EQ(CountListedName(r.e, "MAIN-CALC"), 3);
    EXPECT_EQ(CountListedName(r.e, "MAIN-TX.CALC"), 1);
}

TEST(ProcList, LineTextPieces) {
    EXPECT_EQ(BuildListLine(false, 7, "U", "T.", {"A", "B", "C"}, 0, "/f.pas", 3),
              "7,U-T.A(B-C);/f.pas;3");
    EXPECT_EQ(BuildListLine(true, 8, "U", "", {"A"}, 1, "/f.pas", 4), "+8,U-A#2;/f.pas;4");
    EXPECT_EQ(ListName("Main", "TForm1.", "Click"), "MAIN-TFORM1.CLICK");
    EXPECT_EQ(BuildPartLine(9, "Main", "FINALIZATION", "/f.pas", 130), "9,Main-FINALIZATION;/f.pas;130");
}

TEST(ProcList, NumberAboveSixteenBitsGivesUpTheFile) {
    {
        ListRun r;
        r.e.FileNames[0] = "/p/big.pas";
        r.e.NextProcNumber = kMaxProcNumber;
        r.Header(0, "Last", "", 5);
        EXPECT_TRUE(r.Begin());
        r.End(true);
        EXPECT_FALSE(FileGivenUp(r.e));
        EXPECT_TRUE(NumberLimitReached(r.e));
        // The next routine would need 65536: nothing is listed, the file goes back.
        r.Header(0, "OneTooMany", "", 9);
        EXPECT_FALSE(r.Begin());
        EXPECT_TRUE(FileGivenUp(r.e));
        EXPECT_EQ(r.List(), (Lines{"65535,Main-Last;/p/big.pas;5"}));
        EXPECT_EQ(r.sink.Lines,
                  (Lines{"*** Procedure numbers above 65535 needed in /p/big.pas: file left unchanged"}));
        EXPECT_EQ(r.e.ErrorCount, 1);
        // Further routines of the given-up file add nothing.
        EXPECT_FALSE(r.Begin());
        EXPECT_EQ(r.sink.Lines.size(), 1u);
    }
    {
        // Blocks and parts are checked the same way.
        ListRun r;
        r.e.NextProcNumber = kMaxProcNumber + 1;
        WriteFinalizationListLine(r.e);
        EXPECT_TRUE(FileGivenUp(r.e));
        EXPECT_TRUE(r.List().empty());
        EXPECT_EQ(r.e.NextProcNumber, kMaxProcNumber + 1);
        ListRun b;
        b.e.NextProcNumber = kMaxProcNumber + 1;
        b.Header(1, "Loop", "", 3);
        EXPECT_FALSE(b.Begin(true));
        EXPECT_TRUE(FileGivenUp(b.e));
    }
}

// The whole file through the walker's file step: a unit whose third routine would need 65536.
class ProcListFile : public test::InstrumentRun {};

TEST_F(ProcListFile, FileCrossingSixteenBitsIsPutBackUnchanged) {
    const std::string text =
        "unit Big;\r\ninterface\r\nimplementation\r\n"
        "procedure A;\r\nbegin\r\n  A1;\r\nend;\r\n"
        "procedure B;\r\nbegin\r\n  B1;\r\nend;\r\n"
        "procedure C;\r\nbegin\r\n  C1;\r\nend;\r\n"
        "end.\r\n";
    Put("big.pas", text);
    e.NextProcNumber = kMaxProcNumber - 1;
    EXPECT_EQ(Instrument("big.pas", false), kFilePutBack);
    EXPECT_EQ(Read("big.pas"), text);
    EXPECT_FALSE(std::filesystem::exists(Dir + "big.pas_SAV"));
    // Far above the run's limit: the walker stops the run with its limit lines after this file.
    EXPECT_TRUE(NumberLimitReached(e));
    EXPECT_GT(e.NextProcNumber, 63999);
    EXPECT_TRUE(LogHas("*** Procedure numbers above 65535 needed in"));
    // The two routines it had listed went back with it.
    EXPECT_TRUE(List().empty());
    EXPECT_EQ(e.MeasuredCount, 0);
}

// A file that is given up goes back with its list lines, its numbers and its count: the list
// names only routines of instrumented sources, and its numbers stay dense.
TEST_F(ProcListFile, AFilePutBackTakesItsListLinesAndNumbersBack) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string& prefix)> make;  // the unit text
        const char* logged;
    };
    // With a uses clause the driver goes straight to the routines; Before is listed when the
    // bound is met.
    const std::string head = "interface\r\nuses SysUtils;\r\nimplementation\r\nprocedure Before;\r\nbegin\r\nend;\r\n";
    const std::string tail = "procedure After;\r\nbegin\r\nend;\r\nend.\r\n";
    auto repeat = [](const std::string& piece, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += piece + std::to_string(i) + "}\r\n";
        return s;
    };
    const std::vector<Case> cases = {
        {"51 open conditionals", [&](const std::string& p) {
             return "unit " + p + ";\r\n" + head + repeat("{$IFDEF X", 51) + repeat("{$ENDIF ", 51) + tail;
         }, "More than 50 nested conditional directives"},
        {"402 defines", [&](const std::string& p) {
             return "unit " + p + ";\r\n" + head + repeat("{$DEFINE D", 402) + tail;
         }, "More than 401 defined symbols"},
        {"32 chained include files with a routine each", [&](const std::string& p) {
             for (int i = 1; i <= 32; ++i) {
                 std::string inc = "procedure " + p + "Inc" + std::to_string(i) + ";\r\nbegin\r\nend;\r\n";
                 if (i < 32) inc += "{$I " + p + std::to_string(i + 1) + ".inc}\r\n";
                 Put(p + std::to_string(i) + ".inc", inc);
             }
             return "unit " + p + ";\r\n" + head + "{$I " + p + "1.inc}\r\n" + tail;
         }, "Include files nested deeper than 30 levels"},
        {"routines nested 32 deep", [&](const std::string& p) {
             std::string s = "unit " + p + ";\r\n" + head + "procedure Outer;\r\n";
             for (int i = 0; i < 31; ++i) s += "procedure N" + std::to_string(i) + ";\r\n";
             for (int i = 0; i < 32; ++i) s += "begin\r\nend;\r\n";
             return s + tail;
         }, "Routines nested deeper than 30 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = "U" + std::to_string(&c - cases.data());
        e.NextProcNumber = 2;
        e.MeasuredCount = 0;
        e.ErrorCount = 0;
        e.ProcListStream = std::make_unique<TUTF8Stream>(Dir + "ticroster.asc", kUtf8Write);
        Put(p + "a.pas", "unit " + p + "a;\r\ninterface\r\nimplementation\r\nprocedure A;\r\nbegin\r\nend;\r\nend.\r\n");
        ASSERT_EQ(Instrument(p + "a.pas", false), kFileDone);
        const Lines before = List();
        ASSERT_EQ(before.size(), 1u);

        const std::string text = c.make(p);
        Put(p + ".pas", text);
        std::vector<std::pair<std::string, std::string>> includes;
        for (const auto& f : std::filesystem::directory_iterator(Dir))
            if (f.path().extension() == ".inc" && f.path().filename().string().rfind(p, 0) == 0)
                includes.emplace_back(f.path().filename(), Read(f.path().filename()));
        EXPECT_EQ(Instrument(p + ".pas", false), kFilePutBack);
        EXPECT_EQ(Read(p + ".pas"), text);
        for (const auto& [name, bytes] : includes) EXPECT_EQ(Read(name), bytes) << name;
        EXPECT_TRUE(LogHas(c.logged));
        EXPECT_EQ(List(), before);
        EXPECT_EQ(e.NextProcNumber, 3);
        EXPECT_EQ(e.MeasuredCount, 1);
        EXPECT_TRUE(e.RoutineNameList.empty());

        // The next file takes the next number, as if the one put back had not been there.
        Put(p + "b.pas", "unit " + p + "b;\r\ninterface\r\nimplementation\r\nprocedure B;\r\nbegin\r\nend;\r\nend.\r\n");
        ASSERT_EQ(Instrument(p + "b.pas", false), kFileDone);
        const Lines after = List();
        EXPECT_EQ(after.size(), 2u);
        EXPECT_EQ(after.front(), before[0]);
        EXPECT_EQ(after.back().rfind("3," + p + "b-B;" + p + "b.pas;", 0), 0u) << after.back();
        EXPECT_EQ(e.MeasuredCount, 2);
    }
}

TEST_F(ProcListFile, NestedRoutinesWithLocalProcsOnAndOff) {
    const std::string text =
        "unit Main;\r\ninterface\r\nimplementation\r\n"
        "procedure TForm1.Inner;\r\n"
        "  //PROFILE-ACTIVATE\r\n"
        "  procedure Sub1;\r\n  begin\r\n    S;\r\n  end;\r\n"
        "begin\r\n  Sub1;\r\nend;\r\n"
        "procedure calc;\r\nbegin\r\nend;\r\n"
        "procedure Calc(a: Integer);\r\nbegin\r\nend;\r\n"
        "end.\r\n";
    for (const bool local : {true, false}) {
        e.OptLocalProcs = local;
        e.NextProcNumber = 2;
        e.ProcListStream = std::make_unique<TUTF8Stream>(Dir + "ticroster.asc", kUtf8Write);
        Put("main.pas", text);
        ASSERT_EQ(Instrument("main.pas", false), kFileDone);
        // Line numbers of the new file: 3 header lines and the guarded uses line come first,
        // and every entry and exit line above a header counts.
        if (local)
            EXPECT_EQ(List(), (Lines{"+2,Main-TForm1.Inner(Sub1);main.pas;10", "3,Main-TForm1.Inner;main.pas;8",
                                     "4,Main-calc;main.pas;21", "5,Main-Calc#2;main.pas;26"}));
        else
            // The unmeasured nested routine takes no number and leaves the "+" to its parent.
            EXPECT_EQ(List(), (Lines{"+2,Main-TForm1.Inner;main.pas;8", "3,Main-calc;main.pas;19",
                                     "4,Main-Calc#2;main.pas;24"}));
    }
}

// An include file shared by several units is written with one number per routine (and block):
// the list names each once, the later units use the numbers the first one gave.
TEST_F(ProcListFile, RoutinesOfASharedIncludeKeepOneNumber) {
    const std::string inc = "procedure Shared;\r\n  procedure Inner;\r\n  begin\r\n  end;\r\nbegin\r\n"
                            "  //PROFILE-BEGIN:Loop\r\n  Inner;\r\n  //PROFILE-END\r\nend;\r\n";
    auto unit = [](const std::string& name, const std::string& more) {
        return "unit " + name + ";\r\ninterface\r\nuses SysUtils;\r\nimplementation\r\n{$I shared.inc}\r\n" +
               more + "procedure Own" + name + ";\r\nbegin\r\nend;\r\nend.\r\n";
    };
    Put("shared.inc", inc);
    Put("ua.pas", unit("ua", ""));
    Put("ub.pas", unit("ub", ""));
    ASSERT_EQ(Instrument("ua.pas", false), kFileDone);
    const std::string once = Read("shared.inc");
    ASSERT_EQ(Instrument("ub.pas", false), kFileDone);
    EXPECT_EQ(Read("shared.inc"), once);
    EXPECT_EQ(List(), (Lines{"2,shared.inc-Shared(Inner);shared.inc;5", "3,shared.inc-Shared;shared.inc;4",
                             "4,shared.inc-Shared(Loop);shared.inc;12", "5,ua-Ownua;ua.pas;9",
                             "6,ub-Ownub;ub.pas;9"}));
    EXPECT_EQ(e.NextProcNumber, 7);
    EXPECT_EQ(e.MeasuredCount, 5);

    // A unit given up takes its numbers back: the next unit lists the include's routines anew.
    std::string deep = "procedure Deep;\r\n";
    for (int i = 0; i < 31; ++i) deep += "procedure N" + std::to_string(i) + ";\r\n";
    for (int i = 0; i < 32; ++i) deep += "begin\r\nend;\r\n";
    const std::string fresh = "procedure Fresh;\r\nbegin\r\nend;\r\n";
    Put("fresh.inc", fresh);
    Put("uc.pas", "unit uc;\r\ninterface\r\nuses SysUtils;\r\nimplementation\r\n{$I fresh.inc}\r\n" + deep + "end.\r\n");
    Put("ud.pas", "unit ud;\r\ninterface\r\nuses SysUtils;\r\nimplementation\r\n{$I fresh.inc}\r\nend.\r\n");
    EXPECT_EQ(Instrument("uc.pas", false), kFilePutBack);
    EXPECT_EQ(Read("fresh.inc"), fresh);
    ASSERT_EQ(Instrument("ud.pas", false), kFileDone);
    EXPECT_EQ(List().back(), "7,fresh.inc-Fresh;fresh.inc;4");
    EXPECT_EQ(e.NextProcNumber, 8);
}

}  // namespace
}  // namespace kes
