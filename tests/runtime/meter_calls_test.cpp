// Call counts, self and inclusive times, call lists, recursion and start points.
#include <x86intrin.h>

#include <filesystem>
#include <set>

#include "runtime/meter_fixture.h"

namespace kes::meter_test {
namespace {

void Spin(uint64_t cycles) {
  uint64_t s = __rdtsc();
  while (__rdtsc() - s < cycles) {
  }
}

int64_t TimeOf(const std::vector<ResultLine::Peer>& v, int64_t proc, int64_t* calls = nullptr) {
  for (const auto& p : v)
    if (p.proc == proc) {
      if (calls) *calls = p.calls;
      return p.time;
    }
  ADD_FAILURE() << "peer " << proc << " missing";
  return -1;
}

class MeterCalls : public MeterTest {
 protected:
  // A(2) calls B(3) three times and C(4) twice; C calls B once. D(5) recurses to depth 3.
  void RunTree() {
    Enter(2);
    for (int i = 0; i < 3; i++) {
      Enter(3);
      Spin(3000);
      Exit(3);
    }
    for (int i = 0; i < 2; i++) {
      Enter(4);
      Spin(500);
      if (i == 0) {
        Enter(3);
        Spin(3000);
        Exit(3);
      }
      Exit(4);
    }
    Exit(2);
    Enter(5);
    Enter(5);
    Enter(5);
    Spin(1000);
    Exit(5);
    Exit(5);
    Exit(5);
  }
};

TEST_F(MeterCalls, CountsCallListsAndFlags) {
  Configure({}, {"2,Main-A", "3,Main-B", "4,Main-TFoo.C", "5,Main-D"});
  RunTree();
  Finish();
  auto r = Results();
  ASSERT_EQ(r.size(), 4u);
  struct Want {
    int64_t proc, calls;
    bool start, recursive;
    const char* cls;
    const char* method;
    size_t callers, callees;
  };
  for (const Want& w : {Want{2, 1, true, false, "---", "A", 0, 2}, Want{3, 4, false, false, "---", "B", 2, 0},
                        Want{4, 2, false, false, "TFoo", "C", 1, 1}, Want{5, 3, true, true, "---", "D", 1, 1}}) {
    SCOPED_TRACE(w.proc);
    const ResultLine& l = r[w.proc];
    EXPECT_EQ(l.unit, "Main");
    EXPECT_EQ(l.cls, w.cls);
    EXPECT_EQ(l.method, w.method);
    EXPECT_EQ(l.calls, w.calls);
    EXPECT_EQ(l.start_point, w.start);
    EXPECT_EQ(l.recursive, w.recursive);
    EXPECT_EQ(l.callers.size(), w.callers);
    EXPECT_EQ(l.callees.size(), w.callees);
    EXPECT_EQ(l.av_rt, l.sum / l.calls);
    EXPECT_EQ(l.av_ch, l.sum_ch / l.calls);
    EXPECT_LE(l.min_rt, l.max_rt);
    EXPECT_LE(l.min_ch, l.max_ch);
    EXPECT_GE(l.sum_ch, l.sum);
  }
  int64_t calls = 0;
  TimeOf(r[3].callers, 2, &calls);
  EXPECT_EQ(calls, 3);
  TimeOf(r[3].callers, 4, &calls);
  EXPECT_EQ(calls, 1);
  // Falling time: B (3 x 3000) before C (2 x 500 + 3000) in A's callees. The scheduler can
  // stretch any one call, so one of a few runs must show it.
  bool ordered = false;
  for (int attempt = 0; attempt < 5 && !ordered; attempt++) {
    if (attempt > 0) {
      std::filesystem::remove(Path("txt"));
      Configure({}, {"2,Main-A", "3,Main-B", "4,Main-TFoo.C", "5,Main-D"});
      RunTree();
      Finish();
      r = Results();
    }
    ordered = r[2].callees.size() == 2 && r[2].callees[0].proc == 3 && r[2].callees[1].proc == 4;
  }
  EXPECT_TRUE(ordered);
  // The recursive routine is its own caller and callee; its inner calls add no time twice.
  EXPECT_EQ(r[5].callers[0].proc, 5);
  EXPECT_EQ(r[5].callers[0].calls, 2);
  EXPECT_EQ(r[5].sum_ch, r[5].sum);
}

TEST_F(MeterCalls, SelfAndInclusiveTimesAddUp) {
  Configure({}, {"2,Main-A", "3,Main-B", "4,Main-C", "5,Main-D"});
  RunTree();
  Finish();
  auto r = Results();
  for (auto& [proc, l] : r) {
    SCOPED_TRACE(proc);
    int64_t callees = 0, callers = 0;
    for (const auto& p : l.callees) callees += p.time;
    for (const auto& p : l.callers) callers += p.time;
    EXPECT_EQ(l.sum_ch, l.sum + callees);
    if (!l.start_point) {
      EXPECT_EQ(l.sum_ch, callers);
    }
  }
  // Each edge carries the same time from both ends.
  EXPECT_EQ(TimeOf(r[2].callees, 3), TimeOf(r[3].callers, 2));
  EXPECT_EQ(TimeOf(r[4].callees, 3), TimeOf(r[3].callers, 4));
  EXPECT_EQ(TimeOf(r[2].callees, 4), TimeOf(r[4].callers, 2));
  EXPECT_EQ(r[2].sum_ch, r[2].max_ch);  // called once
}

TEST_F(MeterCalls, SixteenthPeerSumsTheRest) {
  Configure({}, {});
  // Caller k calls 100 k-9 times, each call longer than the last caller's: falling time is
  // falling number.
  for (uint32_t caller = 10; caller < 30; caller++) {
    Enter(caller);
    for (uint32_t k = 0; k < caller - 9; k++) {
      Enter(100);
      Spin(20000 * (caller - 9));
      Exit(100);
    }
    Exit(caller);
  }
  Finish();
  auto r = Results();
  const ResultLine& x = r[100];
  EXPECT_EQ(x.calls, 210);
  ASSERT_EQ(x.callers.size(), 16u);
  // Singles by falling time. An interruption only adds time: it can lift a short caller into
  // the list (one in a few percent of runs on a busy machine), but pushing the ten longest out
  // would take six long ones landing in the short callers.
  std::set<int64_t> singles;
  int64_t single_calls = 0;
  for (size_t i = 0; i < 15; i++) {
    singles.insert(x.callers[i].proc);
    single_calls += x.callers[i].calls;
    if (i > 0) {
      EXPECT_GE(x.callers[i - 1].time, x.callers[i].time);
    }
  }
  EXPECT_EQ(singles.size(), 15u);
  for (int64_t p = 20; p < 30; p++) EXPECT_TRUE(singles.count(p)) << p;
  EXPECT_EQ(x.callers[15].proc, 0);
  EXPECT_EQ(x.callers[15].calls, 210 - single_calls);
  EXPECT_LE(x.callers[15].time, x.callers[0].time);
  int64_t total = 0;
  for (const auto& p : x.callers) total += p.time;
  EXPECT_EQ(total, x.sum_ch);
  EXPECT_EQ(r[10].method, "undefined 10");
  EXPECT_EQ(r[10].unit, "method");
  EXPECT_EQ(r[10].cls, "name");
}

TEST_F(MeterCalls, InheritedCallCountsForTheCaller) {
  struct Case {
    const char* name;
    const char* ini;
    bool same_object;
    uint32_t callee;
    bool counted_for_caller;
  };
  int object_a = 0, object_b = 0;
  for (const Case& c : {Case{"inherited Create", "INHERITED=1", true, 3, true},
                        Case{"option off", "INHERITED=0", true, 3, false},
                        Case{"another object", "INHERITED=1", false, 3, false},
                        Case{"another method of the same object", "INHERITED=1", true, 4, false}}) {
    SCOPED_TRACE(c.name);
    bool ok = false;
    for (int attempt = 0; attempt < 5 && !ok; attempt++) {
      std::filesystem::remove(Path("txt"));
      Configure({c.ini}, {"2,Shapes-TSquare.Create", "3,Shapes-TShape.Create", "4,Shapes-TShape.Area"});
      void* caller_self = &object_a;  // each frame has its own Self variable holding the object
      void* callee_self = c.same_object ? &object_a : &object_b;
      EnterMethod(2, &caller_self);
      EnterMethod(c.callee, &callee_self);
      Spin(200000);
      Exit(c.callee);
      Exit(2);
      Finish();
      auto r = Results();
      EXPECT_EQ(r[c.callee].calls, 1);
      EXPECT_EQ(r[2].callees.size(), 1u);
      // A caller that only calls has next to no time of its own, unless the scheduler interrupts it.
      // Booked on the caller only: counted on both, the self times would add up to more than ran.
      ok = c.counted_for_caller ? r[2].sum >= 200000 && r[c.callee].sum < 100000
                                : r[2].sum < 100000 && r[c.callee].sum >= 200000;
    }
    EXPECT_TRUE(ok);
  }
}

TEST_F(MeterCalls, DeepRecursionGrowsTheShadowStack) {
  Configure({}, {"2,Main-Walk"});
  const int depth = 100000;
  // Some work in every level: with none, what each level shows is the noise of the costs taken
  // off, and a few levels hit by an interrupt can show more than the whole recursion.
  for (int i = 0; i < depth; i++) {
    Enter(2);
    Spin(100);
  }
  for (int i = 0; i < depth; i++) Exit(2);
  Finish();
  auto r = Results();
  EXPECT_EQ(r[2].calls, depth);
  EXPECT_TRUE(r[2].recursive);
  EXPECT_TRUE(r[2].start_point);
  ASSERT_EQ(r[2].callers.size(), 1u);
  EXPECT_EQ(r[2].callers[0].calls, depth - 1);
  EXPECT_EQ(r[2].sum_ch, r[2].max_ch);  // the outermost call holds all the others
}

TEST_F(MeterCalls, UnmatchedExitsCloseOrAreIgnored) {
  Configure({}, {"2,Main-A", "3,Main-B", "4,Main-C"});
  Enter(2);
  Enter(3);
  Exit(9);  // never entered: ignored
  Exit(2);  // B's exit was skipped (a jump out of it): B is closed with A
  Enter(4);  // still open at the end, as after Halt
  Finish();
  auto r = Results();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[2].calls, 1);
  EXPECT_EQ(r[3].calls, 1);
  EXPECT_EQ(r[3].callers.size(), 1u);
  EXPECT_EQ(r[4].calls, 1);
  EXPECT_TRUE(r[4].start_point);
}

}  // namespace
}  // namespace kes::meter_test
