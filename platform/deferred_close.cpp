#include "platform/deferred_close.h"

#include <sys/resource.h>

#include <utility>
#include <vector>

#include "platform/thread_safety.h"
#include "platform/worker.h"

namespace platform {
namespace {

// Waiting for the device is not work for the CPU: a few threads overlap the
// waits even on a small machine. Descriptors go over in groups, so that
// waking a thread is not paid per file. The groups waiting are bounded by
// the descriptor limit, less room for the run's own files: when the threads
// fall behind by that much, the run closes a group itself and waits.
constexpr int kThreads = 4;
constexpr size_t kGroup = 32;
constexpr rlim_t kRoomForTheRun = 128;

size_t groupsThatMayWait() {
  struct rlimit limit {};
  rlim_t open = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
  if (open == RLIM_INFINITY || open > 8192) open = 8192;
  return open > kRoomForTheRun + 2 * kGroup ? (open - kRoomForTheRun) / kGroup - 1 : 1;
}

using Group = std::vector<std::pair<FileSystem*, int>>;

void closeAll(const Group& group) {
  for (auto [fs, fd] : group) fs->close(fd);
}

// Process-wide: the files a run lets go of are the process's, whoever
// replaced them.
class DeferredCloser {
 public:
  void add(FileSystem& fs, int fd) EXCLUDES(mutex_) {
    Group group;
    {
      MutexLock lock(mutex_);
      forming_.emplace_back(&fs, fd);
      if (forming_.size() < kGroup) return;
      group = std::exchange(forming_, {});
    }
    worker_.post([group = std::move(group)] { closeAll(group); });
  }

  void finish() EXCLUDES(mutex_) {
    Group group;
    {
      MutexLock lock(mutex_);
      group = std::exchange(forming_, {});
    }
    closeAll(group);
    worker_.wait();
  }

 private:
  Mutex mutex_;
  Group forming_ GUARDED_BY(mutex_);
  Worker worker_{kThreads, groupsThatMayWait()};
};

DeferredCloser& closer() {
  static DeferredCloser instance;
  return instance;
}

}  // namespace

void closeLater(FileSystem& fs, int fd) { closer().add(fs, fd); }

void finishDeferredCloses() { closer().finish(); }

}  // namespace platform
