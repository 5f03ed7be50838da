// What the library writes, loaded through the viewer's own loader.
#include <thread>

#include "runtime/meter_fixture.h"
#include "viewer/core/viewer_core.h"

namespace kes::meter_test {
namespace {

// Counts the messages the viewer would show, so that a test can check how many a load raised.
class MessageCounter : public IViewerHost {
 public:
  void ShowMessage(const std::string&) override { messages++; }
  int messages = 0;
};

class MeterViewer : public MeterTest {
 protected:
  void Load(TViewerCore& v, MessageCounter& host) {
    v.SetHost(&host);
    v.ResultsFileName = Path("txt");
    v.ShowData(true, false, 0);
  }
  // Records are numbered from 1 to MethodCount; a name that is not found adds a non-fatal failure
  // and gives nullptr.
  const TMessDaten* Find(const TViewerCore& v, const std::string& method) {
    for (int32_t i = 1; i <= v.T.MethodCount; i++)
      if (v.T.Rec(i).Method() == method) return &v.T.Rec(i);
    ADD_FAILURE() << method << " not loaded";
    return nullptr;
  }
  // Outer and Rec are each entered with nothing open, so both are start points; Inner runs only
  // inside Outer, and Rec's second entry comes before its first exit.
  void Program() {
    Enter(2);  // Main-Outer calls Inner twice; Rec recurses once
    for (int i = 0; i < 2; i++) {
      Enter(3);
      Exit(3);
    }
    Exit(2);
    Enter(4);
    Enter(4);
    Exit(4);
    Exit(4);
  }
};

TEST_F(MeterViewer, RunsLoadWithCountsCallListsAndFlags) {
  Configure({}, {"2,Main-TOuter.Outer", "3,Main-Inner", "4,Main-Rec", "5,Main-Unused"});
  Program();
  Finish();
  // The same program a second time: the results file stays in the directory, so the viewer sees
  // two runs and reads the last.
  Configure({}, {"2,Main-TOuter.Outer", "3,Main-Inner", "4,Main-Rec", "5,Main-Unused"});
  Program();
  Finish();
  TViewerCore v;
  MessageCounter host;
  Load(v, host);
  ASSERT_EQ(v.LoadResult, 0) << v.Controls.RTLabel;
  EXPECT_EQ(v.LastRun, 2);
  // Three routines ran; Unused is in the roster but was never entered, so it is counted apart.
  EXPECT_EQ(v.T.MethodCount, 3);
  EXPECT_TRUE(v.T.CallGraphPresent);
  EXPECT_TRUE(v.Controls.MinMaxBox);
  EXPECT_GT(v.T.CpuMHz, 100.0);
  EXPECT_EQ(v.NeverCalledCount, 1);
  EXPECT_EQ(v.T.Rec(v.NeverCalledFirst()).Method(), "Unused");
  EXPECT_FALSE(v.ThreadsFlagSeen);
  EXPECT_FALSE(v.TimeStampFlagSeen);
  const TMessDaten* outer = Find(v, "Outer");
  const TMessDaten* inner = Find(v, "Inner");
  const TMessDaten* rec = Find(v, "Rec");
  ASSERT_TRUE(outer && inner && rec);
  EXPECT_EQ(outer->Class(), "TOuter");
  // Inner's roster name has no class part, and the viewer shows "---" for it.
  EXPECT_EQ(inner->Class(), "---");
  EXPECT_EQ(outer->RunCalls, 1);
  EXPECT_EQ(inner->RunCalls, 2);
  EXPECT_EQ(rec->RunCalls, 2);
  EXPECT_TRUE(outer->IsStartPoint);
  EXPECT_FALSE(inner->IsStartPoint);
  EXPECT_TRUE(rec->IsStartPoint);
  EXPECT_TRUE(rec->IsRecursive);
  EXPECT_FALSE(inner->IsRecursive);
  ASSERT_EQ(inner->CallerCount, 1);
  EXPECT_EQ(v.T.Rec(inner->CallersList.Peers[0].PeerProc).Method(), "Outer");
  EXPECT_EQ(inner->CallersList.Peers[0].PeerCalls, 2);
  ASSERT_EQ(outer->CalleeCount, 1);
  EXPECT_EQ(v.T.Rec(outer->CalleesList.Peers[0].PeerProc).Method(), "Inner");
  // Outer has one callee, so its time including callees is its own time plus what it spent in
  // Inner.
  EXPECT_EQ(outer->RunRTSumChild, outer->RunRTSum + outer->CalleesList.Peers[0].PeerTime);
}

TEST_F(MeterViewer, MarkersAndRunFlagsAsTheViewerReadsThem) {
  // A thread left unmeasured (THREADS off) is what the threads message is about.
  Configure({"MINIMAX=0", "CALLGRAPH=0", "THREADS=0"}, {});
  // Routine 3 gets a stamp unlike routine 2's, which is what TimeStampFlagSeen reports.
  Enter(2, 0x4E20);
  Exit(2);
  Enter(3, 0x4E24);
  Exit(3);
  // Routine 2 is entered again on a second thread; with THREADS=0 that call is not booked, so
  // routine 2 keeps one call.
  std::thread([this] {
    Enter(2);
    Exit(2);
  }).join();
  Finish();
  TViewerCore v;
  MessageCounter host;
  Load(v, host);
  ASSERT_EQ(v.LoadResult, 0) << v.Controls.RTLabel;
  EXPECT_FALSE(v.T.CallGraphPresent);
  EXPECT_FALSE(v.Controls.MinMaxBox);
  EXPECT_TRUE(v.ThreadsFlagSeen);
  EXPECT_TRUE(v.TimeStampFlagSeen);
  EXPECT_EQ(host.messages, 2);  // the threads message, and the one on routines without a name
  // With an empty roster, routines load under "undefined" and their number.
  EXPECT_EQ(Find(v, "undefined 2")->RunCalls, 1);
}

}  // namespace
}  // namespace kes::meter_test
