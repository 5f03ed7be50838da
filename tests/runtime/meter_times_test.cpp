// Where measured time is booked. Every bound here holds on a machine whose cores are all busy:
// an interruption only adds time, and the known work dwarfs what the measurement's own cost can
// move. How close the times come to the true cost is the benchmark's to say.
#include <x86intrin.h>

#include <filesystem>
#include <functional>

#include "runtime/meter_fixture.h"

namespace kes::meter_test {
namespace {

// A busy loop whose cost is known whatever the clock rate of the core: it runs until the
// time-stamp counter has advanced by the given number of cycles, or longer when interrupted.
__attribute__((noinline)) void Spin(uint64_t cycles) {
  uint64_t s = __rdtsc();
  while (__rdtsc() - s < cycles) {
  }
}

int64_t CallsFrom(const ResultLine& r, int64_t caller) {
  for (const auto& p : r.callers)
    if (p.proc == caller) return p.calls;
  return -1;
}

class MeterTimes : public MeterTest {};

// A routine cheap on most calls and slow on a few: the slow calls are its own, whatever came
// before them, and its minimum and maximum are those of all its calls.
TEST_F(MeterTimes, EveryCallIsBookedOnTheRoutineThatSpentIt) {
  const int calls = 200000;
  // The slow calls take nearly all of the run, so that an interruption of the cheap ones cannot
  // give Driver more than Leaf.
  const uint64_t slow = 40000000;
  Configure({"MINIMAX=1"}, {"2,Main-Leaf", "3,Main-Driver"});
  Enter(3);
  for (int i = 1; i <= calls; i++) {
    Enter(2);
    if (i % 20000 == 0) Spin(slow);
    Exit(2);
  }
  Exit(3);
  Finish();
  auto r = Results();
  const ResultLine& leaf = r[2];
  const ResultLine& driver = r[3];
  EXPECT_EQ(leaf.calls, calls);
  EXPECT_EQ(CallsFrom(leaf, 3), calls);
  EXPECT_EQ(driver.calls, 1);
  // Ten slow calls of at least 40 M cycles each; the cheap calls cannot take 40 M off them.
  EXPECT_GT(leaf.sum, 9 * static_cast<int64_t>(slow)) << "Leaf " << leaf.sum << ", Driver " << driver.sum;
  EXPECT_GT(leaf.max_rt, 1000000);
  EXPECT_LT(leaf.min_rt, 1000000);
  EXPECT_GT(leaf.sum, driver.sum);
  EXPECT_EQ(leaf.sum_ch, leaf.sum);
  EXPECT_EQ(driver.sum_ch, driver.sum + leaf.sum_ch);
}

// Long known work keeps its time, in a leaf and in a caller beside its callee.
TEST_F(MeterTimes, LongWorkIsKeptWhereItRan) {
  struct Case {
    const char* name;
    uint64_t leaf, caller;  // cycles spun in each call
  };
  for (const Case& c : {Case{"leaf only", 10000000, 0}, Case{"caller and leaf", 10000000, 10000000},
                        Case{"caller only", 0, 10000000}}) {
    SCOPED_TRACE(c.name);
    Configure({"MINIMAX=1"}, {});
    for (int i = 0; i < 3; i++) {
      Enter(3);
      Spin(c.caller);
      Enter(2);
      Spin(c.leaf);
      Exit(2);
      Exit(3);
    }
    Finish();
    auto r = Results();
    EXPECT_EQ(r[2].calls, 3);
    EXPECT_EQ(r[3].calls, 3);
    // Half of the work is far more than the measurement's cost, and far less than the work.
    // Where a routine did no work of its own only its least call is bounded: one interruption
    // may lift any call, it cannot lift all three.
    if (c.leaf > 0) {
      EXPECT_GT(r[2].min_rt, static_cast<int64_t>(c.leaf / 2));
    } else {
      EXPECT_LT(r[2].min_rt, static_cast<int64_t>(c.caller / 2));
    }
    if (c.caller > 0) {
      EXPECT_GT(r[3].min_rt, static_cast<int64_t>(c.caller / 2));
    } else {
      EXPECT_LT(r[3].min_rt, r[2].min_rt / 2);
    }
    EXPECT_EQ(r[2].sum_ch, r[2].sum);
    EXPECT_EQ(r[3].sum_ch, r[3].sum + r[2].sum_ch);
  }
}

// A recursion through a small routine, and a small caller of small leaves: in every run the own
// times add up to what the start point took.
TEST_F(MeterTimes, RecursionAndCallersOfSmallRoutinesAddUpInEveryRun) {
  std::function<void(int)> fib = [&](int n) {
    Enter(2);
    Spin(30);
    if (n >= 2) {
      fib(n - 1);
      fib(n - 2);
    }
    Exit(2);
  };
  for (int run = 0; run < 12; run++) {
    std::filesystem::remove(Path("txt"));
    Configure({}, {});
    Enter(3);
    fib(20);
    for (int i = 0; i < 20000; i++) {
      Spin(60);
      Enter(4);
      Spin(200);
      Enter(5);
      Spin(10);
      Exit(5);
      Enter(5);
      Exit(5);
      Exit(4);
    }
    Exit(3);
    Finish();
    auto r = Results();
    EXPECT_EQ(r[2].calls, 21891);
    EXPECT_EQ(r[5].calls, 40000);
    const double total = static_cast<double>(r[2].sum + r[3].sum + r[4].sum + r[5].sum);
    const double start = static_cast<double>(r[3].sum_ch);
    EXPECT_NEAR(total, start, 0.01 * start) << "run " << run << ": fib " << r[2].sum << ", start " << r[3].sum
                                            << ", caller " << r[4].sum << ", leaf " << r[5].sum;
  }
}

// A calibration that finds each call dearer than it is, by 20,000 cycles: each call of routine 5
// takes its caller 4, which does next to nothing itself, far below nothing. Routine 4 then shows
// 0, not less, and its start point gets back the time that was taken off too much, so that the
// own times still add up to it. Start point 6 calls such a caller (8) of routines that do
// nothing (9): its time including callees comes out below its own, and shows at least its own.
// The start points' own work outweighs what is taken off; the callers' own code is so short a
// part of the run that no interruption of it can make up for 80,000 cycles a round.
void DearCalls(int32_t count, int32_t instrumented) {
  for (int32_t i = 0; i < count; i++) {
    if (instrumented) {
      MeterLib::Get().stop();
      MeterLib::Get().enter(nullptr, 0xFFFF0000u);
      MeterLib::Get().exit(0);
      Spin(20000);
    }
  }
}

TEST_F(MeterTimes, TimeTakenOffTooMuchGoesBackToTheStartPoint) {
  std::filesystem::remove(Path("txt"));
  Configure({}, {});
  lib().calibrate(DearCalls);
  Enter(3);
  for (int i = 0; i < 2000; i++) {
    Spin(100000);
    Enter(4);
    for (int k = 0; k < 4; k++) {
      Enter(5);
      Spin(100);
      Exit(5);
    }
    Exit(4);
  }
  Exit(3);
  Enter(6);
  for (int i = 0; i < 2000; i++) {
    Spin(100000);
    Enter(8);
    for (int k = 0; k < 4; k++) {
      Enter(9);
      Exit(9);
    }
    Exit(8);
  }
  Exit(6);
  Finish();
  auto r = Results();
  int64_t e_in, e_out;
  lib().overhead(&e_in, &e_out);
  EXPECT_EQ(r[4].sum, 0) << "costs " << e_in << "+" << e_out << ", caller's calls " << r[4].min_rt << " to " << r[4].max_rt;
  EXPECT_EQ(r[8].sum, 0);
  EXPECT_GE(r[3].sum, 0);
  EXPECT_GT(r[5].sum, 0);
  EXPECT_GE(r[6].sum_ch, r[6].sum);
  const double total = static_cast<double>(r[3].sum + r[4].sum + r[5].sum + r[6].sum + r[8].sum + r[9].sum);
  const double starts = static_cast<double>(r[3].sum_ch + r[6].sum_ch);
  EXPECT_NEAR(total, starts, 0.01 * total) << "start " << r[3].sum << "/" << r[3].sum_ch << ", caller "
                                           << r[4].sum << ", leaf " << r[5].sum << "; start " << r[6].sum
                                           << "/" << r[6].sum_ch << ", caller " << r[8].sum << "/"
                                           << r[8].sum_ch << ", empty " << r[9].sum;
}

}  // namespace
}  // namespace kes::meter_test
