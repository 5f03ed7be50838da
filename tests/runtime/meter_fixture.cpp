/*
 * Gives the measurement tests their access to the measurement library and to its output.
 * MeterLib::Get loads the library once and binds its entry points. MeterTest gives each test a
 * temporary directory, writes the configuration files there and resets the library onto that
 * directory. Results reads the result file back through Lines, Split and ParseResult, keeping one
 * run's rows keyed by procedure number.
 */
#include "runtime/meter_fixture.h"

#include <stdlib.h>

#include "common/test_files.h"

namespace kes::meter_test {

namespace {
template <typename T>
void Bind(void* h, const char* name, T& fn) {
  // A missing symbol stops the whole test binary at once, rather than leaving a null pointer for a
  // later test to call.
  fn = reinterpret_cast<T>(dlsym(h, name));
  if (fn == nullptr) {
    fprintf(stderr, "missing %s in the measurement library\n", name);
    abort();
  }
}
}  // namespace

MeterLib& MeterLib::Get() {
  // A function-local static: the library is loaded and bound on the first call only, and every
  // later call returns the same table.
  static MeterLib lib = [] {
    MeterLib l{};
    std::string path = std::string(KES_BIN_DIR) + (KES_WORDSIZE == 64 ? "/libticmeter64.so" : "/libticmeter.so");
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
      fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
      abort();
    }
    Bind(h, "TicStop", l.stop);
    Bind(h, "TicEnter", l.enter);
    Bind(h, "TicExit", l.exit);
    Bind(h, "TicMeasureOn", l.on);
    Bind(h, "TicMeasureOff", l.off);
    Bind(h, "TicFinish", l.finish);
    Bind(h, "TicReset", l.reset);
    Bind(h, "TicOverhead", l.overhead);
    Bind(h, "TicCalibrate", l.calibrate);
    Bind(h, "TicLiveRun", l.live);
    return l;
  }();
  return lib;
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  // Every separator ends a field, so "a;;b" gives "a", "", "b", a trailing separator leaves an
  // empty last field, and an empty string gives one empty field.
  for (char c : s) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

ResultLine ParseResult(const std::string& line) {
  ResultLine r;
  r.f = Split(line, ';');
  const auto& f = r.f;
  // A line with fewer than 18 fields is reported and comes back with only f filled; fields 4 and
  // 14 are never read.
  EXPECT_GE(f.size(), 18u) << line;
  if (f.size() < 18) return r;
  std::string run = f[0];
  if (!run.empty() && run[0] == '+') {
    r.start_point = true;
    run.erase(0, 1);
  }
  r.run = std::stoll(run);
  r.unit = f[1];
  r.cls = f[2];
  r.method = f[3];
  r.calls = std::stoll(f[5]);
  r.min_rt = std::stoll(f[6]);
  r.av_rt = std::stoll(f[7]);
  r.max_rt = std::stoll(f[8]);
  r.sum = std::stoll(f[9]);
  r.min_ch = std::stoll(f[10]);
  r.av_ch = std::stoll(f[11]);
  r.max_ch = std::stoll(f[12]);
  r.sum_ch = std::stoll(f[13]);
  std::string proc = f[15];
  if (!proc.empty() && proc[0] == '+') {
    r.recursive = true;
    proc.erase(0, 1);
  }
  r.proc = std::stoll(proc);
  size_t i = 16;
  // Callers first, then callees: each list is a count followed by that many triples of procedure,
  // calls and time, so a line with no peers has its two counts at 16 and 17.
  for (auto* list : {&r.callers, &r.callees}) {
    int64_t n = std::stoll(f.at(i++));
    for (int64_t k = 0; k < n; k++, i += 3)
      list->push_back({std::stoll(f.at(i)), std::stoll(f.at(i + 1)), std::stoll(f.at(i + 2))});
  }
  // With both lists empty, i ends at 18, so 19 fields are wanted: the line's closing ';' leaves
  // one empty field after the last.
  EXPECT_EQ(i + 1, f.size()) << "every field ends with ';': " << line;
  return r;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> out;
  std::istringstream in(ReadFile(path));
  std::string line;
  while (std::getline(in, line)) {
    // Every line must end in CR; the CR is then dropped so that the last field parses without it.
    EXPECT_TRUE(!line.empty() && line.back() == '\r') << "CR LF line ends: " << line;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

void MeterTest::SetUp() {
  dir_ = kes::testfiles::MakeTempPath("kes_meter");
  Configure({}, {});
}

void MeterTest::TearDown() { std::filesystem::remove_all(dir_); }

void MeterTest::Configure(const std::vector<std::string>& ini, const std::vector<std::string>& roster) {
  // Both files are removed first, so settings from an earlier call do not survive a call that
  // passes an empty list.
  std::filesystem::remove(dir_ + "/profile.ini");
  std::filesystem::remove(dir_ + "/ticroster.asc");
  if (!ini.empty()) {
    std::ofstream o(dir_ + "/profile.ini", std::ios::binary);
    o << "[PROFILER]\r\n";
    for (const auto& l : ini) o << l << "\r\n";
  }
  if (!roster.empty()) {
    std::ofstream o(dir_ + "/ticroster.asc", std::ios::binary);
    // The roster always gets this entry as procedure 1, ahead of the test's own lines.
    o << "1,Ticlink-Application.Process/HandleMessages;" << dir_ << "/Ticlink.pas;230\r\n";
    for (const auto& l : roster) o << l << ";" << dir_ << "/prog.lpr;10\r\n";
  }
  lib().reset(dir_.c_str(), "prog");
}

std::map<int64_t, ResultLine> MeterTest::Results(int64_t run) {
  std::map<int64_t, ResultLine> out;
  auto lines = Lines(Path("txt"));
  int64_t last = 0;
  std::vector<ResultLine> all;
  for (const auto& l : lines) {
    all.push_back(ParseResult(l));
    last = std::max(last, all.back().run);
  }
  // A negative run picks the highest run number in the file; a later line for the same procedure
  // in that run overwrites an earlier one.
  if (run < 0) run = last;
  for (auto& r : all)
    if (r.run == run) out[r.proc] = r;
  return out;
}

}  // namespace kes::meter_test
