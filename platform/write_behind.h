// Writes of one file handed to a thread of their own, each at its offset and
// in order, so that a run producing a large file (the combined list) goes on
// reading while the kernel copies the last buffer in. A write that fails is
// not retried there: it and everything after it come back to the file's
// owner, which writes them itself through the critical-error handling.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/file_system.h"

namespace platform {

struct PendingWrite {
  std::unique_ptr<char[]> data;
  size_t size = 0;
  int64_t offset = 0;
  size_t capacity = 0;  // of `data`: a buffer of the usual size is used again
};

class WriteBehind {
 public:
  // Null when no thread can be had (then the owner writes as before).
  static std::unique_ptr<WriteBehind> start(FileSystem& fs, int fd, size_t bufferSize);
  ~WriteBehind();  // drops what was not written yet
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Hands a write over. Waits while as many as the limit are on their way.
  void submit(PendingWrite write);
  // An empty buffer of the size given to start(), one given back or new.
  std::unique_ptr<char[]> spareBuffer();
  size_t bufferSize() const { return size_; }
  // True once a write has failed: the owner should take the rest back.
  bool failed();
  // Waits until every write handed over is done, or one failed; returns
  // those not done, the failed one first.
  std::vector<PendingWrite> finish();

 private:
  WriteBehind(FileSystem& fs, int fd, size_t bufferSize) : fs_(fs), fd_(fd), size_(bufferSize) {}
  void work();
  bool writeOne(const PendingWrite& write);

  FileSystem& fs_;
  const int fd_;
  const size_t size_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<PendingWrite> queue_;
  std::vector<std::unique_ptr<char[]>> spare_;
  bool writing_ = false;
  bool failed_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace platform
