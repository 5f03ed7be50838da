// Per-thread tables: records in chunks allocated on first use, growing shadow stack, edge hash.
#include <stdlib.h>
#include <string.h>

#include <new>

#include "meter_core.h"

namespace tic {

// The table starts with 256 slots, a power of two, so `& mask_` wraps a probe. calloc zeroes every
// key, and key 0 marks an empty slot.
EdgeTable::EdgeTable() : slots_(nullptr), mask_(255), used_(0) {
  slots_ = static_cast<Edge*>(calloc(mask_ + 1, sizeof(Edge)));
  if (slots_ == nullptr) throw std::bad_alloc();
}

EdgeTable::~EdgeTable() { free(slots_); }

Edge& EdgeTable::Insert(uint32_t slot, uint32_t key) {
  // Grows once the table would pass 70% full. At 256 slots, `(used_ + 1) * 10 > 1792` first holds
  // when used_ is 179, so the 180th edge doubles the table to 512 and rehashes with linear
  // probing.
  if ((used_ + 1) * 10 > (mask_ + 1) * 7) {
    uint32_t old_size = mask_ + 1;
    Edge* old = slots_;
    mask_ = old_size * 2 - 1;
    slots_ = static_cast<Edge*>(calloc(mask_ + 1, sizeof(Edge)));
    if (slots_ == nullptr) throw std::bad_alloc();
    for (uint32_t i = 0; i < old_size; i++) {
      if (old[i].key == 0) continue;
      uint32_t h = Hash(old[i].key) & mask_;
      while (slots_[h].key != 0) h = (h + 1) & mask_;
      slots_[h] = old[i];
    }
    free(old);
    // Edge references cached in ProcRec::last_edge point into the freed array. Bumping the
    // generation makes CloseFrame look them up again.
    generation_++;
    // The caller's probe slot belonged to the old table, so the slot for the new key is found
    // again in the rehashed one.
    slot = Hash(key) & mask_;
    while (slots_[slot].key != 0) slot = (slot + 1) & mask_;
  }
  used_++;
  Edge& e = slots_[slot];
  e.key = key;
  e.calls = 0;
  e.time = 0;
  return e;
}

void EdgeTable::ForEach(void (*fn)(const Edge&, void*), void* ctx) const {
  for (uint32_t i = 0; i <= mask_; i++)
    if (slots_[i].key != 0) fn(slots_[i], ctx);
}

// The generation also changes here, since cached edges would otherwise be counted into zeroed
// slots.
void EdgeTable::Clear() {
  memset(slots_, 0, sizeof(Edge) * (mask_ + 1));
  used_ = 0;
  generation_++;
}

ThreadState::ThreadState()
    : stack(nullptr), depth(0), cap(256), ovh(0), stamp(kStampUnset), stamps_differ(0),
      ignored(0), is_main(0), next(nullptr) {
  memset(chunks, 0, sizeof chunks);
  stack = static_cast<Frame*>(malloc(sizeof(Frame) * cap));
  if (stack == nullptr) throw std::bad_alloc();
}

ThreadState::~ThreadState() {
  for (ProcRec* c : chunks) free(c);
  free(stack);
}

// Allocation time goes into ovh, so the routine being entered is not charged for it. calloc leaves
// every record unused, with zero calls.
ProcRec* ThreadState::NewChunk(uint32_t index) {
  uint64_t a = Tsc();
  ProcRec* c = static_cast<ProcRec*>(calloc(kChunkSize, sizeof(ProcRec)));
  if (c == nullptr) abort();  // nothing sensible is left to measure with
  chunks[index] = c;
  ovh += static_cast<int64_t>(Tsc() - a);
  return c;
}

void ThreadState::Grow() {
  Frame* s = static_cast<Frame*>(realloc(stack, sizeof(Frame) * cap * 2));
  if (s == nullptr) abort();
  stack = s;
  cap *= 2;
}

// The stack keeps its grown capacity; only the depth goes back to zero.
void ThreadState::Clear() {
  for (ProcRec*& c : chunks) {
    free(c);
    c = nullptr;
  }
  depth = 0;
  ovh = 0;
  stamp = kStampUnset;
  stamps_differ = 0;
  edges.Clear();
}

static void MergeEdge(const Edge& e, void* ctx) {
  ThreadState* into = static_cast<ThreadState*>(ctx);
  // Keys are stored one above `caller << 16 | callee`, so that zero stays free to mean an empty
  // slot.
  uint32_t k = e.key - 1u;
  Edge& d = into->edges.At(k >> 16, k & 0xFFFFu);
  d.calls += e.calls;
  d.time += e.time;
}

void MergeInto(ThreadState& into, const ThreadState& from) {
  for (uint32_t c = 0; c < kChunkCount; c++) {
    const ProcRec* src = from.chunks[c];
    if (src == nullptr) continue;
    for (uint32_t i = 0; i < kChunkSize; i++) {
      const ProcRec& s = src[i];
      if (!s.used) continue;
      ProcRec* d = into.Rec(c * kChunkSize + i);
      // A fresh record's minimum is still 0, so it takes the source's minimum outright. Example: d
      // has no calls and s.min_self is 40, so d->min_self becomes 40.
      if (!d->used || d->calls == 0) {
        d->min_self = s.min_self;
        d->min_incl = s.min_incl;
      } else if (s.calls > 0) {
        if (s.min_self < d->min_self) d->min_self = s.min_self;
        if (s.min_incl < d->min_incl) d->min_incl = s.min_incl;
      }
      if (s.max_self > d->max_self) d->max_self = s.max_self;
      if (s.max_incl > d->max_incl) d->max_incl = s.max_incl;
      d->used = 1;
      d->calls += s.calls;
      d->self += s.self;
      d->incl += s.incl;
      d->recursive |= s.recursive;
      d->has_caller |= s.has_caller;
    }
  }
  from.edges.ForEach(MergeEdge, &into);
  // The first stamp seen is adopted; any other stamp marks the merged state as mixed.
  if (from.stamp != kStampUnset) {
    if (into.stamp == kStampUnset)
      into.stamp = from.stamp;
    else if (into.stamp != from.stamp)
      into.stamps_differ = 1;
  }
  into.stamps_differ |= from.stamps_differ;
}

}  // namespace tic
