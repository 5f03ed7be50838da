// The result files: run header, results, markers and never-called list; settings from profile.ini.
#include <sys/wait.h>

#include <filesystem>
#include <set>
#include <thread>

#include "runtime/meter_fixture.h"

namespace kes::meter_test {
namespace {

class MeterFiles : public MeterTest {
 protected:
  std::vector<std::string> Header(size_t line) {
    auto l = Lines(Path("tx2"));
    EXPECT_GT(l.size(), line);
    return l.size() > line ? Split(l[line], ';') : std::vector<std::string>();
  }
  void OneCall(uint32_t proc, uint32_t stamp = 0x4E20) {
    Enter(proc, stamp);
    Exit(proc);
  }
};

TEST_F(MeterFiles, RunHeaderLineFormat) {
  OneCall(2);
  Finish();
  auto f = Header(0);
  ASSERT_EQ(f.size(), KES_WORDSIZE == 64 ? 6u : 5u);
  EXPECT_EQ(f[0], "1");
  EXPECT_GT(std::stoll(f[1]), 100);  // the clock in MHz
#if KES_WORDSIZE == 64
  EXPECT_EQ(f[2], "") << "the 64-bit library doubles the separator after the clock";
  EXPECT_EQ(f[3], "MINMAXON");
  EXPECT_EQ(f[4], "CALLGRAPHON");
  EXPECT_EQ(f[5].rfind("Run of 20", 0), 0u) << f[5];
#endif
  EXPECT_TRUE(std::filesystem::exists(Path("tx3")));
}

// The viewer and Clean look for the project's name, whatever the executable is called; a name
// that would lead out of the program's directory is not taken.
TEST_F(MeterFiles, ResultFilesTakeTheNameOfProfileIni) {
  struct Case {
    const char* value;
    const char* base;
  };
  for (const Case& c : {Case{"proj", "proj"}, Case{"", "prog"}, Case{"../proj", "prog"},
                        Case{"sub/proj", "prog"}, Case{"..", "prog"}}) {
    SCOPED_TRACE(c.value);
    for (const char* b : {"prog", "proj"})
      for (const char* x : {"tx2", "txt", "tx3", "nev"}) std::filesystem::remove(dir_ + "/" + b + "." + x);
    Configure({std::string("RESULTNAME=") + c.value}, {"2,U-Two"});
    OneCall(2);
    Finish();
    for (const char* x : {"tx2", "txt", "tx3", "nev"})
      EXPECT_TRUE(std::filesystem::exists(dir_ + "/" + c.base + "." + x)) << x;
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/../proj.tx2"));
  }
}

TEST_F(MeterFiles, RunNumberRisesAndEarlierRunsStay) {
  Configure({}, {"2,Main-A", "3,Main-B"});
  for (int run = 1; run <= 3; run++) {
    Configure({}, {"2,Main-A", "3,Main-B"});
    for (int i = 0; i < run; i++) OneCall(2);
    if (run == 2) OneCall(3);
    Finish();
    Finish();  // a second call writes nothing more
  }
  auto tx2 = Lines(Path("tx2"));
  ASSERT_EQ(tx2.size(), 3u);
  for (int run = 1; run <= 3; run++) {
    EXPECT_EQ(Split(tx2[run - 1], ';')[0], std::to_string(run));
    auto r = Results(run);
    EXPECT_EQ(r[2].calls, run);
    EXPECT_EQ(r.count(3), run == 2 ? 1u : 0u);
  }
  // The never-called list is that of the last run only.
  EXPECT_EQ(Lines(Path("nev")), std::vector<std::string>{"Main;---;B"});
  for (const auto& e : std::filesystem::directory_iterator(dir_))
    EXPECT_NE(e.path().extension(), ".tmp") << "temporary file left: " << e.path();
}

// Programs that end side by side (make -j, a test suite in parallel) each get a run of their own.
TEST_F(MeterFiles, ParallelProgramsEachGetTheirOwnRun) {
  Configure({}, {"2,Main-A"});
  const int programs = 24;
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> kids;
  for (int k = 1; k <= programs; k++) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(go[1]);
      char c;
      lib().reset(dir_.c_str(), "prog");
      for (int i = 0; i < k; i++) OneCall(2);
      (void)!read(go[0], &c, 1);  // all end at once
      Finish();
      _exit(0);
    }
    kids.push_back(pid);
  }
  close(go[0]);
  close(go[1]);
  for (pid_t pid : kids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto tx2 = Lines(Path("tx2"));
  ASSERT_EQ(tx2.size(), static_cast<size_t>(programs));
  std::set<int64_t> counts;
  for (int run = 1; run <= programs; run++) {
    EXPECT_EQ(Split(tx2[run - 1], ';')[0], std::to_string(run));
    auto r = Results(run);
    ASSERT_EQ(r.size(), 1u) << "run " << run;
    counts.insert(r[2].calls);
  }
  EXPECT_EQ(counts.size(), static_cast<size_t>(programs)) << "each program's calls in a run of its own";
  EXPECT_EQ(Lines(Path("txt")).size(), static_cast<size_t>(programs));
}

// A program killed while writing leaves results lines of an unlisted run: the next run cuts them
// off and takes that number, and the earlier runs' lines stay as they were.
TEST_F(MeterFiles, LinesOfAnUnfinishedRunAreCutOff) {
  struct Case {
    const char* name;
    const char* txt_tail;  // what the killed writer left in the results file
    bool markers_line;     // it wrote its markers line too
    const char* tx2_tail;  // and the start of its header line
  };
  for (const Case& c : {Case{"killed in the results", "3;Main;---;A;50.00;7;1;1;1;7;1;", false, ""},
                        Case{"killed before the header", "3;Main;---;A;50.00;1;1;1;1;1;1;1;1;1;50.00;2;0;0;\r\n", true, ""},
                        Case{"killed in the header", "3;Main;---;A;50.00;1;1;1;1;1;1;1;1;1;50.00;2;0;0;\r\n", true, "3;2096;;MINMAX"}}) {
    SCOPED_TRACE(c.name);
    for (const char* x : {"tx2", "txt", "tx3", "nev"}) std::filesystem::remove(Path(x));
    for (int run = 1; run <= 2; run++) {
      Configure({}, {"2,Main-A"});
      OneCall(2);
      Finish();
    }
    std::string txt = ReadFile(Path("txt")), tx2 = ReadFile(Path("tx2"));
    std::ofstream(Path("txt"), std::ios::app | std::ios::binary) << c.txt_tail;
    if (c.markers_line)
      std::ofstream(Path("tx3"), std::ios::app | std::ios::binary)
          << "3;MINMAXON;CALLGRAPHON;TXTSTART=" << txt.size() << ";TXTEND=" << ReadFile(Path("txt")).size() << ";\r\n";
    std::ofstream(Path("tx2"), std::ios::app | std::ios::binary) << c.tx2_tail;
    Configure({}, {"2,Main-A"});
    OneCall(2);
    OneCall(2);
    Finish();
    std::string now = ReadFile(Path("txt"));
    EXPECT_EQ(now.substr(0, txt.size()), txt);
    EXPECT_EQ(ReadFile(Path("tx2")).substr(0, tx2.size()), tx2);
    auto lines = Lines(Path("txt"));
    ASSERT_EQ(lines.size(), 3u) << now;
    auto r = Results(3);
    EXPECT_EQ(r[2].calls, 2);
    EXPECT_EQ(Lines(Path("tx2")).size(), 3u);
  }
}

TEST_F(MeterFiles, UnwritableDirectoryIsReported) {
  std::string missing = dir_ + "/no/such/dir";
  lib().reset(missing.c_str(), "prog");
  OneCall(2);
  testing::internal::CaptureStderr();
  Finish();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("cannot be written to " + missing + "/prog."), std::string::npos) << err;
}

TEST_F(MeterFiles, NamesFromTheProcedureList) {
  Configure({}, {"2,Main-TForm1.Inner(Sub1)", "3,Main-Calc#2(Loop1)", "+4,Main-INITIALIZATION",
                 "5,Main-TA.TB.Run", "6,Main-TForm1.Click"});
  OneCall(6);
  OneCall(300);
  Finish();
  EXPECT_EQ(Lines(Path("nev")),
            (std::vector<std::string>{"Main;TForm1;Inner(Sub1)", "Main;---;Calc#2(Loop1)", "Main;---;INITIALIZATION",
                                      "Main;TA.TB;Run"}));
  auto r = Results();
  EXPECT_EQ(r[6].unit + ";" + r[6].cls + ";" + r[6].method, "Main;TForm1;Click");
  EXPECT_EQ(r[300].unit + ";" + r[300].cls + ";" + r[300].method, "method;name;undefined 300");
}

TEST_F(MeterFiles, RunFlags) {
  struct Case {
    const char* name;
    std::vector<std::string> ini;
    uint32_t second_stamp;
    bool thread;
    const char* flags;
  };
  for (const Case& c : {Case{"plain", {}, 0x4E20, false, ""}, Case{"stamps differ", {}, 0x4E22, false, "+"},
                        Case{"loop entries carry no stamp", {}, 0xFFFF, false, ""},
                        // Measured threads give right results: no flag, no warning in the viewer.
                        Case{"thread", {}, 0x4E20, true, ""},
                        Case{"thread not measured", {"THREADS=0"}, 0x4E20, true, "-"},
                        Case{"both", {"THREADS=0"}, 0x4E24, true, "+-"}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Path("tx2"));
    Configure(c.ini, {});
    OneCall(2);
    OneCall(3, c.second_stamp);
    if (c.thread) std::thread([this] { OneCall(4); }).join();
    Finish();
    EXPECT_EQ(Header(0)[0], std::string(c.flags) + "1");
  }
}

// A run with the online window carries the online markers; its Stop and Start cut single calls
// short, so no minimum or maximum is written.
TEST_F(MeterFiles, OnlineRunsCarryTheOnlineMarkers) {
  struct Case {
    const char* name;
    std::vector<std::string> ini;
    const char* graph;
  };
  for (const Case& c : {Case{"defaults", {}, "CALLGRAPHLIVE"}, Case{"call graph off", {"CALLGRAPH=0"}, "CALLGRAPHOFF"},
                        Case{"min and max off", {"MINIMAX=0"}, "CALLGRAPHLIVE"}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Path("tx2"));
    std::filesystem::remove(Path("txt"));
    Configure(c.ini, {});
    lib().live();
    Enter(1000);
    Enter(2);
    Exit(2);
    Exit(1000);
    Finish();
    auto h = Header(0);
#if KES_WORDSIZE == 64
    EXPECT_EQ(h[3], "MINMAXLIVE");
    EXPECT_EQ(h[4], c.graph);
#endif
    auto r = Results();
    EXPECT_EQ(r[2].calls, 1);
    EXPECT_EQ(r[1000].min_rt + r[1000].max_rt + r[1000].min_ch + r[1000].max_ch, 0);
  }
  // The next run without the window has the plain markers again.
  std::filesystem::remove(Path("tx2"));
  Configure({}, {});
  OneCall(2);
  Finish();
#if KES_WORDSIZE == 64
  EXPECT_EQ(Header(0)[3], "MINMAXON");
#endif
}

TEST_F(MeterFiles, AProgramWithoutItsProcedureListSaysSo) {
  for (const bool listed : {false, true}) {
    SCOPED_TRACE(listed ? "listed" : "no list");
    Configure({}, listed ? std::vector<std::string>{"2,Main-Run"} : std::vector<std::string>{});
    OneCall(2);
    testing::internal::CaptureStderr();
    Finish();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("no procedure list") != std::string::npos, !listed) << err;
    EXPECT_EQ(Results()[2].method, listed ? "Run" : "undefined 2");
  }
}

// A program and an instrumented library of its own, each with its Ticlink unit: with MULTIDLL
// the results wait for the last one to end, so calls after the first end are in them.
TEST_F(MeterFiles, MultipleModulesWriteOnceTheLastEnds) {
  for (const bool multi : {true, false}) {
    SCOPED_TRACE(multi ? "MULTIDLL=1" : "MULTIDLL=0");
    std::filesystem::remove(Path("tx2"));
    std::filesystem::remove(Path("txt"));
    Configure({multi ? "MULTIDLL=1" : "MULTIDLL=0"}, {});
    lib().calibrate(nullptr);  // the program's unit
    lib().calibrate(nullptr);  // the library's
    OneCall(2);
    lib().finish();  // the library ends first
    EXPECT_EQ(std::filesystem::exists(Path("tx2")), !multi);
    OneCall(3, 0x4E22);  // the program goes on, instrumented at another time
    lib().finish();
    auto r = Results();
    EXPECT_EQ(r.count(2), 1u);
    EXPECT_EQ(r.count(3), multi ? 1u : 0u);
    EXPECT_EQ(Header(0)[0], multi ? "+1" : "1");
  }
}

TEST_F(MeterFiles, SettingsChangeWhatIsMeasured) {
  struct Case {
    const char* name;
    std::vector<std::string> ini;
    int64_t calls;     // of procedure 2, called twice before and twice after TicMeasureOn
    bool minmax, graph;
  };
  for (const Case& c : {
           Case{"defaults", {}, 4, true, true},
           Case{"min and max off", {"MINIMAX=0"}, 4, false, true},
           Case{"call graph off", {"CALLGRAPH=0"}, 4, true, false},
           Case{"no autostart", {"AUTOSTART=2"}, 2, true, true},
           Case{"keys in any case, blanks", {"autostart = 2 ", "Minimax= 0"}, 2, false, true},
           Case{"not a number keeps the default", {"AUTOSTART=x", "MINIMAX=", "CALLGRAPH=1.0"}, 4, true, true},
           Case{"another section", {"[OTHER]", "MINIMAX=0"}, 4, true, true},
       }) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Path("tx2"));
    std::filesystem::remove(Path("txt"));
    Configure(c.ini, {});
    for (int i = 0; i < 4; i++) {
      if (i == 2) lib().on();
      Enter(1000);
      Enter(2);
      Exit(2);
      Exit(1000);
    }
    Finish();
    auto h = Header(0);
#if KES_WORDSIZE == 64
    EXPECT_EQ(h[3], c.minmax ? "MINMAXON" : "MINMAXOFF");
    EXPECT_EQ(h[4], c.graph ? "CALLGRAPHON" : "CALLGRAPHOFF");
#endif
    auto r = Results();
    EXPECT_EQ(r[2].calls, c.calls);
    EXPECT_EQ(r[2].callers.size(), c.graph ? 1u : 0u);
    EXPECT_EQ(r[1000].callees.size(), c.graph ? 1u : 0u);
    if (!c.minmax) {
      EXPECT_EQ(r[1000].min_rt + r[1000].max_rt + r[1000].min_ch + r[1000].max_ch, 0);
    } else {
      EXPECT_GT(r[1000].max_ch, 0);
    }
  }
}

TEST_F(MeterFiles, ActivatingRoutineStartsMeasurement) {
  Configure({"AUTOSTART=2"}, {"2,Main-A", "+3,Main-Go"});
  OneCall(2);
  Enter(3);
  OneCall(2);
  Exit(3);
  OneCall(2);
  Finish();
  auto r = Results();
  EXPECT_EQ(r[2].calls, 2);
  EXPECT_EQ(r[3].calls, 1);
}

TEST_F(MeterFiles, ThreadsAreMergedOrLeftOut) {
  struct Case {
    const char* name;
    std::vector<std::string> ini;
    int64_t calls;
  };
  for (const Case& c : {Case{"all threads", {}, 10 + 4 * 1000}, Case{"main thread only", {"MAINTHREADONLY=1"}, 10},
                        Case{"program without threads", {"THREADS=0"}, 10},
                        Case{"main only needs threads on", {"THREADS=0", "MAINTHREADONLY=1"}, 10}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Path("txt"));
    Configure(c.ini, {});
    std::vector<std::thread> pool;
    for (int t = 0; t < 4; t++)
      pool.emplace_back([this] {
        for (int i = 0; i < 1000; i++) {
          Enter(3);
          Enter(2);
          Exit(2);
          Exit(3);
        }
      });
    for (int i = 0; i < 10; i++) {
      Enter(3);
      Enter(2);
      Exit(2);
      Exit(3);
    }
    for (auto& t : pool) t.join();
    Finish();
    auto r = Results();
    EXPECT_EQ(r[2].calls, c.calls);
    EXPECT_EQ(r[3].calls, c.calls);
    ASSERT_EQ(r[2].callers.size(), 1u);
    EXPECT_EQ(r[2].callers[0].calls, c.calls);
  }
}

}  // namespace
}  // namespace kes::meter_test
