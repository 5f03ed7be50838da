/*
 * Tests that TIntQueue pops the last value pushed first and gives -1 when empty. It has no fixed
 * bound, shown with 20000 pushes, and works again after Clear or after Pop has emptied it.
 */
#include <gtest/gtest.h>

#include "support/int_queue.h"

namespace kes {
namespace {

TEST(IntQueueTest, PushPopAsAStack) {
    TIntQueue q;
    q.Push(5);
    q.Push(7);
    EXPECT_EQ(q.Count(), 2);
    EXPECT_EQ(q.Pop(), 7);
    EXPECT_EQ(q.Pop(), 5);
    EXPECT_EQ(q.Pop(), -1);
    EXPECT_EQ(q.Count(), 0);
    q.Push(3);  // emptied by Pop: like a new list
    EXPECT_EQ(q.Count(), 1);
    EXPECT_EQ(q.Pop(), 3);
}

TEST(IntQueueTest, ClearAndNoBound) {
    TIntQueue q;
    q.Clear();
    EXPECT_EQ(q.Count(), 0);
    for (int i = 0; i < 20000; ++i) q.Push(i);
    EXPECT_EQ(q.Count(), 20000);
    EXPECT_EQ(q.Pop(), 19999);
    q.Clear();
    EXPECT_EQ(q.Count(), 0);
    EXPECT_EQ(q.Pop(), -1);
}

}  // namespace
}  // namespace kes
