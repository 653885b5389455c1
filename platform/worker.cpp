#include "platform/worker.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>
#include <utility>

namespace platform {

Worker::Worker(int threads, size_t maxQueued) : threadCount_(threads), maxQueued_(maxQueued) {}

Worker::~Worker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
  for (auto& job : queue_) job();  // none when threads ran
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

void Worker::post(std::function<void()> job) {
  std::unique_lock lock(mutex_);
  if (!started_) startThreads();
  if (threads_.empty() || queue_.size() >= maxQueued_) {
    lock.unlock();
    job();
    return;
  }
  queue_.push_back(std::move(job));
  lock.unlock();
  wake_.notify_one();
}

void Worker::wait() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
}

void Worker::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;
    auto job = std::move(queue_.front());
    queue_.pop_front();
    ++busy_;
    lock.unlock();
    job();
    lock.lock();
    --busy_;
    if (queue_.empty() && busy_ == 0) idle_.notify_all();
  }
}

}  // namespace platform
