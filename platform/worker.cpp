#include "platform/worker.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>
#include <utility>

namespace platform {

Worker::Worker(int threads, size_t maxQueued) : threadCount_(threads), maxQueued_(maxQueued) {}

Worker::~Worker() {
  std::vector<std::thread> threads;
  std::deque<std::function<void()>> left;
  {
    MutexLock lock(mutex_);
    stopping_ = true;
    threads = std::move(threads_);
  }
  wake_.notifyAll();
  for (auto& thread : threads) thread.join();
  {
    MutexLock lock(mutex_);
    left = std::move(queue_);  // none when threads ran
  }
  for (auto& job : left) job();
}

// With the mutex held. Threads start with the first job, so that a program
// that never posts one never starts them.
void Worker::startThreads() {
  started_ = true;
  // Signals go to the program's own thread, whose handlers count on it
  // (temp_files.h): the threads start with every signal blocked.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  try {
    for (int i = 0; i < threadCount_; ++i) threads_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    // Fewer threads, or none: post() then runs jobs itself.
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

bool Worker::enqueue(std::function<void()>& job) {
  MutexLock lock(mutex_);
  if (!started_) startThreads();
  if (threads_.empty() || queue_.size() >= maxQueued_) return false;
  queue_.push_back(std::move(job));
  return true;
}

void Worker::post(std::function<void()> job) {
  if (enqueue(job))
    wake_.notifyOne();
  else
    job();
}

void Worker::wait() {
  MutexLock lock(mutex_);
  while (!queue_.empty() || busy_ != 0) idle_.wait(mutex_);
}

void Worker::work() {
  for (;;) {
    std::function<void()> job;
    {
      MutexLock lock(mutex_);
      while (!stopping_ && queue_.empty()) wake_.wait(mutex_);
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
      ++busy_;
    }
    job();
    MutexLock lock(mutex_);
    --busy_;
    if (queue_.empty() && busy_ == 0) idle_.notifyAll();
  }
}

}  // namespace platform
