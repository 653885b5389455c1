// The host's file services as the DOS layer uses them, behind one interface:
// the layer's only way to the disk, so that tests can put faults under it (a
// full disk at the n-th write, a failing rename or open) without mounts or
// resource limits. Calls follow the host's convention: -1 (or nullopt) with
// errno set on failure, so the layer keeps the reason it reports.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace platform {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual int open(const std::string& path, int flags, mode_t mode) = 0;  // a descriptor
  virtual ssize_t read(int fd, void* data, size_t count) = 0;
  virtual ssize_t readAt(int fd, void* data, size_t count, off_t offset) = 0;
  virtual ssize_t write(int fd, const void* data, size_t count) = 0;
  virtual ssize_t writeAt(int fd, const void* data, size_t count, off_t offset) = 0;
  virtual off_t seek(int fd, off_t offset, int whence) = 0;
  virtual int close(int fd) = 0;
  virtual int fileStatus(int fd, struct stat& st) = 0;
  virtual int fileMode(int fd, mode_t mode) = 0;
  virtual int fileOwner(int fd, uid_t uid, gid_t gid) = 0;
  // stat(), or lstat() when `followLink` is false.
  virtual int status(const std::string& path, struct stat& st, bool followLink) = 0;
  // The path with every symbolic link on the way followed; nullopt when one
  // dangles or a folder on the way is missing.
  virtual std::optional<std::string> realPath(const std::string& path) = 0;
  // renameat2(): `flags` 0 replaces the target, RENAME_NOREPLACE never does.
  virtual int rename(const std::string& from, const std::string& to, unsigned flags) = 0;
  virtual int link(const std::string& from, const std::string& to) = 0;
  virtual int remove(const std::string& path) = 0;
  virtual int makeFolder(const std::string& path) = 0;
  // The names in a folder, "." and ".." left out.
  virtual std::optional<std::vector<std::string>> list(const std::string& dir) = 0;
  // flock(LOCK_EX | LOCK_NB): 0 when taken, -1 with EWOULDBLOCK when held elsewhere.
  virtual int tryLock(int fd) = 0;
  // The process holding a lock taken by tryLock() on `path` (an open file
  // description of it), 0 when none is known.
  virtual long lockHolder(const std::string& path) = 0;
  // access(): 0 when the process may do `what` (W_OK, X_OK...) to `path`.
  virtual int checkAccess(const std::string& path, int what) = 0;
  // Copies the whole content of `from` to `to` (both open), from where each
  // stands; -1 on the first failure.
  virtual int copyContent(int from, int to) = 0;
  // syncfs(): everything written to the file system holding `fd`, on disk.
  virtual int syncFileSystem(int fd) = 0;
  // fdatasync(): a file's data on disk (and what is needed to read it back).
  virtual int syncData(int fd) = 0;
  // fsync() of a folder: the names it holds now, on disk.
  virtual int syncFolder(const std::string& path) = 0;
  // Removes an empty folder.
  virtual int removeFolder(const std::string& path) = 0;
};

// The real thing. Stateless; one instance serves the whole process.
class HostFileSystem : public FileSystem {
 public:
  int open(const std::string& path, int flags, mode_t mode) override;
  ssize_t read(int fd, void* data, size_t count) override;
  ssize_t readAt(int fd, void* data, size_t count, off_t offset) override;
  ssize_t write(int fd, const void* data, size_t count) override;
  ssize_t writeAt(int fd, const void* data, size_t count, off_t offset) override;
  off_t seek(int fd, off_t offset, int whence) override;
  int close(int fd) override;
  int fileStatus(int fd, struct stat& st) override;
  int fileMode(int fd, mode_t mode) override;
  int fileOwner(int fd, uid_t uid, gid_t gid) override;
  int status(const std::string& path, struct stat& st, bool followLink) override;
  std::optional<std::string> realPath(const std::string& path) override;
  int rename(const std::string& from, const std::string& to, unsigned flags) override;
  int link(const std::string& from, const std::string& to) override;
  int remove(const std::string& path) override;
  int makeFolder(const std::string& path) override;
  std::optional<std::vector<std::string>> list(const std::string& dir) override;
  int tryLock(int fd) override;
  long lockHolder(const std::string& path) override;
  int checkAccess(const std::string& path, int what) override;
  int copyContent(int from, int to) override;
  int syncFileSystem(int fd) override;
  int syncData(int fd) override;
  int syncFolder(const std::string& path) override;
  int removeFolder(const std::string& path) override;
};

HostFileSystem& hostFileSystem();

}  // namespace platform
