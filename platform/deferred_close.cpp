#include "platform/deferred_close.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Waiting for the device is not work for the CPU: a few threads overlap the
// waits even on a small machine. Descriptors go over in batches, so that
// waking a thread is not paid per file; the batches waiting are bounded, so
// that held files never approach the descriptor limit.
constexpr int kThreads = 4;
constexpr size_t kBatch = 32;
constexpr size_t kMaxBatches = 8;

using Batch = std::vector<std::pair<FileSystem*, int>>;

void closeAll(const Batch& batch) {
  for (auto [fs, fd] : batch) fs->close(fd);
}

class DeferredCloser {
 public:
  ~DeferredCloser() {
    {
      std::lock_guard lock(mutex_);
      handOver();
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
    closeAll(forming_);  // none when threads ran; the rest otherwise
  }

  void add(FileSystem& fs, int fd) {
    std::unique_lock lock(mutex_);
    forming_.emplace_back(&fs, fd);
    if (forming_.size() < kBatch) return;
    if (pending_.size() >= kMaxBatches) {
      // The threads are behind: this batch is closed here, as without them.
      Batch batch = std::exchange(forming_, {});
      lock.unlock();
      closeAll(batch);
      return;
    }
    handOver();
  }

  void finish() {
    std::unique_lock lock(mutex_);
    handOver();
    idle_.wait(lock, [this] { return pending_.empty() && busy_ == 0; });
  }

 private:
  // With the mutex held.
  void handOver() {
    if (forming_.empty()) return;
    if (threads_.empty()) {
      // Short of memory (an address-space limit) there may be no room for a
      // thread: then the files are let go here, as without the threads.
      try {
        for (int i = 0; i < kThreads; ++i) threads_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
      }
      if (threads_.empty()) {
        closeAll(std::exchange(forming_, {}));
        return;
      }
    }
    pending_.push_back(std::exchange(forming_, {}));
    wake_.notify_one();
  }

  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
      if (pending_.empty()) return;
      Batch batch = std::move(pending_.front());
      pending_.pop_front();
      ++busy_;
      lock.unlock();
      closeAll(batch);
      lock.lock();
      --busy_;
      if (pending_.empty() && busy_ == 0) idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  Batch forming_;
  std::deque<Batch> pending_;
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
