// Cost of the measurement library alone: enter/exit pairs called from C++ through the loaded
// library, without the Pascal try/finally frame, in cycles per pair for a flat, a deep and a
// shared call pattern (one routine called from many callers), with and without call lists. Usage: bench-runtime-meter [BIN_DIR]
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <x86intrin.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Lib {
  void (*stop)();
  void (*enter)(void*, uint32_t);
  void (*exit)(uint32_t);
  void (*finish)();
  void (*reset)(const char*, const char*);
};

template <typename T>
void Bind(void* h, const char* name, T& fn) {
  fn = reinterpret_cast<T>(dlsym(h, name));
  if (fn == nullptr) {
    fprintf(stderr, "missing %s\n", name);
    exit(1);
  }
}

// Median over several rounds of the cycles one pair costs.
template <typename F>
double PerPair(int64_t pairs, F round) {
  std::vector<double> v;
  for (int i = 0; i < 7; i++) {
    uint64_t a = __rdtsc();
    round();
    v.push_back(static_cast<double>(__rdtsc() - a) / static_cast<double>(pairs));
  }
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // The benchmark is built into the directory that holds the library.
  std::string bin = argc > 1 ? argv[1] : std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  std::string path = bin + (sizeof(void*) == 8 ? "/libticmeter64.so" : "/libticmeter.so");
  void* h = dlopen(path.c_str(), RTLD_NOW);
  if (h == nullptr) {
    fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
    return 1;
  }
  Lib l{};
  Bind(h, "TicStop", l.stop);
  Bind(h, "TicEnter", l.enter);
  Bind(h, "TicExit", l.exit);
  Bind(h, "TicFinish", l.finish);
  Bind(h, "TicReset", l.reset);
  std::string tmpl = (std::filesystem::temp_directory_path() / "kes_bench_meter_XXXXXX").string();
  std::vector<char> made(tmpl.begin(), tmpl.end());
  made.push_back('\0');
  if (mkdtemp(made.data()) == nullptr) {
    fprintf(stderr, "cannot make a directory %s\n", tmpl.c_str());
    return 1;
  }
  const char* dir = made.data();
  const uint32_t stamp = 0x4E20u << 16;
  const int64_t n = 1000000;

  struct Case {
    const char* name;
    const char* ini;
  };
  for (const Case& c : {Case{"call lists and min/max on", ""}, Case{"call lists off", "CALLGRAPH=0\nMINIMAX=0\n"}}) {
    std::string ini = std::string(dir) + "/profile.ini";
    FILE* f = fopen(ini.c_str(), "w");
    fprintf(f, "[PROFILER]\n%s", c.ini);
    fclose(f);
    l.reset(dir, "bench");
    double flat = PerPair(n, [&] {
      l.enter(nullptr, 2 | stamp);
      for (int64_t i = 0; i < n; i++) {
        l.stop();
        l.enter(nullptr, (3 + static_cast<uint32_t>(i & 7)) | stamp);
        l.exit(3 + static_cast<uint32_t>(i & 7));
      }
      l.exit(2);
    });
    double deep = PerPair(n, [&] {
      for (int64_t i = 0; i < n / 100; i++) {
        for (uint32_t k = 0; k < 100; k++) {
          l.stop();
          l.enter(nullptr, (20 + k) | stamp);
        }
        for (uint32_t k = 100; k-- > 0;) l.exit(20 + k);
      }
    });
    // One routine called from 512 callers in turn: each of its calls finds its call-list entry
    // anew, among those of all its callers.
    double shared = PerPair(n, [&] {
      for (int64_t i = 0; i < n / 2; i++) {
        uint32_t caller = 200 + static_cast<uint32_t>(i & 511);
        l.enter(nullptr, caller | stamp);
        l.enter(nullptr, 900 | stamp);
        l.exit(900);
        l.exit(caller);
      }
    });
    printf("%-28s flat %6.1f  deep %6.1f  shared %6.1f cycles per enter/exit pair\n", c.name, flat, deep,
           shared);
    l.finish();
  }
  std::filesystem::remove_all(dir);
  return 0;
}
