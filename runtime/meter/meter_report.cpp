// The four result files: run header (.tx2), per-routine results (.txt), markers (.tx3) and the
// never-called list (.nev). Each is written under a temporary name and renamed over the old one.
#include <inttypes.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "meter_core.h"
#include "meter_markers.h"
#include "meter_files.h"

namespace tic {

namespace {
const char* const kEol = "\r\n";

std::string Num(int64_t v) {
  char b[32];
  snprintf(b, sizeof b, "%" PRId64, v);
  return b;
}

std::string Percent(int64_t part, int64_t total) {
  if (total <= 0 || part <= 0) return "0.00";
  // Rounded by hand: llround alone would make every profiled program load the maths library.
  int64_t hundredths = static_cast<int64_t>(static_cast<double>(part) * 10000.0 / static_cast<double>(total) + 0.5);
  char b[48];
  snprintf(b, sizeof b, "%" PRId64 ".%02d", hundredths / 100, static_cast<int>(hundredths % 100));
  return b;
}

struct Peer {
  uint32_t proc;
  uint64_t calls;
  int64_t time;
};

// Only the routines that have peers get a list.
struct PeerLists {
  std::unordered_map<uint32_t, std::vector<Peer>> callers, callees;
  std::vector<Peer> none;
  std::vector<Peer>& Callers(uint32_t p) { auto it = callers.find(p); return it == callers.end() ? none : it->second; }
  std::vector<Peer>& Callees(uint32_t p) { auto it = callees.find(p); return it == callees.end() ? none : it->second; }
};

void CollectEdge(const Edge& e, void* ctx) {
  PeerLists* p = static_cast<PeerLists*>(ctx);
  if (e.calls == 0) return;
  uint32_t k = e.key - 1u;
  uint32_t caller = k >> 16, callee = k & 0xFFFFu;
  int64_t t = e.time < 0 ? 0 : e.time;
  p->callers[callee].push_back({caller, e.calls, t});
  p->callees[caller].push_back({callee, e.calls, t});
}

// Fifteen single peers by falling time; all further ones summed up in a sixteenth entry.
std::string PeerText(std::vector<Peer>& v) {
  std::sort(v.begin(), v.end(), [](const Peer& a, const Peer& b) {
    if (a.time != b.time) return a.time > b.time;
    if (a.calls != b.calls) return a.calls > b.calls;
    return a.proc < b.proc;
  });
  std::string s;
  if (v.size() <= 15) {
    s = Num(static_cast<int64_t>(v.size())) + ";";
    for (const Peer& p : v)
      s += Num(p.proc) + ";" + Num(static_cast<int64_t>(p.calls)) + ";" + Num(p.time) + ";";
    return s;
  }
  s = "16;";
  for (size_t i = 0; i < 15; i++)
    s += Num(v[i].proc) + ";" + Num(static_cast<int64_t>(v[i].calls)) + ";" + Num(v[i].time) + ";";
  uint64_t calls = 0;
  int64_t time = 0;
  for (size_t i = 15; i < v.size(); i++) {
    calls += v[i].calls;
    time += v[i].time;
  }
  return s + "0;" + Num(static_cast<int64_t>(calls)) + ";" + Num(time) + ";";
}

void NameOf(uint32_t proc, std::string& unit, std::string& cls, std::string& method) {
  const Globals& g = G();
  if (proc < g.roster.size() && g.roster[proc].listed) {
    unit = g.roster[proc].unit;
    cls = g.roster[proc].cls;
    method = g.roster[proc].method;
  } else if (proc == 1) {
    unit = "Ticlink";
    cls = "Application";
    method = "Process/HandleMessages";
  } else {
    unit = "method";
    cls = "name";
    method = "undefined " + Num(proc);
  }
}

std::string NowText() {
  time_t now = time(nullptr);
  struct tm lt;
  localtime_r(&now, &lt);
  char b[64];
  strftime(b, sizeof b, "%Y-%m-%d %H:%M:%S", &lt);
  return b;
}

// A routine whose calls add up to less than nothing had more of the measurement's cost taken
// off than they cost: what it calls was charged too much. It shows 0, and every inclusive time
// at least its own time. What that adds to the self times beyond what it adds to the start
// points is time that did pass under them: they get it (in proportion to what they took), so
// that they still take what the self times of the run add up to.
void SettleNegativeTimes(ThreadState& all) {
  int64_t owed = 0, starts = 0;
  for (uint32_t p = 1; p < kCalibParent; p++) {
    ProcRec* r = all.Find(p);
    if (r == nullptr || !r->used || r->calls == 0) continue;
    if (r->self < 0) {
      owed -= r->self;
      r->self = 0;
    }
    if (r->incl < r->self) {
      if (!r->has_caller) owed -= r->self - r->incl;
      r->incl = r->self;
    }
    if (!r->has_caller) starts += r->incl;
  }
  if (owed <= 0 || starts == 0) return;
  int64_t left = owed;
  ProcRec* last = nullptr;
  for (uint32_t p = 1; p < kCalibParent; p++) {
    ProcRec* r = all.Find(p);
    if (r == nullptr || !r->used || r->calls == 0 || r->has_caller || r->incl == 0) continue;
    int64_t share = static_cast<int64_t>(static_cast<double>(owed) * static_cast<double>(r->incl) /
                                         static_cast<double>(starts));
    r->incl += share;
    left -= share;
    last = r;
  }
  if (last != nullptr) last->incl += left;  // what the rounding left
}
}  // namespace

void WriteResults() {
  Globals& g = G();
  std::lock_guard<std::mutex> hold(g.lock);
  if (g.finished) return;
  g.finished = true;
  StopThreads();
  uint64_t now = Tsc();
  // A program of one thread (most are) has its state written as it is: a merged copy would be
  // allocated and its pages touched at the end of every run for nothing.
  ThreadState* only = g.merged == nullptr && g.threads != nullptr && g.threads->next == nullptr ? g.threads : nullptr;
  std::unique_ptr<ThreadState> merged;
  if (only != nullptr) {
    CloseOpenFrames(only, now);
  } else {
    merged.reset(new ThreadState());
    if (g.merged != nullptr) MergeInto(*merged, *g.merged);
    for (ThreadState* t = g.threads; t != nullptr; t = t->next) {
      CloseOpenFrames(t, now);
      MergeInto(*merged, *t);
    }
  }
  ThreadState& all = only != nullptr ? *only : *merged;
  SettleNegativeTimes(all);
  const Options& o = g.opt;
  const std::string base = g.dir + "/" + g.name;

  PeerLists peers;
  if (o.callgraph) all.edges.ForEach(CollectEdge, &peers);

  int64_t total = 0;
  for (uint32_t p = 1; p < kCalibParent; p++) {
    const ProcRec* r = all.Find(p);
    if (r != nullptr && r->used && r->calls > 0) total += r->self;
  }

  ResultFiles files(base);
  if (!files.Open()) return;
  int64_t run = files.NextRun();
  std::string flags;
  if (all.stamps_differ) flags += "+";
  // Only a thread left unmeasured can make the results wrong.
  if (g.other_thread_seen.load() && !o.threads) flags += "-";
  const bool live = g.live.load() != 0;
  const bool minimax = o.minimax && !live;
  const std::string markers = std::string(live ? kMarkerMinMaxLive : o.minimax ? kMarkerMinMaxOn : kMarkerMinMaxOff) +
                              ";" + (!o.callgraph ? kMarkerCallsOff : live ? kMarkerCallsLive : kMarkerCallsOn);
  std::string sep2 = sizeof(void*) == 8 ? ";;" : ";";
  std::string tx2 = flags + Num(run) + ";" + Num(MeasureMHz(g.start_tsc, g.start_ns)) + sep2 + markers +
                    ";" + "Run of " + NowText() + kEol;

  std::string txt;
  std::string nev;
  for (uint32_t p = 1; p < kCalibParent; p++) {
    const ProcRec* r = all.Find(p);
    std::string unit, cls, method;
    if (r == nullptr || !r->used || r->calls == 0) {
      if (p >= 2 && p < g.roster.size() && g.roster[p].listed) {
        NameOf(p, unit, cls, method);
        nev += unit + ";" + cls + ";" + method + kEol;
      }
      continue;
    }
    NameOf(p, unit, cls, method);
    int64_t calls = static_cast<int64_t>(r->calls);
    const int64_t self = r->self, incl = r->incl;
    std::string line(r->has_caller ? "" : "+");
    line += Num(run) + ";" + unit + ";" + cls + ";" + method + ";" + Percent(self, total) + ";" +
            Num(calls) + ";";
    line += Num(minimax ? r->min_self : 0) + ";" + Num(self / calls) + ";" +
            Num(minimax ? r->max_self : 0) + ";" + Num(self) + ";";
    line += Num(minimax ? r->min_incl : 0) + ";" + Num(incl / calls) + ";" +
            Num(minimax ? r->max_incl : 0) + ";" + Num(incl) + ";" + Percent(incl, total) + ";";
    if (r->recursive) line += "+";
    line += Num(p) + ";";
    line += PeerText(peers.Callers(p)) + PeerText(peers.Callees(p));
    txt += line + kEol;
  }

  char stamp[16];
  snprintf(stamp, sizeof stamp, "%04X", all.stamp == kStampUnset ? 0u : all.stamp);
  std::string tx3 = Num(run) + ";" + markers + ";STAMP=" + stamp + ";PROFDATE=" + Num(o.profdate) +
                    ";ENTERCOST=" + Num(g.enter_cost) + ";EXITCOST=" + Num(g.exit_cost) + ";";
  files.Append(txt, tx3, nev, tx2);
  // Without the list every routine is "undefined N" and the results lie beside a program the
  // viewer does not look at: say so where the user sees it.
  if (!g.roster_found)
    fprintf(stderr,
            "Profiler: no procedure list %s/ticroster.asc: the results in %s.txt name no routines; "
            "build the program into the output directory of the instrumentation\n",
            g.dir.c_str(), base.c_str());
}

}  // namespace tic
