// Loads the built measurement library and gives each test a fresh results directory.
#pragma once
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kes::meter_test {

struct MeterLib {
  void (*stop)();
  void (*enter)(void*, uint32_t);
  void (*exit)(uint32_t);
  void (*on)();
  void (*off)();
  void (*finish)();
  void (*reset)(const char*, const char*);
  void (*overhead)(int64_t*, int64_t*);
  void (*calibrate)(void (*)(int32_t, int32_t));
  void (*live)();

  static MeterLib& Get();
};

// One line of the per-routine results, split at ";".
struct ResultLine {
  std::vector<std::string> f;
  bool start_point = false;
  int64_t run = 0;
  std::string unit, cls, method;
  int64_t calls = 0, min_rt = 0, av_rt = 0, max_rt = 0, sum = 0;
  int64_t min_ch = 0, av_ch = 0, max_ch = 0, sum_ch = 0;
  bool recursive = false;
  int64_t proc = 0;
  struct Peer {
    int64_t proc, calls, time;
  };
  std::vector<Peer> callers, callees;
};

std::vector<std::string> Split(const std::string& s, char sep);
ResultLine ParseResult(const std::string& line);
std::vector<std::string> Lines(const std::string& path);
std::string ReadFile(const std::string& path);

class MeterTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // profile.ini lines (without the section line) and roster lines "n,Unit-Name".
  void Configure(const std::vector<std::string>& ini, const std::vector<std::string>& roster);
  void Enter(uint32_t proc, uint32_t stamp = 0x4E20) {
    lib().stop();
    lib().enter(nullptr, proc | (stamp << 16));
  }
  // A method's entry: the address of its Self, as "@self" passes it.
  void EnterMethod(uint32_t proc, void* const* self) {
    lib().stop();
    lib().enter(const_cast<void**>(self), proc | (0x4E20u << 16));
  }
  void Exit(uint32_t proc) { lib().exit(proc); }
  void Finish() { lib().finish(); }
  // The results of the last run, by procedure number.
  std::map<int64_t, ResultLine> Results(int64_t run = -1);
  std::string Path(const char* ext) const { return dir_ + "/prog." + ext; }
  static MeterLib& lib() { return MeterLib::Get(); }

  std::string dir_;
};

}  // namespace kes::meter_test
