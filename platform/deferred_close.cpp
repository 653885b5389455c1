#include "platform/deferred_close.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Waiting for the device is not work for the CPU: a few threads overlap the
// waits even on a small machine. The queue is bounded so that held files
// never approach the descriptor limit.
constexpr int kThreads = 4;
constexpr size_t kMaxPending = 256;

class DeferredCloser {
 public:
  ~DeferredCloser() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
  }

  void add(FileSystem& fs, int fd) {
    {
      std::lock_guard lock(mutex_);
      if (pending_.size() < kMaxPending) {
        if (threads_.empty())
          for (int i = 0; i < kThreads; ++i) threads_.emplace_back([this] { work(); });
        pending_.emplace_back(&fs, fd);
        wake_.notify_one();
        return;
      }
    }
    fs.close(fd);
  }

  void finish() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return pending_.empty() && busy_ == 0; });
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
      if (pending_.empty()) return;
      auto [fs, fd] = pending_.front();
      pending_.pop_front();
      ++busy_;
      lock.unlock();
      fs->close(fd);
      lock.lock();
      --busy_;
      if (pending_.empty() && busy_ == 0) idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<std::pair<FileSystem*, int>> pending_;
  int busy_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

DeferredCloser& closer() {
  static DeferredCloser instance;
  return instance;
}

}  // namespace

void closeLater(FileSystem& fs, int fd) { closer().add(fs, fd); }

void finishDeferredCloses() { closer().finish(); }

}  // namespace platform
