// The times reported against the known cost of the code measured, with the library's own cost
// taken out.
#include <x86intrin.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "runtime/meter_fixture.h"

namespace kes::meter_test {
namespace {

// A busy loop whose cost is known whatever the clock rate of the core: it runs until the
// time-stamp counter has advanced by the given number of cycles.
__attribute__((noinline)) void Spin(uint64_t cycles) {
  uint64_t s = __rdtsc();
  while (__rdtsc() - s < cycles) {
  }
}

class MeterAccuracy : public MeterTest {
 protected:
  // Timing on a shared machine is noisy; a case passes when one of a few tries is within bounds.
  template <typename F>
  void WithRetries(F try_once) {
    std::string why;
    for (int attempt = 0; attempt < 20; attempt++) {
      std::filesystem::remove(Path("txt"));
      Configure({}, {});
      lib().calibrate(nullptr);  // under the load of this moment
      if (try_once(why)) return;
    }
    ADD_FAILURE() << why;
  }
};

TEST_F(MeterAccuracy, BusyLoopWithinFivePercent) {
  for (uint64_t cycles : {5000u, 50000u}) {
    SCOPED_TRACE(cycles);
    WithRetries([&](std::string& why) {
      // A quarter of a millisecond per try, so that few tries are hit by the scheduler.
      const int calls = static_cast<int>(600000 / cycles);
      Enter(3);
      for (int i = 0; i < calls; i++) {
        Enter(2);
        Spin(cycles);
        Exit(2);
      }
      Exit(3);
      Finish();
      auto r = Results();
      why = "reported average " + std::to_string(r[2].av_rt) + ", min " + std::to_string(r[2].min_rt);
      double c = static_cast<double>(cycles);
      // The loop itself overshoots by up to one read of the counter.
      return std::abs(r[2].av_rt - c - 20) <= 0.05 * c && std::abs(r[2].min_rt - c - 20) <= 0.05 * c &&
             r[2].sum_ch == r[2].sum && r[3].sum_ch == r[3].sum + r[2].sum_ch;
    });
  }
}

TEST_F(MeterAccuracy, EmptyRoutineShowsCloseToZero) {
  const int calls = 100000;
  WithRetries([&](std::string& why) {
    Enter(3);
    for (int i = 0; i < calls; i++) {
      Enter(2);
      Exit(2);
    }
    Exit(3);
    Finish();
    auto r = Results();
    int64_t e_in, e_out;
    lib().overhead(&e_in, &e_out);
    // Left without the subtraction, the child would show the entry cost and the caller both.
    why = "empty " + std::to_string(r[2].sum) + ", caller " + std::to_string(r[3].sum) + " over " +
          std::to_string(calls) + " calls; costs " + std::to_string(e_in) + "+" + std::to_string(e_out);
    return r[2].calls == calls && r[2].sum <= 8 * calls && r[3].sum <= 16 * calls;
  });
}

}  // namespace
}  // namespace kes::meter_test

namespace kes::meter_test {
namespace {

// Small routines are timed in a sample of their calls once they have been called often: every
// call is still counted, the callers' call lists too, and the times still add up.
TEST_F(MeterAccuracy, SampledRoutinesKeepCountsAndTotals) {
  const int calls = 200000;
  WithRetries([&](std::string& why) {
    Enter(3);
    for (int i = 0; i < calls; i++) {
      Enter(2);
      Spin(100);
      Exit(2);
      // A routine cheap for most calls and slow for a few: the slow ones count as they are.
      Enter(4);
      Spin(i % 5000 == 4999 ? 200000 : 50);
      Exit(4);
    }
    Exit(3);
    Finish();
    auto r = Results();
    int64_t spin_calls = 0;
    for (const auto& p : r[2].callers)
      if (p.proc == 3) spin_calls = p.calls;
    why = "counts " + std::to_string(r[2].calls) + "/" + std::to_string(spin_calls) + "/" +
          std::to_string(r[4].calls) + ", averages " + std::to_string(r[2].av_rt) + " and " +
          std::to_string(r[4].av_rt) + ", sums " + std::to_string(r[2].sum) + " + " +
          std::to_string(r[3].sum) + " + " + std::to_string(r[4].sum) + " of " + std::to_string(r[3].sum_ch);
    EXPECT_EQ(r[2].calls, calls);
    EXPECT_EQ(spin_calls, calls);
    EXPECT_EQ(r[4].calls, calls);
    double total = static_cast<double>(r[2].sum + r[3].sum + r[4].sum);
    // What the cheap calls of routine 4 are left with once its 40 slow calls are taken off. The
    // loop overshoots by up to one read of the counter (about 25 cycles); 10 cycles either way
    // are what small routines are timed to.
    double cheap = static_cast<double>(r[4].sum - 40 * 200000) / (calls - 40);
    return r[2].av_rt >= 100 - 10 && r[2].av_rt <= 125 + 10 && cheap >= 40 && cheap <= 85 &&
           std::abs(total - static_cast<double>(r[3].sum_ch)) <= 0.01 * static_cast<double>(r[3].sum_ch);
  });
}

// A recursion through a small routine, and a small caller of small leaves, all of them sampled:
// in every run the own times add up to what the start point took.
TEST_F(MeterAccuracy, RecursionAndCallersOfSmallRoutinesAddUpInEveryRun) {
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
    lib().calibrate(nullptr);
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
    const double total = static_cast<double>(r[2].sum + r[3].sum + r[4].sum + r[5].sum);
    const double start = static_cast<double>(r[3].sum_ch);
    EXPECT_NEAR(total, start, 0.01 * start) << "run " << run << ": fib " << r[2].sum << ", start " << r[3].sum
                                            << ", caller " << r[4].sum << ", leaf " << r[5].sum;
  }
}

// A calibration that finds each call dearer than it is: each call of routine 5 takes its caller
// 4 below nothing. Routine 4 and the start point then show 0, not less, and the start point
// gets back the time that was taken off too much, so that the own times still add up to it.
// Start point 6 calls such a caller (8) of routines that do nothing (9): its time including
// callees comes out below its own, and shows at least its own time.
void DearCalls(int32_t count, int32_t instrumented) {
  for (int32_t i = 0; i < count; i++) {
    if (instrumented) {
      MeterLib::Get().stop();
      MeterLib::Get().enter(nullptr, 0xFFFF0000u);
      MeterLib::Get().exit(0);
      Spin(60);
    }
  }
}

TEST_F(MeterAccuracy, TimeTakenOffTooMuchGoesBackToTheStartPoint) {
  std::filesystem::remove(Path("txt"));
  Configure({}, {});
  lib().calibrate(DearCalls);
  Enter(3);
  for (int i = 0; i < 20000; i++) {
    Enter(4);
    Spin(100);
    for (int k = 0; k < 4; k++) {
      Enter(5);
      Spin(100);
      Exit(5);
    }
    Exit(4);
  }
  Exit(3);
  Enter(6);
  for (int i = 0; i < 20000; i++) {
    Spin(100);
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
  EXPECT_EQ(r[4].sum, 0);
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
