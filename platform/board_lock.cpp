/*
 * Takes the board lock. boardLockWaitLimit reads the wait from the environment; take opens the
 * PCBoard directory and tries a non-blocking lock on it every 100 ms. It stops when the lock is
 * held, when the limit passes, when giveUp says so, or on a lock error other than busy or
 * interrupted. Once the lock is held, the drives are told.
 */
#include "platform/board_lock.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <thread>
#include <utility>

namespace platform {
namespace {
constexpr std::chrono::seconds kDefaultWait{600};
constexpr std::chrono::milliseconds kPollEvery{100};
}  // namespace

std::chrono::seconds boardLockWaitLimit() {
  const char* text = std::getenv("TALLIX_LOCK_WAIT");
  if (!text || !*text) return kDefaultWait;
  char* end = nullptr;
  long seconds = std::strtol(text, &end, 10);
  // "12x" and "-5" fall back to 600 seconds, while "0" means no wait.
  if (*end != '\0' || seconds < 0) return kDefaultWait;
  return std::chrono::seconds(seconds);
}

OrError<BoardLock> BoardLock::take(const DosDrives& drives, std::string_view dosDir,
                                   std::chrono::seconds limit, const WaitNote& onWait,
                                   const GiveUp& giveUp) {
  auto host = drives.resolve(dosDir);
  if (!host) return SystemError{ENOENT, ""};
  FileSystem& fs = drives.fileSystem();
  FileHandle folder(fs, fs.open(*host, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
  if (!folder) return SystemError{errno, *host};
  int fd = folder.get();
  // From here the lock owns the descriptor, so each early return closes the folder; fd still names
  // that same descriptor.
  BoardLock lock(std::move(folder));
  auto deadline = std::chrono::steady_clock::now() + limit;
  bool noted = false;
  for (;;) {
    if (fs.tryLock(fd) == 0) {
      lock.held(drives);
      return lock;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return SystemError{errno, *host};
    // With a limit of 0 the deadline is now, so a busy board fails after a single try.
    if (std::chrono::steady_clock::now() >= deadline) return SystemError{EWOULDBLOCK, *host};
    if (giveUp && giveUp()) return SystemError{ECANCELED, *host};
    // onWait runs at most once, on the first busy try.
    if (!noted && onWait) onWait(fs.lockHolder(*host));
    noted = true;
    std::this_thread::sleep_for(kPollEvery);
  }
}

}  // namespace platform
