#include "platform/board_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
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
  if (*end != '\0' || seconds < 0) return kDefaultWait;
  return std::chrono::seconds(seconds);
}

long BoardLock::holderOf(const std::string& hostDir) {
  struct stat st;
  if (::stat(hostDir.c_str(), &st) != 0) return 0;
  // /proc/locks: "1: FLOCK  ADVISORY  WRITE 1234 fd:01:5678 0 EOF".
  char id[64];
  std::snprintf(id, sizeof id, "%02x:%02x:%lu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long>(st.st_ino));
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, advisory, access, where;
    long pid = 0;
    if (!(fields >> number >> kind) || kind != "FLOCK") continue;
    if (fields >> advisory >> access >> pid >> where && where == id) return pid;
  }
  return 0;
}

OrError<BoardLock> BoardLock::take(const DosDrives& drives, std::string_view dosDir,
                                   std::chrono::seconds limit, const WaitNote& onWait) {
  auto host = drives.resolve(dosDir);
  if (!host) return SystemError{ENOENT, ""};
  FileSystem& fs = drives.fileSystem();
  int fd = fs.open(*host, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return SystemError{errno, *host};
  BoardLock lock(fs, fd);
  auto deadline = std::chrono::steady_clock::now() + limit;
  bool noted = false;
  for (;;) {
    if (fs.tryLock(fd) == 0) return lock;
    if (errno != EWOULDBLOCK && errno != EINTR) return SystemError{errno, *host};
    if (std::chrono::steady_clock::now() >= deadline) return SystemError{EWOULDBLOCK, *host};
    if (!noted && onWait) onWait(holderOf(*host));
    noted = true;
    std::this_thread::sleep_for(kPollEvery);
  }
}

BoardLock::BoardLock(BoardLock&& other) noexcept
    : fs_(other.fs_), fd_(std::exchange(other.fd_, -1)) {}

BoardLock& BoardLock::operator=(BoardLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) fs_->close(fd_);
    fs_ = other.fs_;
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

BoardLock::~BoardLock() {
  if (fd_ >= 0) fs_->close(fd_);
}

}  // namespace platform
