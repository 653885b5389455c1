// The annotated mutex and condition variable: a queue between two threads,
// and a wait whose deadline has passed.
#include "platform/thread_safety.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <thread>
#include <vector>

namespace {

// A single-consumer queue built on the annotated types. EXCLUDES states that a caller must not
// already hold mutex_ when calling these methods.
class Queue {
 public:
  void push(int item) EXCLUDES(mutex_) {
    platform::MutexLock lock(mutex_);
    items_.push_back(item);
    wake_.notifyOne();
  }
  // The empty check is looped, so a wake-up that finds no item simply waits again.
  int pop() EXCLUDES(mutex_) {
    platform::MutexLock lock(mutex_);
    while (items_.empty()) wake_.wait(mutex_);
    int item = items_.front();
    items_.pop_front();
    return item;
  }
  bool waitUntilPast() EXCLUDES(mutex_) {
    platform::MutexLock lock(mutex_);
    // The deadline is one second in the past. The test expects false, meaning the wait timed out
    // without a notification.
    return wake_.waitUntil(mutex_, std::chrono::steady_clock::now() - std::chrono::seconds(1));
  }

 private:
  platform::Mutex mutex_;
  platform::ConditionVariable wake_;
  std::deque<int> items_ GUARDED_BY(mutex_);
};

TEST(ThreadSafety, ItemsPassBetweenThreadsInOrder) {
  Queue queue;
  std::vector<int> received;
  std::thread reader([&] {
    for (int i = 0; i < 1000; ++i) received.push_back(queue.pop());
  });
  for (int i = 0; i < 1000; ++i) queue.push(i);
  reader.join();
  ASSERT_EQ(1000u, received.size());
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(i, received[i]);
}

TEST(ThreadSafety, AWaitPastItsDeadlineReturnsFalse) {
  Queue queue;
  EXPECT_FALSE(queue.waitUntilPast());
}

}  // namespace
