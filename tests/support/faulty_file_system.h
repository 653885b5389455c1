// A file system for fault tests: every call goes to the host's, except the
// ones a test asks to fail (the n-th write, a rename, an open, a sync), so a
// fault can be placed at any point of a run without mounts, limits or root.
// It also records, in order, the calls that decide durability (syncs and
// renames), so a test can check what reached the disk before what.
#pragma once

#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/deferred_close.h"
#include "platform/file_system.h"

namespace testing_util {

class FaultyFileSystem : public platform::HostFileSystem {
 public:
  // Writes are counted from 1; 0 fails none.
  int failWrite = 0;
  int writeErrno = ENOSPC;
  bool diskFull = false;  // with failWrite: every write from then on fails too
  // Writes and copies to files whose host path holds this text fail
  // (writeErrno).
  std::string failWriteTo;
  // Renames onto host paths ending so fail (EIO); opens of host paths
  // holding this text fail (EACCES), so ".HDR." fails the header files'
  // temporary files.
  std::string failRenameTo;
  std::string failOpenOf;
  // syncfs() fails (ENOSYS, as on a file system without it).
  bool failSyncFileSystem = false;
  // fdatasync() of descriptors whose host path holds this text fails (EIO).
  std::string failSyncDataOf;
  // Positioned reads of files whose host path holds this text fail (EIO).
  std::string failReadOf;

  int writes = 0;

  ~FaultyFileSystem() override { platform::finishDeferredCloses(); }

  void clearFaults() {
    failWrite = 0;
    writeErrno = ENOSPC;
    diskFull = false;
    failWriteTo.clear();
    failRenameTo.clear();
    failOpenOf.clear();
    failSyncFileSystem = false;
    failSyncDataOf.clear();
    failReadOf.clear();
    writes = 0;
    std::lock_guard lock(mutex_);
    calls_.clear();
  }

  // "syncfs <folder>", "fdatasync <file>", "rename <from> <to>", "fsync
  // <folder>", "lock <folder>", "unlock <folder>": host paths, in the order
  // made.
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  ssize_t write(int fd, const void* data, size_t count) override {
    if (writeFails(fd)) return -1;
    return HostFileSystem::write(fd, data, count);
  }
  ssize_t writeAt(int fd, const void* data, size_t count, off_t offset) override {
    if (writeFails(fd)) return -1;
    return HostFileSystem::writeAt(fd, data, count, offset);
  }
  int copyContent(int from, int to) override {
    if (!failWriteTo.empty() && pathOf(to).find(failWriteTo) != std::string::npos) {
      errno = writeErrno;
      return -1;
    }
    return HostFileSystem::copyContent(from, to);
  }
  int rename(const std::string& from, const std::string& to, unsigned flags) override {
    record("rename " + from + " " + to);
    if (endsWith(to, failRenameTo)) {
      errno = EIO;
      return -1;
    }
    return HostFileSystem::rename(from, to, flags);
  }
  int tryLock(int fd) override {
    int result = HostFileSystem::tryLock(fd);
    if (result == 0) {
      record("lock " + pathOf(fd));
      std::lock_guard lock(mutex_);
      locked_ = fd;
    }
    return result;
  }
  int close(int fd) override {
    bool unlocking = false;
    {
      std::lock_guard lock(mutex_);
      unlocking = fd == locked_;
      if (unlocking) locked_ = -1;
    }
    if (unlocking) record("unlock " + pathOf(fd));
    return HostFileSystem::close(fd);
  }
  int syncFileSystem(int fd) override {
    record("syncfs " + pathOf(fd));
    if (failSyncFileSystem) {
      errno = ENOSYS;
      return -1;
    }
    return HostFileSystem::syncFileSystem(fd);
  }
  ssize_t readAt(int fd, void* data, size_t count, off_t offset) override {
    if (!failReadOf.empty() && pathOf(fd).find(failReadOf) != std::string::npos) {
      errno = EIO;
      return -1;
    }
    return HostFileSystem::readAt(fd, data, count, offset);
  }
  int syncData(int fd) override {
    std::string path = pathOf(fd);
    record("fdatasync " + path);
    if (!failSyncDataOf.empty() && path.find(failSyncDataOf) != std::string::npos) {
      errno = EIO;
      return -1;
    }
    return HostFileSystem::syncData(fd);
  }
  int syncFolder(const std::string& path) override {
    record("fsync " + path);
    return HostFileSystem::syncFolder(path);
  }
  int open(const std::string& path, int flags, mode_t mode) override {
    if (!failOpenOf.empty() && path.find(failOpenOf) != std::string::npos) {
      errno = EACCES;
      return -1;
    }
    int fd = HostFileSystem::open(path, flags, mode);
    std::lock_guard lock(mutex_);
    if (fd >= 0) paths_[fd] = path;
    ++opens_[path];
    return fd;
  }
  // How often a host path was opened.
  int opensOf(const std::string& path) {
    std::lock_guard lock(mutex_);
    auto it = opens_.find(path);
    return it == opens_.end() ? 0 : it->second;
  }

 private:
  void record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  std::string pathOf(int fd) {
    std::lock_guard lock(mutex_);
    auto it = paths_.find(fd);
    return it == paths_.end() ? std::string() : it->second;
  }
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
  std::map<std::string, int> opens_;
  std::vector<std::string> calls_;
  int locked_ = -1;  // the descriptor holding the board lock

  static bool endsWith(std::string_view s, std::string_view end) {
    return !end.empty() && s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
  }
};

}  // namespace testing_util
