// Entry and exit of measured routines: per-thread shadow stack, no lock on this path.
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "meter_core.h"

namespace tic {

namespace {
// Initial-exec TLS: one segment-relative load, no call; the library is linked, not loaded later.
__thread ThreadState* tls_state __attribute__((tls_model("initial-exec"))) = nullptr;
pthread_key_t exit_key;
pthread_once_t exit_key_once = PTHREAD_ONCE_INIT;

void ThreadEnds(void* p) {
  ThreadState* t = static_cast<ThreadState*>(p);
  Globals& g = G();
  std::lock_guard<std::mutex> hold(g.lock);
  if (g.finished) return;  // its data went into the results already
  CloseOpenFrames(t, Tsc());
  for (ThreadState** q = &g.threads; *q != nullptr; q = &(*q)->next) {
    if (*q == t) {
      *q = t->next;
      break;
    }
  }
  if (g.merged == nullptr) g.merged = new ThreadState();
  MergeInto(*g.merged, *t);
  tls_state = nullptr;
  delete t;
}

void MakeExitKey() { pthread_key_create(&exit_key, ThreadEnds); }
}  // namespace

ThreadState* AttachThread() {
  Globals& g = G();
  ThreadState* t = new ThreadState();
  t->is_main = static_cast<long>(syscall(SYS_gettid)) == g.main_tid;
  {
    std::lock_guard<std::mutex> hold(g.lock);
    if (g.finished) {
      // The results are written: calls from now on are ignored, and the state is never freed.
      t->ignored = 1;
      tls_state = t;
      return t;
    }
    t->next = g.threads;
    g.threads = t;
  }
  if (!t->is_main) {
    g.other_thread_seen.store(1, std::memory_order_relaxed);
    t->ignored = !g.opt.threads || g.opt.main_thread_only;
    pthread_once(&exit_key_once, MakeExitKey);
    pthread_setspecific(exit_key, t);
  }
  tls_state = t;
  return t;
}

// A program whose first call comes before any Ticlink unit started (a C program, a test) has
// the costs measured with the library's own calls.
static ThreadState* AttachFirst() {
  ThreadState* t = AttachThread();
  if (t->is_main && !t->ignored && !G().calibrated) CalibrateWith(nullptr);
  return t;
}

ThreadState* AttachThreadIfNeeded() { return tls_state != nullptr ? tls_state : AttachThread(); }

// Forgets the calling thread's state so the next call attaches anew (after a reset).
void DetachCurrentThread() { tls_state = nullptr; }

// The caller is the only thread that changes states from now on: every other thread has left
// the entry and exit routines, and sees the stop flag on its next call.
void StopThreads() {
  Globals& g = G();
  g.stopped.store(1, std::memory_order_seq_cst);
  HeavyFence();
  for (ThreadState* t = g.threads; t != nullptr; t = t->next) {
    if (t == tls_state) continue;  // a signal handler on this thread never writes while busy
    while (t->busy.load(std::memory_order_acquire) != 0) sched_yield();
  }
}

bool CurrentThreadBusy() { return tls_state != nullptr && tls_state->busy.load(std::memory_order_relaxed) != 0; }

// Every call reads the clock, at its entry and at its exit, so that each call's own time is its
// routine's. The readings are not fenced: a fence on either side costs 25 to 50 cycles a call,
// about as much as all the rest. Unfenced, the exit's reading can run beside the routine's last
// chain of work still in flight; those cycles, tens at most, go to the next reading's routine.
static inline uint64_t Clock() { return __rdtsc(); }

static void CloseFrame(ThreadState* t, int64_t net) {
  Frame& f = t->stack[--t->depth];
  int64_t self = net - f.start - f.child;
  int64_t incl = self + f.child;
  Frame* parent = t->depth > 0 ? &t->stack[t->depth - 1] : nullptr;
  const Globals& g = G();
  const Options& o = g.opt;
  bool inherited_call = false;
  if (parent != nullptr) {
    // "inherited Create" in TSquare.Create: the same object, another class's Create. Its own
    // time is the caller's, and only there, so that the self times still add up.
    inherited_call = o.inherited && f.instance != nullptr && f.instance == parent->instance &&
                     f.proc != parent->proc && f.proc < g.method_id.size() &&
                     parent->proc < g.method_id.size() && g.method_id[f.proc] != 0 &&
                     g.method_id[f.proc] == g.method_id[parent->proc];
    parent->child += inherited_call ? f.child : incl;
  }
  if (!f.measured) return;
  ProcRec* r = f.rec;
  r->calls++;
  bool outermost = --r->active == 0;
  if (inherited_call) {
    if (outermost) r->incl += incl;
  } else {
    r->self += self;
    if (outermost) r->incl += incl;
  }
  if (inherited_call) self = 0;
  if (o.minimax) {
    int64_t s = self < 0 ? 0 : self;
    int64_t i = incl < 0 ? 0 : incl;
    if (r->calls == 1) {
      r->min_self = s;
      r->min_incl = i;
    }
    if (s < r->min_self) r->min_self = s;
    if (s > r->max_self) r->max_self = s;
    if (i < r->min_incl) r->min_incl = i;
    if (i > r->max_incl) r->max_incl = i;
  }
  if (parent != nullptr && parent->measured) {
    if (parent->proc != f.proc) r->has_caller = 1;  // a routine calling only itself starts a path
    if (o.callgraph) {
      Edge* e = r->last_edge;
      if (__builtin_expect(r->last_caller != parent->proc || r->last_generation != t->edges.Generation() ||
                               e == nullptr, 0)) {
        e = &t->edges.At(parent->proc, f.proc);
        r->last_caller = parent->proc;
        r->last_generation = t->edges.Generation();
        r->last_edge = e;
      }
      e->calls++;
      if (outermost) e->time += incl;
    }
  }
}

void CloseOpenFrames(ThreadState* t, uint64_t now) {
  int64_t net = static_cast<int64_t>(now) - t->ovh;
  while (t->depth > 0) CloseFrame(t, net);
}

static void NoteStamp(ThreadState* t, uint32_t stamp) {
  if (stamp == kNoStamp) return;
  if (t->stamp == kStampUnset)
    t->stamp = stamp;
  else
    t->stamps_differ = 1;
}

static void Activate(uint32_t proc) {
  Globals& g = G();
  if (proc < g.activator.size() && g.activator[proc]) g.measuring.store(1, std::memory_order_relaxed);
}

}  // namespace tic

using namespace tic;

TIC_API void TicStop(void) {}

TIC_API void TicEnter(void* self, uint32_t entry) {
  ThreadState* t = tls_state;
  if (__builtin_expect(t == nullptr, 0)) t = AttachFirst();
  if (t->ignored) return;
  // No fence here: the writer of the results pays for it (StopThreads).
  t->busy.store(1, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  Globals& g = G();
  if (__builtin_expect(g.stopped.load(std::memory_order_acquire) != 0, 0)) {
    t->busy.store(0, std::memory_order_release);
    return;
  }
  uint32_t proc = entry & 0xFFFFu;
  uint32_t stamp = entry >> 16;
  if (__builtin_expect(stamp != t->stamp, 0)) NoteStamp(t, stamp);
  if (__builtin_expect(t->depth == t->cap, 0)) {
    uint64_t a = Tsc();
    t->Grow();
    t->ovh += static_cast<int64_t>(Tsc() - a);
  }
  uint32_t on = g.measuring.load(std::memory_order_relaxed);
  if (__builtin_expect(!on && g.has_activators, 0)) {
    Activate(proc);
    on = g.measuring.load(std::memory_order_relaxed);
  }
  // All work before the clock is read is the caller's, and taken out of it as the cost of a call.
  Frame& f = t->stack[t->depth++];
  f.proc = proc;
  f.measured = static_cast<uint16_t>(on);
  f.child = 0;
  // Methods pass the address of their Self: what it holds is the object.
  f.instance = self != nullptr ? *static_cast<void* const*>(self) : nullptr;
  if (on) {
    ProcRec* r = t->Rec(proc);
    f.rec = r;
    r->used = 1;
    if (++r->active > 1) r->recursive = 1;
  }
  uint64_t now = Clock();
  f.start = static_cast<int64_t>(now) - t->ovh;
  t->ovh += g.enter_cost;
  t->busy.store(0, std::memory_order_release);
}

TIC_API void TicExit(uint32_t proc) {
  ThreadState* t = tls_state;
  if (__builtin_expect(t == nullptr || t->ignored, 0)) return;
  t->busy.store(1, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const Globals& g = G();
  if (__builtin_expect(g.stopped.load(std::memory_order_acquire) != 0 || t->depth == 0, 0)) {
    t->busy.store(0, std::memory_order_release);
    return;
  }
  proc &= 0xFFFFu;
  const Frame& top = t->stack[t->depth - 1];
  uint64_t now = Clock();
  int64_t net = static_cast<int64_t>(now) - t->ovh;
  if (__builtin_expect(top.proc != proc, 0)) {
    // An exit without its entry (a frame left by Halt or a jump): close the frames above it, or
    // ignore it when the routine is not open at all.
    uint32_t d = t->depth;
    while (d > 0 && t->stack[d - 1].proc != proc) d--;
    if (d == 0) {
      t->busy.store(0, std::memory_order_release);
      return;
    }
    while (t->depth > d) CloseFrame(t, net);
  }
  CloseFrame(t, net);
  t->ovh += g.exit_cost;
  t->busy.store(0, std::memory_order_release);
}
