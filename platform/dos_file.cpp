#include "platform/dos_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/critical_error.h"
#include "platform/system_error.h"
#include "platform/temp_files.h"

namespace platform {
namespace {

constexpr size_t kBufferSize = 64 * 1024;

enum class Outcome { Done, Failed, Ignored };

// Runs a host call, offering device-level failures to the critical-error
// handlers: Retry repeats the call, Ignore lets it pass, Cancel fails it.
template <typename Call>
Outcome withCriticalRetry(const char* operation, const std::string& hostPath,
                          const std::string& dosPath, Call call) {
  for (;;) {
    if (call()) return Outcome::Done;
    int err = errno;
    if (err == EINTR) continue;
    recordSystemError(err);
    if (!isDeviceError(err)) return Outcome::Failed;
    CriticalErrorInfo info{operation, hostPath, dosPath, err};
    switch (offerCriticalError(info)) {
      case CriticalAnswer::Retry:
        continue;
      case CriticalAnswer::Ignore:
        return Outcome::Ignored;
      case CriticalAnswer::Abort:
        removeTempFilesNow();
        std::_Exit(kCriticalAbortExitCode);  // the handler normally ends the process itself
      case CriticalAnswer::Cancel:
        return Outcome::Failed;
    }
  }
}

bool isWriteMode(OpenMode mode) {
  return mode == OpenMode::WriteBinary || mode == OpenMode::WriteText;
}

std::string parentOf(const std::string& hostPath) {
  size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

std::string tempNameFor(const std::string& hostPath) {
  static std::atomic<unsigned> counter{0};
  size_t slash = hostPath.rfind('/');
  std::string name = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
  return parentOf(hostPath) + "/.~" + name + "." + std::to_string(::getpid()) + "." +
         std::to_string(counter++) + ".tmp";
}

bool processIsRoot() {
  static const bool root = ::geteuid() == 0;
  return root;
}

}  // namespace

DosFile::DosFile(int fd, OpenMode mode, std::string dosPath, std::string hostPath)
    : fd_(fd), mode_(mode), dosPath_(std::move(dosPath)), hostPath_(std::move(hostPath)) {
  growBuffer(kBufferSize, 0);
}

void DosFile::growBuffer(size_t size, size_t keep) {
  // Clearing 64 KiB for every file opened costs more than reading a small
  // DIR file, so the bytes are left as they come.
  auto bigger = std::make_unique_for_overwrite<char[]>(size);
  if (keep > 0) std::memcpy(bigger.get(), buffer_.get(), keep);
  buffer_ = std::move(bigger);
  bufferSize_ = size;
}

DosFile::DosFile(DosFile&& other) noexcept { *this = std::move(other); }

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  if (this == &other) return *this;
  release();
  fd_ = std::exchange(other.fd_, -1);
  mode_ = other.mode_;
  dosPath_ = std::move(other.dosPath_);
  hostPath_ = std::move(other.hostPath_);
  targetPath_ = std::move(other.targetPath_);
  other.targetPath_.clear();
  drives_ = other.drives_;
  buffer_ = std::move(other.buffer_);
  bufferSize_ = std::exchange(other.bufferSize_, 0);
  hostOffset_ = other.hostOffset_;
  seekable_ = other.seekable_;
  readPos_ = other.readPos_;
  readEnd_ = other.readEnd_;
  writeEnd_ = other.writeEnd_;
  eof_ = other.eof_;
  readFailed_ = other.readFailed_;
  writeFailed_ = other.writeFailed_;
  return *this;
}

DosFile::~DosFile() { release(); }

void DosFile::release() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  if (!targetPath_.empty()) {
    ::unlink(hostPath_.c_str());
    unregisterTempFile(hostPath_);
    targetPath_.clear();
  }
}

std::optional<DosFile> DosFile::open(const DosDrives& drives, std::string_view dosPath,
                                     OpenMode mode) {
  // To read, the name as spelt is tried first: it is nearly always the one on
  // disk, and then no separate look for it is needed. Writing must find any
  // other spelling first, so as not to create a second file.
  auto host = isWriteMode(mode) ? drives.resolve(dosPath) : drives.resolveAsSpelt(dosPath);
  if (!host || dosPath.empty()) {
    recordSystemError(ENOENT);
    return std::nullopt;
  }
  // O_NONBLOCK: opening a pipe to read must not wait for a writer (with none,
  // the pipe reads as empty).
  int flags = isWriteMode(mode) ? (O_WRONLY | O_CREAT | O_TRUNC) : (O_RDONLY | O_NONBLOCK);
  flags |= O_CLOEXEC;
  int fd = -1;
  int openErrno = 0;
  auto openHost = [&] {
    return withCriticalRetry("opening", *host, std::string(dosPath), [&] {
      fd = ::open(host->c_str(), flags, 0666);
      openErrno = fd >= 0 ? 0 : errno;
      return fd >= 0;
    });
  };
  auto outcome = openHost();
  if (outcome == Outcome::Failed && openErrno == ENOENT && !isWriteMode(mode)) {
    auto other = drives.resolve(dosPath);  // another spelling on disk, if any
    if (other && *other != *host) {
      host = std::move(other);
      outcome = openHost();
    }
  }
  if (outcome != Outcome::Done) return std::nullopt;
  bool ordinary = false;
  if (!isWriteMode(mode)) {
    // Only ordinary files and pipes are read: DOS opens no folder as a
    // file, and a device on the host (a link to /dev/zero) could give data
    // without end.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode))) {
      ::close(fd);
      recordSystemError(EACCES);
      return std::nullopt;
    }
    ordinary = S_ISREG(st.st_mode);
    // O_NONBLOCK means nothing to an ordinary file; a pipe reads blocking.
    if (!ordinary) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  } else {
    drives.noteNameAdded(*host);
  }
  DosFile file(fd, mode, std::string(dosPath), *host);
  file.drives_ = &drives;
  file.seekable_ = ordinary;
  return file;
}

std::optional<DosFile> DosFile::openReplacing(const DosDrives& drives, std::string_view dosPath,
                                              OpenMode mode) {
  // The old file is looked at under the name as spelt first; only when there
  // is none there can another spelling be the file to replace.
  auto host = drives.resolveAsSpelt(dosPath);
  if (!host || dosPath.empty()) {
    recordSystemError(ENOENT);
    return std::nullopt;
  }
  struct stat old;
  bool hadOld = ::stat(host->c_str(), &old) == 0;
  if (!hadOld && errno == ENOENT) {
    auto other = drives.resolve(dosPath);
    if (other && *other != *host) {
      host = std::move(other);
      hadOld = ::stat(host->c_str(), &old) == 0;
    }
  }
  if (hadOld && S_ISDIR(old.st_mode)) {
    recordSystemError(EACCES);
    return std::nullopt;
  }
  if (hadOld && !S_ISREG(old.st_mode)) return open(drives, dosPath, mode);
  if (hadOld && !(old.st_mode & S_IWUSR)) {
    recordSystemError(EACCES);  // read-only: DOS refuses to open it for writing
    return std::nullopt;
  }
  std::string temp = tempNameFor(*host);
  // Created with the old file's permissions, which the umask (or a default
  // ACL) usually leaves alone: then neither they nor the owner need setting,
  // which looking is cheaper than.
  mode_t wanted = hadOld ? (old.st_mode & 07777) : 0666;
  int fd = -1;
  auto outcome = withCriticalRetry("creating", temp, std::string(dosPath), [&] {
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, wanted & 0777);
    return fd >= 0;
  });
  if (outcome != Outcome::Done) return std::nullopt;
  registerTempFile(temp);
  if (hadOld) {
    struct stat made;
    bool known = ::fstat(fd, &made) == 0;
    if (!known || (made.st_mode & 07777) != wanted) ::fchmod(fd, wanted);
    if (processIsRoot() && (!known || made.st_uid != old.st_uid || made.st_gid != old.st_gid))
      (void)!::fchown(fd, old.st_uid, old.st_gid);
  }
  DosFile file(fd, mode, std::string(dosPath), temp);
  file.targetPath_ = *host;
  file.drives_ = &drives;
  file.seekable_ = true;
  return file;
}

std::optional<DosFile> DosFile::createNew(const DosDrives& drives, std::string_view dosPath,
                                          OpenMode mode) {
  auto host = drives.resolve(dosPath);
  if (!isWriteMode(mode)) {
    recordSystemError(EINVAL);
    return std::nullopt;
  }
  if (!host || dosPath.empty()) {
    recordSystemError(ENOENT);
    return std::nullopt;
  }
  int fd = -1;
  auto outcome = withCriticalRetry("creating", *host, std::string(dosPath), [&] {
    fd = ::open(host->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return fd >= 0;
  });
  if (outcome != Outcome::Done) return std::nullopt;
  drives.noteNameAdded(*host);
  DosFile file(fd, mode, std::string(dosPath), *host);
  file.drives_ = &drives;
  return file;
}

bool DosFile::refill() {
  if (eof_) return false;
  if (readPos_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + readPos_, readEnd_ - readPos_);
    readEnd_ -= readPos_;
    readPos_ = 0;
  }
  if (readEnd_ == bufferSize_) growBuffer(bufferSize_ * 2, readEnd_);
  ssize_t got = 0;
  auto outcome = withCriticalRetry("reading", hostPath_, dosPath_, [&] {
    got = ::read(fd_, buffer_.get() + readEnd_, bufferSize_ - readEnd_);
    return got >= 0;
  });
  if (outcome != Outcome::Done) {
    readFailed_ = outcome == Outcome::Failed;
    eof_ = true;
    return false;
  }
  if (got == 0) {
    eof_ = true;
    return false;
  }
  size_t start = readEnd_;
  size_t end = readEnd_ + static_cast<size_t>(got);
  if (mode_ == OpenMode::ReadText) {
    // DOS text: drop CR, and the data ends at the first end-of-file mark.
    char* data = buffer_.get();
    size_t w = start;
    for (size_t r = start; r < end; ++r) {
      char c = data[r];
      if (c == '\r') continue;
      if (c == 0x1A) {
        eof_ = true;
        break;
      }
      data[w++] = c;
    }
    end = w;
  }
  readEnd_ = end;
  return true;
}

size_t DosFile::read(char* dst, size_t count) {
  size_t delivered = 0;
  while (delivered < count) {
    if (readPos_ == readEnd_ && !refill() && readPos_ == readEnd_) break;
    size_t n = std::min(count - delivered, readEnd_ - readPos_);
    std::memcpy(dst + delivered, buffer_.get() + readPos_, n);
    readPos_ += n;
    delivered += n;
  }
  return delivered;
}

size_t DosFile::readAt(int64_t offset, char* dst, size_t count) {
  ssize_t got = 0;
  auto outcome = withCriticalRetry("reading", hostPath_, dosPath_, [&] {
    got = ::pread(fd_, dst, count, offset);
    return got >= 0;
  });
  if (outcome != Outcome::Done) {
    readFailed_ = outcome == Outcome::Failed;
    return 0;
  }
  return static_cast<size_t>(got);
}

bool DosFile::readLine(std::string_view& line) {
  size_t scanned = readPos_;
  for (;;) {
    const char* base = buffer_.get();
    const void* lf = std::memchr(base + scanned, '\n', readEnd_ - scanned);
    if (lf) {
      size_t end = static_cast<const char*>(lf) - base + 1;
      line = std::string_view(base + readPos_, end - readPos_);
      readPos_ = end;
      return true;
    }
    size_t pending = readEnd_ - readPos_;
    if (!refill()) {
      if (readEnd_ == readPos_) return false;
      line = std::string_view(buffer_.get() + readPos_, readEnd_ - readPos_);
      readPos_ = readEnd_;
      return true;
    }
    scanned = readPos_ + pending;  // refill moved the pending bytes to the front
  }
}

bool DosFile::writeOut(const char* data, size_t count) {
  while (count > 0) {
    ssize_t put = 0;
    auto outcome = withCriticalRetry("writing", hostPath_, dosPath_, [&] {
      put = ::write(fd_, data, count);
      if (put == 0) errno = ENOSPC;
      return put > 0;
    });
    if (outcome == Outcome::Failed) return false;
    if (outcome == Outcome::Ignored) return true;
    hostOffset_ += put;
    data += put;
    count -= static_cast<size_t>(put);
  }
  return true;
}

bool DosFile::flush() {
  if (writeEnd_ == 0) return !writeFailed_;
  size_t n = writeEnd_;
  writeEnd_ = 0;
  if (!writeFailed_ && !writeOut(buffer_.get(), n)) writeFailed_ = true;
  return !writeFailed_;
}

char* DosFile::reserve(size_t count) {
  if (bufferSize_ - writeEnd_ < count) {
    flush();
    if (bufferSize_ < count) growBuffer(count, 0);
  }
  return buffer_.get() + writeEnd_;
}

bool DosFile::write(std::string_view data) {
  if (mode_ == OpenMode::WriteText) {
    size_t i = 0;
    while (i < data.size()) {
      size_t lf = data.find('\n', i);
      size_t plainEnd = lf == std::string_view::npos ? data.size() : lf;
      std::string_view plain = data.substr(i, plainEnd - i);
      char* out = reserve(plain.size());
      std::memcpy(out, plain.data(), plain.size());
      commit(plain.size());
      if (lf == std::string_view::npos) break;
      out = reserve(2);
      out[0] = '\r';
      out[1] = '\n';
      commit(2);
      i = lf + 1;
    }
  } else {
    if (data.size() >= bufferSize_) {
      flush();
      if (!writeFailed_ && !writeOut(data.data(), data.size())) writeFailed_ = true;
      return !writeFailed_;
    }
    char* out = reserve(data.size());
    std::memcpy(out, data.data(), data.size());
    commit(data.size());
  }
  return !writeFailed_;
}

bool DosFile::seek(int64_t offset, Whence whence) {
  if (isWriteMode(mode_)) {
    if (!flush()) return false;
  } else if (whence == Whence::Current) {
    offset -= static_cast<int64_t>(readEnd_ - readPos_);
  }
  int how = whence == Whence::Start ? SEEK_SET : whence == Whence::Current ? SEEK_CUR : SEEK_END;
  off_t at = ::lseek(fd_, offset, how);
  if (at < 0) {
    recordSystemError(errno);
    return false;
  }
  hostOffset_ = at;
  readPos_ = readEnd_ = 0;
  eof_ = false;
  return true;
}

DosFile::Overwrite DosFile::overwriteBack(int64_t back, std::string_view data) {
  if (!flush()) return Overwrite::WriteFailed;
  int64_t at = hostOffset_ - back;
  bool inside = at >= 0 && at + static_cast<int64_t>(data.size()) <= hostOffset_;
  if (!seekable_ || mode_ != OpenMode::WriteBinary || !inside) {
    if (!seek(-back, Whence::Current)) return Overwrite::SeekFailed;
    if (!write(data) || !flush()) return Overwrite::WriteFailed;
    if (!seek(0, Whence::End)) return Overwrite::SeekFailed;
    return Overwrite::Done;
  }
  // An ordinary file of ours that ends where we stand: one positioned write
  // does it, and the file offset stays at the end.
  while (!data.empty()) {
    ssize_t put = 0;
    auto outcome = withCriticalRetry("writing", hostPath_, dosPath_, [&] {
      put = ::pwrite(fd_, data.data(), data.size(), at);
      if (put == 0) errno = ENOSPC;
      return put > 0;
    });
    if (outcome == Outcome::Failed) {
      writeFailed_ = true;
      return Overwrite::WriteFailed;
    }
    if (outcome == Outcome::Ignored) break;
    data.remove_prefix(static_cast<size_t>(put));
    at += put;
  }
  return Overwrite::Done;
}

int64_t DosFile::tell() {
  off_t pos = ::lseek(fd_, 0, SEEK_CUR);
  if (pos < 0) {
    recordSystemError(errno);
    return -1;
  }
  if (isWriteMode(mode_)) return pos + static_cast<int64_t>(writeEnd_);
  return pos - static_cast<int64_t>(readEnd_ - readPos_);
}

int64_t DosFile::length() {
  if (isWriteMode(mode_) && !flush()) return -1;
  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    recordSystemError(errno);
    return -1;
  }
  return st.st_size;
}

bool DosFile::close() {
  if (fd_ < 0) return false;
  bool ok = !isWriteMode(mode_) || flush();
  int fd = std::exchange(fd_, -1);
  auto outcome =
      withCriticalRetry("closing", hostPath_, dosPath_, [&] { return ::close(fd) == 0; });
  ok = ok && outcome != Outcome::Failed;
  if (!targetPath_.empty()) {
    std::string target = std::exchange(targetPath_, std::string());
    if (ok && ::rename(hostPath_.c_str(), target.c_str()) != 0) {
      recordSystemError(errno);
      ok = false;
    }
    if (!ok) ::unlink(hostPath_.c_str());
    unregisterTempFile(hostPath_);
    if (ok && drives_) drives_->noteNameAdded(target);
    hostPath_ = target;
  }
  return ok;
}

std::optional<std::string> findOrdinaryFile(const DosDrives& drives, std::string_view dosPath) {
  auto host = drives.resolve(dosPath);
  if (!host) return std::nullopt;
  struct stat st;
  if (::stat(host->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    recordSystemError(ENOENT);
    return std::nullopt;
  }
  return host;
}

bool isOrdinaryFile(const DosDrives& drives, std::string_view dosPath) {
  return findOrdinaryFile(drives, dosPath).has_value();
}

bool deleteFile(const DosDrives& drives, std::string_view dosPath) {
  auto host = findOrdinaryFile(drives, dosPath);
  if (!host) return false;
  struct stat st;
  if (::stat(host->c_str(), &st) == 0 && !(st.st_mode & S_IWUSR)) {
    recordSystemError(EACCES);
    return false;
  }
  auto outcome = withCriticalRetry("deleting", *host, std::string(dosPath),
                                   [&] { return ::unlink(host->c_str()) == 0; });
  if (outcome == Outcome::Done) drives.noteNameRemoved(*host);
  return outcome != Outcome::Failed;
}

bool renameFile(const DosDrives& drives, std::string_view fromDosPath, std::string_view toDosPath) {
  auto from = drives.resolve(fromDosPath);
  auto to = drives.resolve(toDosPath);
  if (!from || !to) return false;
  if (::renameat2(AT_FDCWD, from->c_str(), AT_FDCWD, to->c_str(), RENAME_NOREPLACE) != 0) {
    int err = errno;
    if (err != EINVAL && err != ENOSYS) {
      recordSystemError(err);
      return false;
    }
    // File systems without RENAME_NOREPLACE: a hard link also never replaces.
    if (::link(from->c_str(), to->c_str()) != 0) {
      recordSystemError(errno);
      return false;
    }
    ::unlink(from->c_str());
  }
  drives.noteNameRemoved(*from);
  drives.noteNameAdded(*to);
  return true;
}

}  // namespace platform
