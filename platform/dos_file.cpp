#include "platform/dos_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/critical_error.h"
#include "platform/host_paths.h"
#include "platform/output_batch.h"

namespace platform {
namespace {

constexpr size_t kBufferSize = 64 * 1024;

enum class Outcome { Done, Failed, Ignored };

// Runs a host call, offering device-level failures to the critical-error
// handlers: Retry repeats the call, Ignore lets it pass, Cancel fails it,
// Abort unwinds (CriticalAbort) to the program's run, each file on the way
// closed by its owner and an unfinished replacing file thrown away. `err`
// receives the failure's errno.
template <typename Call>
Outcome withCriticalRetry(const char* operation, const std::string& hostPath,
                          const std::string& dosPath, int& err, Call call) {
  for (;;) {
    if (call()) return Outcome::Done;
    err = errno;
    if (err == EINTR) continue;
    if (!isDeviceError(err)) return Outcome::Failed;
    CriticalErrorInfo info{operation, hostPath, dosPath, err};
    switch (offerCriticalError(info)) {
      case CriticalAnswer::Retry:
        continue;
      case CriticalAnswer::Ignore:
        return Outcome::Ignored;
      case CriticalAnswer::Abort:
        throw CriticalAbort(std::move(info));
      case CriticalAnswer::Cancel:
        return Outcome::Failed;
    }
  }
}

bool isWriteMode(OpenMode mode) {
  return mode == OpenMode::WriteBinary || mode == OpenMode::WriteText;
}

}  // namespace

OrError<ReplaceTarget> findReplaceTarget(const DosDrives& drives, std::string_view dosPath) {
  FileSystem& fs = drives.fileSystem();
  // The old file is looked at under the name as spelt first; only when there
  // is none there can another spelling be the file to replace.
  auto host = drives.resolveAsSpelt(dosPath);
  if (!host || dosPath.empty()) return SystemError{ENOENT, host.value_or("")};
  ReplaceTarget t;
  t.hostPath = *host;
  t.exists = fs.status(t.hostPath, t.old, false) == 0;
  if (!t.exists && errno == ENOENT) {
    auto other = drives.resolve(dosPath);
    if (other && *other != t.hostPath) {
      t.hostPath = std::move(*other);
      t.exists = fs.status(t.hostPath, t.old, false) == 0;
    }
  }
  if (t.exists && S_ISLNK(t.old.st_mode)) {
    // Written through: the sysop's link (into a web folder, say) stays.
    auto real = fs.realPath(t.hostPath);
    if (!real) {
      int err = errno;
      return SystemError{err, t.hostPath,
                         err == ENOENT ? "dangling symbolic link" : "symbolic link not followed"};
    }
    t.hostPath = std::move(*real);
    t.exists = fs.status(t.hostPath, t.old, true) == 0;
    if (!t.exists) return SystemError{errno, t.hostPath};
  }
  if (!t.exists) return t;
  if (S_ISDIR(t.old.st_mode)) return SystemError{EISDIR, t.hostPath, "is a folder"};
  if (S_ISCHR(t.old.st_mode)) return t;
  if (!S_ISREG(t.old.st_mode))
    return SystemError{EINVAL, t.hostPath,
                       S_ISFIFO(t.old.st_mode)   ? "a pipe, not an ordinary file"
                       : S_ISSOCK(t.old.st_mode) ? "a socket, not an ordinary file"
                                                 : "a disk device, not an ordinary file"};
  if (!(t.old.st_mode & S_IWUSR))
    return SystemError{EACCES, t.hostPath, "read-only"};  // as DOS refuses to write it
  return t;
}

namespace {

// Opens a device or pipe for writing without waiting in open(), and keeps
// only character devices (a console, /dev/null).
int openDeviceForWriting(FileSystem& fs, const std::string& hostPath, int flags, int& err) {
  int fd = fs.open(hostPath, flags | O_NONBLOCK, 0666);
  if (fd < 0) {
    err = errno == ENXIO ? EINVAL : errno;  // ENXIO: a pipe without a reader
    return -1;
  }
  struct stat st;
  if (fs.fileStatus(fd, st) != 0 || !(S_ISREG(st.st_mode) || S_ISCHR(st.st_mode))) {
    fs.close(fd);
    err = EINVAL;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

DosFile::DosFile(const DosDrives& drives, FileHandle handle, OpenMode mode, std::string dosPath,
                 std::string hostPath)
    : handle_(std::move(handle)),
      mode_(mode),
      dosPath_(std::move(dosPath)),
      hostPath_(std::move(hostPath)),
      drives_(&drives),
      fs_(&drives.fileSystem()) {}

void DosFile::growBuffer(size_t size, size_t keep) {
  // Clearing 64 KiB for every file opened costs more than reading a small
  // DIR file, so the bytes are left as they come.
  auto bigger = std::make_unique_for_overwrite<char[]>(size);
  if (keep > 0) std::memcpy(bigger.get(), buffer_.get(), keep);
  buffer_ = std::move(bigger);
  bufferSize_ = size;
}

bool DosFile::fail(int code) {
  error_ = SystemError{code, hostPath_};
  return false;
}

Opened DosFile::open(const DosDrives& drives, std::string_view dosPath, OpenMode mode) {
  FileSystem& fs = drives.fileSystem();
  // To read, the name as spelt is tried first: it is nearly always the one on
  // disk, and then no separate look for it is needed. Writing must find any
  // other spelling first, so as not to create a second file.
  auto host = isWriteMode(mode) ? drives.resolve(dosPath) : drives.resolveAsSpelt(dosPath);
  if (!host || dosPath.empty()) return SystemError{ENOENT, host.value_or("")};
  // O_NONBLOCK: opening a pipe must not wait for the other end (to read,
  // with no writer the pipe reads as empty; to write, it is refused).
  int flags = isWriteMode(mode) ? (O_WRONLY | O_CREAT | O_TRUNC) : O_RDONLY;
  flags |= O_CLOEXEC | O_NONBLOCK;
  bool leaveAccessTime = !isWriteMode(mode) && drives.leavesAccessTimes();
  int fd = -1;
  int err = 0;
  auto openHost = [&] {
    return withCriticalRetry("opening", *host, std::string(dosPath), err, [&] {
      fd = fs.open(*host, flags | (leaveAccessTime ? O_NOATIME : 0), 0666);
      // O_NOATIME is for the file's owner (or root) only: read it as usual.
      if (fd < 0 && errno == EPERM && leaveAccessTime) fd = fs.open(*host, flags, 0666);
      return fd >= 0;
    });
  };
  auto outcome = openHost();
  if (outcome == Outcome::Failed && err == ENOENT && !isWriteMode(mode)) {
    auto other = drives.resolve(dosPath);  // another spelling on disk, if any
    if (other && *other != *host) {
      host = std::move(other);
      outcome = openHost();
    }
  }
  if (outcome != Outcome::Done) {
    if (err == ENXIO) err = EINVAL;  // a pipe without a reader
    return SystemError{err, *host};
  }
  // Only ordinary files and pipes are read: DOS opens no folder as a file,
  // and a device on the host (a link to /dev/zero) could give data without
  // end. Written are ordinary files and character devices only.
  struct stat st;
  bool known = fs.fileStatus(fd, st) == 0;
  bool ordinary = known && S_ISREG(st.st_mode);
  bool allowed = isWriteMode(mode) ? (ordinary || (known && S_ISCHR(st.st_mode)))
                                   : (ordinary || (known && S_ISFIFO(st.st_mode)));
  if (!allowed) {
    fs.close(fd);
    return SystemError{isWriteMode(mode) ? EINVAL : EACCES, *host};
  }
  // O_NONBLOCK means nothing to an ordinary file; a pipe or device blocks.
  if (!ordinary) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (isWriteMode(mode)) drives.noteNameAdded(*host);
  DosFile file(drives, FileHandle(fs, fd), mode, std::string(dosPath), *host);
  file.seekable_ = ordinary;
  return file;
}

void tidyBeforeFirstWrite(const DosDrives& drives, const std::string& hostFolder) {
  if (drives.holdsBoardLock() && drives.firstWriteInto(hostFolder))
    removeLeftovers(drives.fileSystem(), hostFolder);
}

Opened DosFile::openReplacing(const DosDrives& drives, std::string_view dosPath, OpenMode mode) {
  FileSystem& fs = drives.fileSystem();
  auto target = findReplaceTarget(drives, dosPath);
  if (!target) return target.error();
  const ReplaceTarget& t = *target;
  int err = 0;
  if (t.exists && S_ISCHR(t.old.st_mode)) {
    int fd = openDeviceForWriting(fs, t.hostPath, O_WRONLY | O_CLOEXEC, err);
    if (fd < 0) return SystemError{err, t.hostPath};
    return DosFile(drives, FileHandle(fs, fd), mode, std::string(dosPath), t.hostPath);
  }
  std::string folder = parentOf(t.hostPath);
  tidyBeforeFirstWrite(drives, folder);
  FileHandle handle;
  std::optional<Replacement> replacement;
  auto outcome = withCriticalRetry("creating", t.hostPath, std::string(dosPath), err, [&] {
    auto begun = Replacement::begin(fs, t, handle);
    if (!begun) errno = begun.error().code;
    if (begun) replacement.emplace(std::move(*begun));
    return begun.has_value();
  });
  if (outcome != Outcome::Done) return SystemError{err, t.hostPath};
  DosFile file(drives, std::move(handle), mode, std::string(dosPath), t.hostPath);
  file.replacement_ = std::move(replacement);
  file.seekable_ = true;
  return file;
}

ReplaceProbe probeReplacing(const DosDrives& drives, std::string_view dosPath) {
  ReplaceProbe probe;
  auto host = drives.resolve(dosPath);
  if (!host || dosPath.empty()) {
    probe.error = ENOENT;
    return probe;
  }
  probe.hostPath = *host;
  FileSystem& fs = drives.fileSystem();
  struct stat st;
  probe.exists = fs.status(*host, st, true) == 0;
  if (probe.exists && S_ISDIR(st.st_mode)) {
    probe.error = EISDIR;
    return probe;
  }
  if (probe.exists && !S_ISREG(st.st_mode)) {
    if (fs.checkAccess(*host, W_OK) != 0) probe.error = errno;
    return probe;
  }
  if (probe.exists && !(st.st_mode & S_IWUSR)) {
    probe.error = EACCES;
    return probe;
  }
  // The new data goes to a temporary file beside the target.
  if (fs.checkAccess(parentOf(*host), W_OK | X_OK) != 0) probe.error = errno;
  return probe;
}

Opened DosFile::createNew(const DosDrives& drives, std::string_view dosPath, OpenMode mode) {
  auto host = drives.resolve(dosPath);
  if (!isWriteMode(mode)) return SystemError{EINVAL, host.value_or("")};
  if (!host || dosPath.empty()) return SystemError{ENOENT, host.value_or("")};
  FileSystem& fs = drives.fileSystem();
  int fd = -1;
  int err = 0;
  auto outcome = withCriticalRetry("creating", *host, std::string(dosPath), err, [&] {
    fd = fs.open(*host, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return fd >= 0;
  });
  if (outcome != Outcome::Done) return SystemError{err, *host};
  drives.noteNameAdded(*host);
  DosFile file(drives, FileHandle(fs, fd), mode, std::string(dosPath), *host);
  file.seekable_ = true;
  return file;
}

bool DosFile::refill() {
  if (eof_) return false;
  if (readPos_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + readPos_, readEnd_ - readPos_);
    readEnd_ -= readPos_;
    readPos_ = 0;
  }
  if (readEnd_ == bufferSize_)
    growBuffer(bufferSize_ > 0 ? bufferSize_ * 2 : kBufferSize, readEnd_);
  ssize_t got = 0;
  int err = 0;
  auto outcome = withCriticalRetry("reading", hostPath_, dosPath_, err, [&] {
    got = fs_->read(fd(), buffer_.get() + readEnd_, bufferSize_ - readEnd_);
    return got >= 0;
  });
  if (outcome != Outcome::Done) {
    readFailed_ = outcome == Outcome::Failed;
    if (readFailed_) fail(err);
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
  int err = 0;
  auto outcome = withCriticalRetry("reading", hostPath_, dosPath_, err, [&] {
    got = fs_->readAt(fd(), dst, count, offset);
    return got >= 0;
  });
  if (outcome != Outcome::Done) {
    readFailed_ = outcome == Outcome::Failed;
    if (readFailed_) fail(err);
    return 0;
  }
  return static_cast<size_t>(got);
}

bool DosFile::readLine(std::string_view& line) {
  size_t scanned = readPos_;
  for (;;) {
    const char* base = buffer_.get();
    const void* lf =
        readEnd_ > scanned ? std::memchr(base + scanned, '\n', readEnd_ - scanned) : nullptr;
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
    int err = 0;
    auto outcome = withCriticalRetry("writing", hostPath_, dosPath_, err, [&] {
      put = fs_->write(fd(), data, count);
      if (put == 0) errno = ENOSPC;
      return put > 0;
    });
    if (outcome == Outcome::Failed) return fail(err);
    if (outcome == Outcome::Ignored) {
      // Passed as done, as DOS would; but a file with a hole where the
      // data should be never takes the old file's place.
      writeIgnored_ = true;
      error_ = SystemError{err, hostPath_};
      return true;
    }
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
    if (bufferSize_ < count) growBuffer(std::max(count, kBufferSize), 0);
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
      if (!plain.empty()) {
        std::memcpy(reserve(plain.size()), plain.data(), plain.size());
        used(plain.size());
      }
      if (lf == std::string_view::npos) break;
      char* out = reserve(2);
      out[0] = '\r';
      out[1] = '\n';
      used(2);
      i = lf + 1;
    }
  } else {
    if (data.size() >= std::max(bufferSize_, kBufferSize)) {
      flush();
      if (!writeFailed_ && !writeOut(data.data(), data.size())) writeFailed_ = true;
      return !writeFailed_;
    }
    if (data.empty()) return !writeFailed_;
    std::memcpy(reserve(data.size()), data.data(), data.size());
    used(data.size());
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
  off_t at = fs_->seek(fd(), offset, how);
  if (at < 0) return fail(errno);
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
    int err = 0;
    auto outcome = withCriticalRetry("writing", hostPath_, dosPath_, err, [&] {
      put = fs_->writeAt(fd(), data.data(), data.size(), at);
      if (put == 0) errno = ENOSPC;
      return put > 0;
    });
    if (outcome == Outcome::Failed) {
      writeFailed_ = true;
      fail(err);
      return Overwrite::WriteFailed;
    }
    if (outcome == Outcome::Ignored) {
      writeIgnored_ = true;
      error_ = SystemError{err, hostPath_};
      break;
    }
    data.remove_prefix(static_cast<size_t>(put));
    at += put;
  }
  return Overwrite::Done;
}

int64_t DosFile::tell() {
  off_t pos = fs_->seek(fd(), 0, SEEK_CUR);
  if (pos < 0) {
    fail(errno);
    return -1;
  }
  if (isWriteMode(mode_)) return pos + static_cast<int64_t>(writeEnd_);
  return pos - static_cast<int64_t>(readEnd_ - readPos_);
}

int64_t DosFile::length() {
  if (isWriteMode(mode_) && !flush()) return -1;
  struct stat st;
  if (fs_->fileStatus(fd(), st) != 0) {
    fail(errno);
    return -1;
  }
  return st.st_size;
}

bool DosFile::close() {
  if (!handle_) return false;
  if (replacement_) {
    // Not committed: thrown away, the old file stays.
    replacement_.reset();
    handle_.reset();
    return true;
  }
  bool ok = !isWriteMode(mode_) || flush();
  if (ok && writeIgnored_) ok = false;  // error_ holds the ignored write's reason
  return closeHandle(false) && ok;
}

bool DosFile::closeHandle(bool mustClose) {
  int fd = handle_.release();
  int err = 0;
  auto outcome =
      withCriticalRetry("closing", hostPath_, dosPath_, err, [&] { return fs_->close(fd) == 0; });
  if (outcome == Outcome::Done || (!mustClose && outcome != Outcome::Failed)) return true;
  return fail(err);
}

bool DosFile::finishReplacing() {
  if (!handle_) return false;
  bool ok = flush();
  if (ok && writeIgnored_) ok = false;  // error_ holds the ignored write's reason
  if (!ok && replacement_) {
    replacement_.reset();  // thrown away: the old file stays
    handle_.reset();
  }
  return ok;
}

bool DosFile::commitTo(OutputBatch& batch) {
  if (!finishReplacing()) return false;
  if (!replacement_) return closeHandle(false);  // a device, written directly
  Replacement replacement = std::move(*replacement_);
  replacement_.reset();
  // A file whose close was let pass never goes in.
  if (!closeHandle(true)) return false;
  drives_->noteNameAdded(hostPath_);
  batch.add(std::move(replacement), dosPath_);
  return true;
}

bool DosFile::commit() {
  if (!finishReplacing()) return false;
  if (!replacement_) return closeHandle(false);
  Replacement replacement = std::move(*replacement_);
  replacement_.reset();
  FileResult done = replacement.commitAlone(handle_);
  if (!done) {
    error_ = done.error();
    return false;
  }
  drives_->noteNameAdded(hostPath_);
  return true;
}

std::optional<std::string> findOrdinaryFile(const DosDrives& drives, std::string_view dosPath) {
  auto host = drives.resolve(dosPath);
  if (!host) return std::nullopt;
  struct stat st;
  if (drives.fileSystem().status(*host, st, true) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return host;
}

bool isOrdinaryFile(const DosDrives& drives, std::string_view dosPath) {
  return findOrdinaryFile(drives, dosPath).has_value();
}

FileResult deleteFile(const DosDrives& drives, std::string_view dosPath) {
  FileSystem& fs = drives.fileSystem();
  auto host = findOrdinaryFile(drives, dosPath);
  if (!host) return FileResult(SystemError{ENOENT, drives.resolve(dosPath).value_or("")});
  struct stat st;
  if (fs.status(*host, st, true) == 0 && !(st.st_mode & S_IWUSR))
    return FileResult(SystemError{EACCES, *host});
  int err = 0;
  auto outcome = withCriticalRetry("deleting", *host, std::string(dosPath), err,
                                   [&] { return fs.remove(*host) == 0; });
  if (outcome == Outcome::Done) drives.noteNameRemoved(*host);
  if (outcome == Outcome::Failed) return FileResult(SystemError{err, *host});
  return FileResult();
}

FileResult renameFile(const DosDrives& drives, std::string_view fromDosPath,
                      std::string_view toDosPath) {
  FileSystem& fs = drives.fileSystem();
  auto from = drives.resolve(fromDosPath);
  auto to = drives.resolve(toDosPath);
  if (!from || !to) return FileResult(SystemError{ENOENT, from ? to.value_or("") : ""});
  if (fs.rename(*from, *to, RENAME_NOREPLACE) != 0) {
    int err = errno;
    if (err != EINVAL && err != ENOSYS) return FileResult(SystemError{err, *to});
    // File systems without RENAME_NOREPLACE: a hard link also never replaces.
    if (fs.link(*from, *to) != 0) return FileResult(SystemError{errno, *to});
    fs.remove(*from);
  }
  drives.noteNameRemoved(*from);
  drives.noteNameAdded(*to);
  return FileResult();
}

FileResult replaceWith(const DosDrives& drives, std::string_view fromDosPath,
                       std::string_view toDosPath) {
  auto from = drives.resolve(fromDosPath);
  if (!from) return FileResult(SystemError{ENOENT, ""});
  auto target = findReplaceTarget(drives, toDosPath);
  if (!target) return FileResult(target.error());
  if (target->exists && !S_ISREG(target->old.st_mode))
    return FileResult(SystemError{EINVAL, target->hostPath});
  FileSystem& fs = drives.fileSystem();
  // The finished file is put in place as a replacement's own would be.
  FileHandle data;
  auto replacement = Replacement::adopt(fs, *from, *target, data);
  if (!replacement) return FileResult(replacement.error());
  if (FileResult done = replacement->commitAlone(data); !done) return done;
  drives.noteNameRemoved(*from);
  drives.noteNameAdded(target->hostPath);
  return FileResult();
}

}  // namespace platform
