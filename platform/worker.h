// Jobs run on background threads: work whose only effect is to wait for the
// disk (letting go of a replaced file) need not hold up the run.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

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

  void post(std::function<void()> job);
  // Returns once every job posted so far has run.
  void wait();

 private:
  void startThreads();
  void work();

  const int threadCount_;
  const size_t maxQueued_;
  std::mutex mutex_;  // guards what follows
  std::condition_variable wake_, idle_;
  std::deque<std::function<void()>> queue_;
  int busy_ = 0;
  bool stopping_ = false;
  bool started_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace platform
