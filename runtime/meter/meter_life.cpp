// Start and end of the measured program: settings, calibration, and the results at the end.
#include <limits.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <map>

#include "meter_core.h"

namespace tic {

GlobalsHolder g_holder;

namespace {
std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

void Configure(const std::string& dir, const std::string& name) {
  Globals& g = G();
  g.dir = dir;
  g.name = name;
  ReadOptions(dir + "/profile.ini", g.opt);
  // The viewer and Clean know the project's name, not the executable's (pp.pas builds ppcx64).
  if (!g.opt.result_name.empty()) g.name = g.opt.result_name;
  g.roster_found = ReadRoster(dir + "/ticroster.asc", g.roster);
  g.activator.assign(g.roster.size(), 0);
  g.method_id.assign(g.roster.size(), 0);
  g.has_activators = false;
  std::map<std::string, uint32_t> ids;
  for (uint32_t i = 0; i < g.roster.size(); i++) {
    const RosterEntry& e = g.roster[i];
    if (e.activate) {
      g.activator[i] = 1;
      g.has_activators = true;
    }
    // Methods only: an inherited call is a method of another class with the same name.
    if (e.listed && e.cls != "---") g.method_id[i] = ids.emplace(UpperAscii(e.method), ids.size() + 1).first->second;
  }
  g.measuring.store(g.opt.autostart ? 1u : 0u);
  g.other_thread_seen.store(0);
  g.live.store(0);
  g.modules.store(0);
  g.main_tid = static_cast<long>(syscall(SYS_gettid));
  ClockPair(g.start_tsc, g.start_ns);
  g.calibrated = false;
  g.finished = false;
  g.stopped.store(0);
}

void ExecutableDirAndName(std::string& dir, std::string& name) {
  char buf[PATH_MAX + 1];
  ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
  std::string path = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string("./a.out");
  size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    dir.assign(".");
  else if (slash == 0)
    dir.assign("/");
  else
    dir.assign(path, 0, slash);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

struct Boot {
  Boot() {
    std::string dir, name;
    ExecutableDirAndName(dir, name);
    InitHeavyFence();
    Configure(dir, name);
    InstallSignalWriters();
  }
  // A program that ends through the C library still writes its results.
  ~Boot() { TicFinish(); }
} boot;
}  // namespace

void ResetAll(const std::string& dir, const std::string& name) {
  Globals& g = G();
  {
    std::lock_guard<std::mutex> hold(g.lock);
    while (g.threads != nullptr) {
      ThreadState* t = g.threads;
      g.threads = t->next;
      delete t;
    }
    delete g.merged;
    g.merged = nullptr;
  }
  DetachCurrentThread();
  Configure(dir, name);
}

}  // namespace tic

using namespace tic;

TIC_API void TicMeasureOn(void) { G().measuring.store(1); }
TIC_API void TicMeasureOff(void) { G().measuring.store(0); }
TIC_API int32_t TicMeasuring(void) { return static_cast<int32_t>(G().measuring.load()); }
TIC_API void TicLiveRun(void) { G().live.store(1); }

// Each Ticlink unit (the program's, an instrumented library's) registers here at its start;
// the first one measures the costs, with its own frame, for the whole run.
TIC_API void TicCalibrate(TicCalibrateRun run) {
  Globals& g = G();
  g.modules.fetch_add(1);
  if (!g.calibrated) CalibrateWith(run);
}

// With MULTIDLL the results wait for the last module: a library that ends first must not cut
// off what the program still measures.
TIC_API void TicFinish(void) {
  Globals& g = G();
  if (g.opt.multidll && g.modules.fetch_sub(1) > 1) return;
  WriteResults();
}

TIC_API void TicReset(const char* dir, const char* name) {
  ResetAll(dir != nullptr ? dir : ".", name != nullptr ? name : "results");
}

TIC_API void TicOverhead(int64_t* enter_cost, int64_t* exit_cost) {
  if (enter_cost != nullptr) *enter_cost = G().enter_cost;
  if (exit_cost != nullptr) *exit_cost = G().exit_cost;
}
