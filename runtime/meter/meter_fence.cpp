// A process-wide memory barrier paid by the one thread that asks for it, so that the entry and
// exit routines get by with plain stores and loads.
#include <linux/membarrier.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "meter_core.h"

namespace tic {

namespace {
bool expedited = false;
std::atomic<uint32_t> fence_word{0};
// A locked instruction: a full fence of this thread that sanitizers understand as well.
void LocalFence() { fence_word.fetch_add(0, std::memory_order_seq_cst); }
}  // namespace

void InitHeavyFence() {
  long cmds = syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
  expedited = cmds > 0 && (cmds & MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0 &&
              syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
}

void HeavyFence() {
  LocalFence();
  if (expedited && syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0) return;
  // Without membarrier: taking a page's write access away interrupts every core that runs one
  // of our threads to flush its TLB, which drains its store buffer too.
  static void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return;
  *static_cast<volatile char*>(page) = 1;
  mprotect(page, 4096, PROT_READ);
  mprotect(page, 4096, PROT_READ | PROT_WRITE);
  LocalFence();
}

}  // namespace tic
