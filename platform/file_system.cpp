#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/uio.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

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
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

int HostFileSystem::rename(const std::string& from, const std::string& to, unsigned flags) {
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
  std::unique_ptr<DIR, CloseDir> d(::opendir(dir.c_str()));
  if (!d) return std::nullopt;
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(d.get())) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  return names;
}

int HostFileSystem::tryLock(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB); }

int HostFileSystem::truncate(int fd, off_t length) { return ::ftruncate(fd, length); }

int HostFileSystem::takeWriteLease(int fd) { return ::fcntl(fd, F_SETLEASE, F_WRLCK); }

int HostFileSystem::syncFileSystem(int fd) { return ::syncfs(fd); }

int HostFileSystem::syncData(int fd) { return ::fdatasync(fd); }

bool HostFileSystem::isCached(int fd, off_t offset) {
  char byte;
  iovec one{&byte, 1};
  return ::preadv2(fd, &one, 1, offset, RWF_NOWAIT) == 1;
}

HostFileSystem& hostFileSystem() {
  static HostFileSystem host;
  return host;
}

}  // namespace platform
