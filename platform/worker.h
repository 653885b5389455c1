// Jobs run on background threads: work whose only effect is to wait for the
// disk (letting go of a replaced file) need not hold up the run.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include "platform/thread_safety.h"

namespace platform {

// Up to `threads` threads take the jobs posted, oldest first. post() runs a
// job at once on the caller's thread when `maxQueued` jobs already wait, or
// when no thread could be started (an address-space limit): the queue never
// grows without bound, and the work is done either way.
class Worker {
 public:
  Worker(int threads, size_t maxQueued);
  // Runs what is still queued, then joins the threads.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  void post(std::function<void()> job) EXCLUDES(mutex_);
  // Returns once every job posted so far has run.
  void wait() EXCLUDES(mutex_);

 private:
  // Queues `job` (moved from) unless it must run at once: false then.
  bool enqueue(std::function<void()>& job) EXCLUDES(mutex_);
  void startThreads() REQUIRES(mutex_);
  void work() EXCLUDES(mutex_);

  const int threadCount_;
  const size_t maxQueued_;
  Mutex mutex_;
  ConditionVariable wake_, idle_;
  std::deque<std::function<void()>> queue_ GUARDED_BY(mutex_);
  int busy_ GUARDED_BY(mutex_) = 0;
  bool stopping_ GUARDED_BY(mutex_) = false;
  bool started_ GUARDED_BY(mutex_) = false;
  std::vector<std::thread> threads_ GUARDED_BY(mutex_);
};

}  // namespace platform
