// A file system for fault tests: every call goes to the host's, except the
// ones a test asks to fail (the n-th write, a rename, an open), so a fault
// can be placed at any point of a run without mounts, limits or root.
#pragma once

#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/deferred_close.h"
#include "platform/file_system.h"

namespace testing_util {

class FaultyFileSystem : public platform::HostFileSystem {
 public:
  // Writes are counted from 1; 0 fails none.
  int failWrite = 0;
  int writeErrno = ENOSPC;
  bool diskFull = false;  // with failWrite: every write from then on fails too
  // Writes to files whose host path holds this text fail (writeErrno).
  std::string failWriteTo;
  // Renames onto host paths ending so fail (EIO); opens of host paths
  // holding this text fail (EACCES), so ".HDR." fails the header files'
  // temporary files.
  std::string failRenameTo;
  std::string failOpenOf;
  // Whether pages are said to be in the page cache: -1 asks the host.
  int cached = -1;

  int writes = 0;
  int truncates = 0;

  ~FaultyFileSystem() override { platform::finishDeferredCloses(); }

  void clearFaults() {
    failWrite = 0;
    writeErrno = ENOSPC;
    diskFull = false;
    failWriteTo.clear();
    failRenameTo.clear();
    failOpenOf.clear();
    cached = -1;
    writes = 0;
    truncates = 0;
  }

  ssize_t write(int fd, const void* data, size_t count) override {
    if (writeFails(fd)) return -1;
    return HostFileSystem::write(fd, data, count);
  }
  ssize_t writeAt(int fd, const void* data, size_t count, off_t offset) override {
    if (writeFails(fd)) return -1;
    return HostFileSystem::writeAt(fd, data, count, offset);
  }
  int rename(const std::string& from, const std::string& to, unsigned flags) override {
    if (endsWith(to, failRenameTo)) {
      errno = EIO;
      return -1;
    }
    return HostFileSystem::rename(from, to, flags);
  }
  int truncate(int fd, off_t length) override {
    ++truncates;
    return HostFileSystem::truncate(fd, length);
  }
  bool isCached(int fd, off_t offset) override {
    return cached < 0 ? HostFileSystem::isCached(fd, offset) : cached == 1;
  }
  int open(const std::string& path, int flags, mode_t mode) override {
    if (!failOpenOf.empty() && path.find(failOpenOf) != std::string::npos) {
      errno = EACCES;
      return -1;
    }
    int fd = HostFileSystem::open(path, flags, mode);
    std::lock_guard lock(mutex_);
    if (fd >= 0) paths_[fd] = path;
    return fd;
  }

 private:
  bool writeFails(int fd) {
    if (!failWriteTo.empty()) {
      std::lock_guard lock(mutex_);
      if (paths_[fd].find(failWriteTo) != std::string::npos) {
        errno = writeErrno;
        return true;
      }
    }
    ++writes;
    if (failWrite == 0 || writes < failWrite || (writes > failWrite && !diskFull)) return false;
    errno = writeErrno;
    return true;
  }
  std::mutex mutex_;  // descriptors are closed on other threads
  std::map<int, std::string> paths_;

  static bool endsWith(std::string_view s, std::string_view end) {
    return !end.empty() && s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
  }
};

}  // namespace testing_util
