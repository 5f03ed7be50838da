// Internal state of the measurement library: per-thread records, shadow stack and call edges.
#pragma once
#include <stdint.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "ticmeter.h"

#include <x86intrin.h>

// Only the C interface leaves the library.
#pragma GCC visibility push(hidden)

namespace tic {

constexpr uint32_t kProcCount = 65536;      // the entry value carries 16 bits of procedure number
constexpr uint32_t kChunkSize = 256;
constexpr uint32_t kChunkCount = kProcCount / kChunkSize;
constexpr uint32_t kCalibProc = 0;          // never in a roster: routines start at 1
constexpr uint32_t kCalibParent = 0xFFFFu;  // above the instrumenter's limit of 64000
constexpr uint32_t kNoStamp = 0xFFFFu;      // the unit's own entries carry no stamp
constexpr uint32_t kStampUnset = 0xFFFFFFFFu;
struct ProcRec {
  uint64_t calls;
  int64_t self;        // sum of self times
  int64_t incl;        // sum of times including callees (outermost activations only)
  int64_t min_self, max_self, min_incl, max_incl;
  uint32_t active;     // activations open on this thread
  uint8_t used;
  uint8_t recursive;
  uint8_t has_caller;  // called by another measured routine at least once
  // The call-list entry of the last caller: a routine is mostly called from the same place.
  uint32_t last_caller;
  uint32_t last_generation;
  struct Edge* last_edge;
};

struct Frame {
  uint32_t proc;
  uint32_t measured;
  int64_t start;  // net clock at entry
  int64_t child;  // time of callees, for the self time
  ProcRec* rec;   // when measured
  const void* instance;  // the object of a method, to tell an inherited call
};

struct Edge {
  uint32_t key;  // caller << 16 | callee, plus one so that 0 marks a free slot
  uint32_t pad;
  uint64_t calls;
  int64_t time;
};

class EdgeTable {
 public:
  EdgeTable();
  ~EdgeTable();
  EdgeTable(const EdgeTable&) = delete;
  EdgeTable& operator=(const EdgeTable&) = delete;
  // The product's high bits, folded down: its low bits depend on the key's low bits only, the
  // callee's number, so that every caller of a routine would probe from the same slot.
  static uint32_t Hash(uint32_t key) {
    uint32_t h = key * 2654435761u;
    return h ^ (h >> 16);
  }
  Edge& At(uint32_t caller, uint32_t callee) {
    uint32_t key = ((caller << 16) | callee) + 1u;
    uint32_t h = Hash(key) & mask_;
    for (;;) {
      Edge& e = slots_[h];
      if (e.key == key) return e;
      if (e.key == 0) return Insert(h, key);
      h = (h + 1) & mask_;
    }
  }
  void ForEach(void (*fn)(const Edge&, void*), void* ctx) const;
  // Changes whenever entries move, so that a kept pointer to one can be checked.
  uint32_t Generation() const { return generation_; }
  void Clear();

 private:
  Edge& Insert(uint32_t slot, uint32_t key);
  Edge* slots_;
  uint32_t mask_;
  uint32_t used_;
  uint32_t generation_ = 1;
};

struct ThreadState {
  ProcRec* chunks[kChunkCount];
  Frame* stack;
  uint32_t depth;
  uint32_t cap;
  int64_t ovh;  // cycles of measurement spent so far; net clock = TSC - ovh
  uint32_t stamp;
  uint8_t stamps_differ;
  uint8_t ignored;
  uint8_t is_main;
  // Set while the thread is inside the entry or exit routine: the results are written only once
  // no thread is, and every call after that leaves its state alone.
  std::atomic<uint32_t> busy{0};
  EdgeTable edges;
  ThreadState* next;

  ThreadState();
  ~ThreadState();
  ThreadState(const ThreadState&) = delete;
  ThreadState& operator=(const ThreadState&) = delete;
  ProcRec* Rec(uint32_t proc) {
    ProcRec* c = chunks[proc >> 8];
    if (c == nullptr) c = NewChunk(proc >> 8);
    return &c[proc & (kChunkSize - 1)];
  }
  ProcRec* Find(uint32_t proc) const {
    ProcRec* c = chunks[proc >> 8];
    return c == nullptr ? nullptr : &c[proc & (kChunkSize - 1)];
  }
  ProcRec* NewChunk(uint32_t index);
  void Grow();
  void Clear();
};

// Settings read from profile.ini beside the program.
struct Options {
  bool autostart = true;
  bool threads = true;
  bool main_thread_only = false;
  bool minimax = true;
  bool callgraph = true;
  bool inherited = true;  // an inherited method's time counts as its caller's own
  bool multidll = false;  // instrumented libraries of the program share the results
  int32_t profdate = -1;
  // Name of the result files (without extension) when it is not the executable's own.
  std::string result_name;
};

struct RosterEntry {
  std::string unit, cls, method;
  bool activate = false;
  bool listed = false;
};

struct Globals {
  Options opt;
  std::atomic<uint32_t> measuring{1};
  std::atomic<uint32_t> stopped{0};  // the results are being or have been written
  std::atomic<uint32_t> other_thread_seen{0};
  std::atomic<uint32_t> live{0};  // the online window was opened
  bool roster_found = false;      // ticroster.asc was read
  std::atomic<int32_t> modules{0};  // Ticlink units (program, libraries) not yet finished
  int64_t enter_cost = 0;
  int64_t exit_cost = 0;
  bool calibrated = false;  // once per run: by the first Ticlink unit, or the first call
  bool has_activators = false;
  std::vector<uint8_t> activator;  // per procedure number, from the roster's "+" lines
  std::vector<uint32_t> method_id;  // per procedure number: equal for equal method names, 0 unknown
  std::vector<RosterEntry> roster;
  std::string dir;   // where profile.ini and ticroster.asc are read and results written
  std::string name;  // results are dir/name.tx2 ...
  long main_tid = 0;
  uint64_t start_tsc = 0;
  int64_t start_ns = 0;
  std::mutex lock;          // guards the thread list and the merged state, never the hot path
  ThreadState* threads = nullptr;
  ThreadState* merged = nullptr;  // states of threads that have ended
  bool finished = false;
};

// Never destroyed: threads that outlive the program's end still call in while it exits.
union GlobalsHolder {
  GlobalsHolder() : g() {}
  ~GlobalsHolder() {}
  Globals g;
};
extern GlobalsHolder g_holder;
inline Globals& G() { return g_holder.g; }
// Makes the stores of every running thread visible to the caller, who has set a flag before;
// the threads themselves pay no fence for it.
void HeavyFence();
void InitHeavyFence();
// Writes the results on SIGINT and SIGTERM where the program leaves them at their defaults.
void InstallSignalWriters();
void DetachCurrentThread();
void StopThreads();
bool CurrentThreadBusy();

// Hot-path helpers shared by the modules.
ThreadState* AttachThread();
ThreadState* AttachThreadIfNeeded();
void CloseOpenFrames(ThreadState* t, uint64_t now);
void MergeInto(ThreadState& into, const ThreadState& from);

// Settings and roster.
void ReadOptions(const std::string& path, Options& opt);
bool ReadRoster(const std::string& path, std::vector<RosterEntry>& roster);  // false: no file
void SplitRosterName(const std::string& text, RosterEntry& e);

// Clock.
inline uint64_t Tsc() { return __rdtsc(); }
int64_t MonotonicNs();
int64_t MeasureMHz(uint64_t start_tsc, int64_t start_ns);
void ClockPair(uint64_t& tsc, int64_t& ns);
void CalibrateWith(TicCalibrateRun run);

void ResetAll(const std::string& dir, const std::string& name);

// Results.
void WriteResults();

}  // namespace tic
#pragma GCC visibility pop
