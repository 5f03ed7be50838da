// Threads that are still in measured routines while the program ends: built with the
// measurement library's sources under a sanitizer and run many times by run_race.sh.
// Usage: race_driver end|halt|finish DIR
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ticmeter.h"

namespace {

constexpr int kThreads = 8;
constexpr uint32_t kStamp = 0x4E20u << 16;
std::atomic<int> started{0};
std::atomic<uint32_t> sink{0};

// Deep enough to move the frame stack while the end comes.
void Walk(uint32_t depth) {
  TicStop();
  TicEnter(nullptr, 2 | kStamp);
  if (depth > 0)
    Walk(depth - 1);
  else
    sink.fetch_add(1, std::memory_order_relaxed);
  TicExit(2);
}

void Worker(int index, bool halts) {
  TicStop();
  TicEnter(nullptr, 3 | kStamp);
  started.fetch_add(1);
  for (uint32_t i = 0;; i++) {
    Walk((i * 37u + static_cast<uint32_t>(index) * 11u) % 400u);
    if (halts && i >= 50 && started.load() == kThreads) exit(0);  // Halt in a worker thread
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: race_driver end|halt|finish DIR\n");
    return 2;
  }
  const char* mode = argv[1];
  TicReset(argv[2], "race");
  bool halt = strcmp(mode, "halt") == 0;
  std::vector<std::thread> pool;
  for (int i = 0; i < kThreads; i++) pool.emplace_back(Worker, i, halt && i == 0);
  while (started.load() < kThreads) std::this_thread::yield();
  usleep(20000);
  if (halt) {
    for (auto& t : pool) t.join();  // never returns: the worker ends the process
    return 1;
  }
  for (auto& t : pool) t.detach();
  if (strcmp(mode, "finish") == 0) {
    TicFinish();
    // Calls after the results are written are ignored, also on this thread.
    for (int i = 0; i < 1000; i++) Walk(5);
    TicFinish();
  }
  return 0;  // the threads run on while the process ends
}
