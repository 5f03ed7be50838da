// Time-stamp counter, its rate, and the calibration of the measurement's own cost.
#include <time.h>
#include <x86intrin.h>

#include <stdint.h>

#include <algorithm>

#include "meter_core.h"

namespace tic {

int64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// A pair of readings of both clocks taken close together: the counter read before and after
// the system clock, the closest of a few tries, so that a preemption does not skew it.
void ClockPair(uint64_t& tsc, int64_t& ns) {
  uint64_t best = ~0ull;
  for (int i = 0; i < 5; i++) {
    uint64_t a = Tsc();
    int64_t n = MonotonicNs();
    uint64_t b = Tsc();
    if (b - a < best) {
      best = b - a;
      tsc = a + (b - a) / 2;
      ns = n;
    }
  }
}

// Over the whole run; a run shorter than 1 ms waits for the rest of it. Each pair is good to a
// few tens of nanoseconds, so even the shortest run gives the rate to a fraction of one MHz.
int64_t MeasureMHz(uint64_t start_tsc, int64_t start_ns) {
  uint64_t t1;
  int64_t n1;
  ClockPair(t1, n1);
  while (n1 - start_ns < 1000000LL) ClockPair(t1, n1);
  double mhz = static_cast<double>(t1 - start_tsc) * 1000.0 / static_cast<double>(n1 - start_ns);
  return static_cast<int64_t>(mhz + 0.5);
}

namespace {
__attribute__((noinline)) void CalibEmpty() {
  TicStop();
  TicEnter(nullptr, kCalibProc | (kNoStamp << 16));
  TicExit(kCalibProc);
}

__attribute__((noinline)) void PlainEmpty() { __asm__ volatile(""); }

void TIC_CDECL NativeRun(int32_t count, int32_t instrumented) {
  if (instrumented)
    for (int32_t i = 0; i < count; i++) CalibEmpty();
  else
    for (int32_t i = 0; i < count; i++) PlainEmpty();
}
}  // namespace

// With the costs at zero, an empty instrumented routine shows as its time exactly what one
// entry and exit cost it (the entry cost); what the caller loses beyond that is the exit cost.
// Each cost is the lowest of many short rounds: what a call costs when nothing interrupts it,
// which an interrupt or a neighbour on the same core can only raise. A median, or a few long
// rounds, took some of that in and moved by tens of cycles from run to run on a busy machine.
void CalibrateWith(TicCalibrateRun run) {
  if (run == nullptr) run = NativeRun;
  Globals& g = G();
  ThreadState* t = AttachThreadIfNeeded();
  if (t->depth != 0 || t->ignored) return;
  g.calibrated = true;
  uint32_t was_on = g.measuring.load();
  g.measuring.store(1);
  g.enter_cost = 0;
  g.exit_cost = 0;
  // The stamp check must take its usual fast branch during the runs.
  uint32_t stamp = t->stamp;
  if (stamp == kStampUnset) t->stamp = kNoStamp;
  const int32_t n = 128;
  const int reps = 96;
  int64_t best_in = INT64_MAX, best_total = INT64_MAX, best_plain = INT64_MAX;
  // Under a measured parent, as real calls are, so that the call-list work is measured too.
  TicEnter(nullptr, kCalibParent | (kNoStamp << 16));
  ProcRec* r = t->Rec(kCalibProc);
  for (int rep = -2; rep < reps; rep++) {  // two rounds to warm caches and predictors
    uint64_t a = Tsc();
    run(n, 0);
    int64_t plain = static_cast<int64_t>(Tsc() - a);
    int64_t before = r->incl;
    a = Tsc();
    run(n, 1);
    int64_t total = static_cast<int64_t>(Tsc() - a);
    int64_t in = r->incl - before;
    if (rep < 0) continue;
    best_plain = std::min(best_plain, plain);
    best_total = std::min(best_total, total);
    best_in = std::min(best_in, in);
  }
  TicExit(kCalibParent);
  int64_t enter = (best_in + n / 2) / n;
  int64_t both = (best_total - best_plain + n / 2) / n;
  if (enter < 0) enter = 0;
  if (both < enter) both = enter;
  *t->Rec(kCalibProc) = ProcRec();
  *t->Rec(kCalibParent) = ProcRec();
  Edge& e = t->edges.At(kCalibParent, kCalibProc);
  e.calls = 0;  // an edge without calls is not written
  e.time = 0;
  t->stamp = stamp;
  g.enter_cost = enter;
  g.exit_cost = both - enter;
  g.measuring.store(was_on);
}

}  // namespace tic
