#include "support/malloc_tuning.h"

#include <malloc.h>

#include <cstddef>

namespace kes {

void TuneAllocatorForFiles() {
    // The largest threshold the allocator takes (16 MiB on 32-bit systems, 32 MiB on 64-bit):
    // any smaller buffer comes from the heap. Freed memory stays with the process up to
    // twice that, so that the next file's buffers find it.
    const std::size_t mmapThreshold = std::size_t{4} << 20 << (sizeof(long) == 8 ? 3 : 2);
    ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(mmapThreshold));
    ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * mmapThreshold));
}

}  // namespace kes
