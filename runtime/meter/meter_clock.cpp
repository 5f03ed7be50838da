// Time-stamp counter, its rate, and the calibration of the measurement's own cost.
#include <time.h>
#include <x86intrin.h>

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

// Over the whole run; a run shorter than 2 ms waits for the rest of them, which is still
// precise to well below one MHz.
int64_t MeasureMHz(uint64_t start_tsc, int64_t start_ns) {
  uint64_t t1;
  int64_t n1;
  ClockPair(t1, n1);
  while (n1 - start_ns < 2000000LL) ClockPair(t1, n1);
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
void CalibrateWith(TicCalibrateRun run) {
  if (run == nullptr) run = NativeRun;
  Globals& g = G();
  ThreadState* t = AttachThreadIfNeeded();
  if (t->depth != 0 || t->ignored) return;
  uint32_t was_on = g.measuring.load();
  g.measuring.store(1);
  g.enter_cost = 0;
  g.exit_cost = 0;
  g.skip_cost = 0;
  g.sampling = false;
  // The stamp check must take its usual fast branch during the runs.
  uint32_t stamp = t->stamp;
  if (stamp == kStampUnset) t->stamp = kNoStamp;
  const int32_t n = 2000;
  const int reps = 15;
  int64_t ins[reps], totals[reps], plains[reps], skips[reps], timed[reps];
  // Under a measured parent, as real calls are, so that the call-list work is measured too.
  TicEnter(nullptr, kCalibParent | (kNoStamp << 16));
  run(n / 10, 1);  // warm caches and the record of the calibration routine
  for (int rep = 0; rep < reps; rep++) {
    uint64_t a = Tsc();
    run(n, 0);
    plains[rep] = static_cast<int64_t>(Tsc() - a);
    ProcRec* r = t->Rec(kCalibProc);
    int64_t before = r->incl;
    a = Tsc();
    run(n, 1);
    totals[rep] = static_cast<int64_t>(Tsc() - a);
    ins[rep] = r->incl - before;
    // The same calls sampled as a small routine's are, most of them untimed. Between them the
    // timed ones cost more than in a row (their branches are mispredicted, their fences wait
    // for the untimed calls' work): the callers see that as part of the untimed calls' cost.
    r->calls = kSampleAfter;
    r->timed_calls = 1;
    r->timed_self = 0;
    r->full = 0;
    r->skip = 1;
    uint64_t timed_before = r->timed_calls;
    g.sampling = true;
    a = Tsc();
    run(n, 1);
    skips[rep] = static_cast<int64_t>(Tsc() - a);
    g.sampling = false;
    timed[rep] = static_cast<int64_t>(r->timed_calls - timed_before);
    r->skip = 0;
  }
  TicExit(kCalibParent);
  // The lowest of many short rounds: what a call costs when nothing else interrupts it. A
  // median took the interrupts and the cold start of a fresh process in, and changed from run
  // to run by half of it.
  int64_t best_in = *std::min_element(ins, ins + reps);
  int64_t best_total = *std::min_element(totals, totals + reps);
  int64_t best_plain = *std::min_element(plains, plains + reps);
  int64_t enter = (best_in + n / 2) / n;
  int64_t both = (best_total - best_plain + n / 2) / n;
  if (enter < 0) enter = 0;
  if (both < enter) both = enter;
  // What the untimed calls of the sampled rounds cost beyond their timed ones, the lowest.
  int64_t skip = -1;
  for (int rep = 0; rep < reps; rep++) {
    int64_t untimed = n - timed[rep];
    if (untimed <= 0) continue;
    int64_t c = (skips[rep] - best_plain - timed[rep] * both + untimed / 2) / untimed;
    if (skip < 0 || c < skip) skip = c;
  }
  if (skip < 0) skip = 0;
  *t->Rec(kCalibProc) = ProcRec();
  *t->Rec(kCalibParent) = ProcRec();
  Edge& e = t->edges.At(kCalibParent, kCalibProc);
  e.calls = 0;  // an edge without calls is not written
  e.time = 0;
  t->stamp = stamp;
  g.enter_cost = enter;
  g.exit_cost = both - enter;
  g.skip_cost = skip;
  g.sampling = true;
  g.measuring.store(was_on);
}

}  // namespace tic
