/*
 * A singly linked stack: Push and Pop both work at head_, so the last value pushed comes back
 * first; tail_ is only set on a push into an empty list and reset when the list empties.
 */
#include "support/int_queue.h"

namespace kes {

TIntQueue::~TIntQueue() { Clear(); }

void TIntQueue::Push(std::int32_t value) {
    auto* node = new TElement{head_, value};
    if (!head_) tail_ = node;
    head_ = node;
    ++count_;
}

std::int32_t TIntQueue::Pop() {
    if (!head_) return -1;
    TElement* node = head_;
    const std::int32_t value = node->value;
    head_ = node->next;
    if (!head_) tail_ = nullptr;
    delete node;
    --count_;
    return value;
}

void TIntQueue::Clear() {
    while (head_) {
        TElement* next = head_->next;
        delete head_;
        head_ = next;
    }
    tail_ = nullptr;
    count_ = 0;
}

}  // namespace kes
