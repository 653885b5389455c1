/*
 * Each HostFileSystem call is passed straight to the matching POSIX or Linux call, with its return
 * value and errno kept, so callers see the host's own failure reasons. Only a few methods do more
 * than pass the call on: list() and realPath() release what the C library hands out, lockHolder()
 * searches /proc/locks, copyContent() copies inside the kernel with a read and write loop behind
 * it, and syncFolder() opens a folder only to fsync it.
 */
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace platform {

int HostFileSystem::open(const std::string& path, int flags, mode_t mode) {
  return ::open(path.c_str(), flags, mode);
}

ssize_t HostFileSystem::read(int fd, void* data, size_t count) { return ::read(fd, data, count); }

ssize_t HostFileSystem::readAt(int fd, void* data, size_t count, off_t offset) {
  return ::pread(fd, data, count, offset);
}

ssize_t HostFileSystem::write(int fd, const void* data, size_t count) {
  return ::write(fd, data, count);
}

ssize_t HostFileSystem::writeAt(int fd, const void* data, size_t count, off_t offset) {
  return ::pwrite(fd, data, count, offset);
}

off_t HostFileSystem::seek(int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); }

int HostFileSystem::close(int fd) { return ::close(fd); }

int HostFileSystem::fileStatus(int fd, struct stat& st) { return ::fstat(fd, &st); }

int HostFileSystem::fileMode(int fd, mode_t mode) { return ::fchmod(fd, mode); }

int HostFileSystem::fileOwner(int fd, uid_t uid, gid_t gid) { return ::fchown(fd, uid, gid); }

int HostFileSystem::status(const std::string& path, struct stat& st, bool followLink) {
  return followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
}

std::optional<std::string> HostFileSystem::realPath(const std::string& path) {
  // realpath() with a null buffer allocates its result with malloc; the unique_ptr frees it on
  // both returns.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

int HostFileSystem::rename(const std::string& from, const std::string& to, unsigned flags) {
  // Plain rename() when no flags are given; otherwise renameat2() with AT_FDCWD, so relative paths
  // resolve against the working directory, as rename() resolves them.
  if (flags == 0) return ::rename(from.c_str(), to.c_str());
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags);
}

int HostFileSystem::link(const std::string& from, const std::string& to) {
  return ::link(from.c_str(), to.c_str());
}

int HostFileSystem::remove(const std::string& path) { return ::unlink(path.c_str()); }

int HostFileSystem::makeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0777); }

std::optional<std::vector<std::string>> HostFileSystem::list(const std::string& dir) {
  struct CloseDir {
    void operator()(DIR* d) const { ::closedir(d); }
  };
  // Once opendir() succeeds, the deleter closes the stream however the function returns.
  std::unique_ptr<DIR, CloseDir> d(::opendir(dir.c_str()));
  if (!d) return std::nullopt;
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(d.get())) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  return names;
}

// flock() locks belong to the open file description: a separate open() of the same file contends
// for the lock, while a dup() of this descriptor shares it.
int HostFileSystem::tryLock(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB); }

long HostFileSystem::lockHolder(const std::string& path) {
  struct stat st;
  // A file that cannot be stat()ed has no known holder.
  if (::stat(path.c_str(), &st) != 0) return 0;
  // /proc/locks: "1: FLOCK  ADVISORY  WRITE 1234 fd:01:5678 0 EOF".
  char id[64];
  // The device and inode field as /proc/locks writes it, major and minor in hex and the inode in
  // decimal: device 8:1 with inode 5678 gives 08:01:5678.
  std::snprintf(id, sizeof id, "%02x:%02x:%lu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long>(st.st_ino));
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, advisory, access, where;
    long pid = 0;
    // Lines whose second field is not FLOCK are skipped, POSIX locks among them; the others give
    // the pid and the device and inode field after the two mode fields.
    if (!(fields >> number >> kind) || kind != "FLOCK") continue;
    if (fields >> advisory >> access >> pid >> where && where == id) return pid;
  }
  return 0;
}

int HostFileSystem::checkAccess(const std::string& path, int what) {
  return ::access(path.c_str(), what);
}

int HostFileSystem::copyContent(int from, int to) {
  // Inside the kernel where it can (a reflink, or no trip through user
  // memory); by hand across file systems that cannot.
  for (;;) {
    // At most 1 GiB a call. Null offsets advance both descriptors, so a fallback after some kernel
    // copying carries on where that copying stopped.
    ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, size_t{1} << 30, 0);
    if (n == 0) return 0;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    // Only these errors mean the kernel cannot copy between these two files; any other error ends
    // the copy with errno set.
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return -1;
    break;
  }
  char buffer[64 * 1024];
  for (;;) {
    ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return static_cast<int>(got);
    for (ssize_t done = 0; done < got;) {
      ssize_t put = ::write(to, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        // A write that takes nothing would leave `done` unchanged and loop forever, so it is
        // reported as a full disk.
        if (put == 0) errno = ENOSPC;
        return -1;
      }
      done += put;
    }
  }
}

int HostFileSystem::syncFileSystem(int fd) { return ::syncfs(fd); }

int HostFileSystem::syncData(int fd) { return ::fdatasync(fd); }

int HostFileSystem::syncFolder(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  int result = ::fsync(fd);
  // The errno of fsync() is kept across close(), so the caller sees why the sync failed, not the
  // close.
  int err = errno;
  ::close(fd);
  errno = err;
  return result;
}

int HostFileSystem::removeFolder(const std::string& path) { return ::rmdir(path.c_str()); }

HostFileSystem& hostFileSystem() {
  static HostFileSystem host;
  return host;
}

}  // namespace platform
