#pragma once
// A stack of non-negative integers (the call graph's back and forward history). Pop answers -1
// when empty, which no stored table position can be.
#include <cstdint>

namespace kes {

class TIntQueue {
public:
    TIntQueue() = default;
    ~TIntQueue();
    TIntQueue(const TIntQueue&) = delete;
    TIntQueue& operator=(const TIntQueue&) = delete;

    void Push(std::int32_t value);
    std::int32_t Pop();
    void Clear();
    std::int32_t Count() const { return count_; }

private:
    struct TElement {
        TElement* next;
        std::int32_t value;
    };
    TElement* head_ = nullptr;
    std::int32_t count_ = 0;
    TElement* tail_ = nullptr;  // the node pushed into the empty list
};

}  // namespace kes
