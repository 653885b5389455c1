#include "platform/write_behind.h"

#include <cerrno>
#include <system_error>
#include <utility>

namespace platform {
namespace {

// A few buffers on their way: enough to keep the thread busy while the run
// fills the next, little memory.
constexpr size_t kInFlight = 4;

}  // namespace

std::unique_ptr<WriteBehind> WriteBehind::start(FileSystem& fs, int fd, size_t bufferSize) {
  std::unique_ptr<WriteBehind> behind(new WriteBehind(fs, fd, bufferSize));
  // Short of memory (an address-space limit) there may be no room for a
  // thread: then the owner writes for itself.
  try {
    behind->thread_ = std::thread([w = behind.get()] { w->work(); });
  } catch (const std::system_error&) {
    return nullptr;
  }
  return behind;
}

WriteBehind::~WriteBehind() {
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    done_.wait(lock, [this] { return !writing_; });  // the write under way is the thread's
    queue_.clear();
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void WriteBehind::submit(PendingWrite write) {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return queue_.size() < kInFlight || failed_; });
  queue_.push_back(std::move(write));
  wake_.notify_one();
}

std::unique_ptr<char[]> WriteBehind::spareBuffer() {
  {
    std::lock_guard lock(mutex_);
    if (!spare_.empty()) {
      auto buffer = std::move(spare_.back());
      spare_.pop_back();
      return buffer;
    }
  }
  return std::make_unique_for_overwrite<char[]>(size_);
}

bool WriteBehind::failed() {
  std::lock_guard lock(mutex_);
  return failed_;
}

std::vector<PendingWrite> WriteBehind::finish() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return (queue_.empty() && !writing_) || (failed_ && !writing_); });
  std::vector<PendingWrite> left;
  for (auto& write : queue_) left.push_back(std::move(write));
  queue_.clear();
  failed_ = false;
  return left;
}

void WriteBehind::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || (!queue_.empty() && !failed_); });
    if (stopping_) return;
    writing_ = true;
    PendingWrite& write = queue_.front();
    lock.unlock();
    bool written = writeOne(write);
    lock.lock();
    writing_ = false;
    if (written) {
      if (write.capacity == size_ && spare_.size() < kInFlight)
        spare_.push_back(std::move(write.data));
      queue_.pop_front();
    } else {
      failed_ = true;  // it stays first in the queue, for the owner
    }
    done_.notify_all();
  }
}

bool WriteBehind::writeOne(const PendingWrite& write) {
  size_t done = 0;
  while (done < write.size) {
    ssize_t put = fs_.writeAt(fd_, write.data.get() + done, write.size - done,
                              write.offset + static_cast<int64_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

}  // namespace platform
