#include "platform/dos_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/critical_error.h"
#include "platform/deferred_close.h"
#include "platform/host_paths.h"
#include "platform/staged_replacements.h"
#include "platform/temp_files.h"

namespace platform {
namespace {

constexpr size_t kBufferSize = 64 * 1024;

enum class Outcome { Done, Failed, Ignored };

// Runs a host call, offering device-level failures to the critical-error
// handlers: Retry repeats the call, Ignore lets it pass, Cancel fails it,
// Abort (when the handler did not end the process) unwinds to main. `err`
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
        throw CriticalAbort();
      case CriticalAnswer::Cancel:
        return Outcome::Failed;
    }
  }
}

bool isWriteMode(OpenMode mode) {
  return mode == OpenMode::WriteBinary || mode == OpenMode::WriteText;
}

// Temporary files are ".~NAME.PID.N.tmp": hidden from a plain listing, and
// the process that wrote one can be told from its name.
constexpr std::string_view kTempPrefix = ".~";
constexpr std::string_view kTempSuffix = ".tmp";

std::string tempNameFor(const std::string& hostPath) {
  static std::atomic<unsigned> counter{0};
  static const std::string pid = std::to_string(::getpid());  // no fork without exec here
  return parentOf(hostPath) + "/" + std::string(kTempPrefix) + nameOf(hostPath) + "." + pid + "." +
         std::to_string(counter++) + std::string(kTempSuffix);
}

bool allDigits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// The process id in a temporary file's name, or 0 when the name is not one.
long writerOf(std::string_view name) {
  if (name.substr(0, kTempPrefix.size()) != kTempPrefix || name.size() <= kTempSuffix.size() ||
      name.substr(name.size() - kTempSuffix.size()) != kTempSuffix)
    return 0;
  name.remove_suffix(kTempSuffix.size());
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || !allDigits(name.substr(dot + 1))) return 0;
  name = name.substr(0, dot);
  dot = name.rfind('.');
  if (dot == std::string_view::npos || dot < kTempPrefix.size()) return 0;
  std::string_view pid = name.substr(dot + 1);
  if (!allDigits(pid) || pid.size() > 9) return 0;
  return std::stol(std::string(pid));
}

bool processIsGone(long pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

// A killed run (SIGKILL, the OOM killer, a power cut) leaves its temporary
// files; whoever writes into the folder next removes those whose process is
// gone. A live process's files, and anything of another pattern, stay.
void removeLeftovers(FileSystem& fs, const std::string& hostDir) {
  auto names = fs.list(hostDir);
  if (!names) return;
  for (const auto& name : *names) {
    long pid = writerOf(name);
    if (pid > 0 && pid != ::getpid() && processIsGone(pid)) fs.remove(hostDir + "/" + name);
  }
}

bool processIsRoot() {
  static const bool root = ::geteuid() == 0;
  return root;
}

// What an output's name stands for on the host, links followed.
struct ReplaceTarget {
  std::string hostPath;  // the file to replace (a link's target)
  bool exists = false;
  struct stat old {};
};

// Finds the file an output replaces, or says why it cannot be replaced.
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

// Puts `temp` in the place of `target`. The old file's inode is held open
// across the rename and let go on a background thread, so that freeing its
// blocks (and the discard that may bring) does not hold up the run.
int commitRename(FileSystem& fs, const std::string& temp, const std::string& target, bool hadOld) {
  int held = hadOld ? fs.open(target, O_PATH | O_NOFOLLOW | O_CLOEXEC, 0) : -1;
  int result = fs.rename(temp, target, 0);
  int err = errno;
  if (held >= 0) closeLater(fs, held);
  errno = err;
  return result;
}

// Gives a new file the old one's permissions and owner. Created with the
// permissions already, which the umask (or a default ACL) usually leaves
// alone: then neither needs setting, and looking is cheaper than setting.
void takeOverAttributes(FileSystem& fs, int fd, const struct stat& old) {
  mode_t wanted = old.st_mode & 07777;
  struct stat made;
  bool known = fs.fileStatus(fd, made) == 0;
  if (!known || (made.st_mode & 07777) != wanted) fs.fileMode(fd, wanted);
  if (processIsRoot() && (!known || made.st_uid != old.st_uid || made.st_gid != old.st_gid))
    fs.fileOwner(fd, old.st_uid, old.st_gid);
}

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

// Opens a live file's twin to be written over in place, under a write lease;
// -1 when it cannot serve (none yet, open elsewhere, not a plain file of the
// live file's owner, larger than `sizeLimit`), and then a temporary file is
// written instead.
int openTwin(FileSystem& fs, const std::string& twin, const struct stat& live, off_t sizeLimit,
             off_t& twinSize) {
  // O_NONBLOCK: a lease someone else holds makes open() fail, not wait.
  // Read as well as write: only to ask whether its first page is cached.
  // O_NOATIME: that question would otherwise stamp the twin's access time,
  // written back like any inode change; it is ours, and only the owner may.
  constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = fs.open(twin, kFlags | O_NOATIME, 0);
  if (fd < 0 && errno == EPERM) fd = fs.open(twin, kFlags, 0);
  if (fd < 0) return -1;
  struct stat st;
  bool usable = fs.fileStatus(fd, st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
                st.st_dev == live.st_dev && st.st_uid == live.st_uid && st.st_gid == live.st_gid &&
                st.st_size <= sizeLimit && fs.takeWriteLease(fd) == 0;
  if (!usable) {
    fs.close(fd);
    return -1;
  }
  if ((st.st_mode & 07777) != (live.st_mode & 07777)) fs.fileMode(fd, live.st_mode & 07777);
  twinSize = st.st_size;
  return fd;
}

// A file waiting to be swapped in is swapped in before anything else opens,
// replaces or removes it by name.
void commitStaged(const DosDrives& drives, const std::string& hostPath) {
  if (StagedReplacements* staged = drives.stagedReplacements(); staged && staged->holds(hostPath))
    staged->commit();
}

void commitAllStaged(const DosDrives& drives) {
  if (StagedReplacements* staged = drives.stagedReplacements(); staged && !staged->empty())
    staged->commit();
}

// The largest output, before and after, that `staging` stages.
off_t stagedSizeLimit(Staging staging) {
  return staging == Staging::AnySize ? std::numeric_limits<off_t>::max() : kStagedSizeLimit;
}

// Whether an output is replaced by staging: within the size limit, and a
// plain file or none.
bool stageable(const DosDrives& drives, Staging staging, const struct stat& old, bool exists) {
  return staging != Staging::Never && drives.stagedReplacements() &&
         (!exists || (S_ISREG(old.st_mode) && old.st_size <= stagedSizeLimit(staging)));
}

// A large twin pays only while its pages are still in memory: written over
// where they have gone, every write that ends inside a page would wait for
// the disk to read that page first. Its first and last pages stand for it.
bool largeTwinCached(FileSystem& fs, int fd, off_t twinSize, bool firstPageCached) {
  return twinSize <= kStagedSizeLimit || (firstPageCached && fs.isCached(fd, twinSize - 1));
}

}  // namespace

DosFile::DosFile(const DosDrives& drives, int fd, OpenMode mode, std::string dosPath,
                 std::string hostPath)
    : fd_(fd),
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
  fs_ = other.fs_;
  error_ = std::move(other.error_);
  buffer_ = std::move(other.buffer_);
  bufferSize_ = std::exchange(other.bufferSize_, 0);
  hostOffset_ = other.hostOffset_;
  staging_ = other.staging_;
  stagedSizeLimit_ = other.stagedSizeLimit_;
  stagingIsTwin_ = other.stagingIsTwin_;
  twinSize_ = other.twinSize_;
  twinCached_ = other.twinCached_;
  stagingDevice_ = other.stagingDevice_;
  writtenEnd_ = other.writtenEnd_;
  seekable_ = other.seekable_;
  hadOld_ = other.hadOld_;
  readPos_ = other.readPos_;
  readEnd_ = other.readEnd_;
  writeEnd_ = other.writeEnd_;
  eof_ = other.eof_;
  readFailed_ = other.readFailed_;
  writeFailed_ = other.writeFailed_;
  writeIgnored_ = other.writeIgnored_;
  return *this;
}

DosFile::~DosFile() { release(); }

void DosFile::release() {
  if (fd_ < 0) return;
  fs_->close(fd_);
  fd_ = -1;
  if (!targetPath_.empty()) {
    fs_->remove(hostPath_);
    unregisterTempFile(hostPath_);
    targetPath_.clear();
  }
}

bool DosFile::fail(int code) {
  error_ = SystemError{code, targetPath_.empty() ? hostPath_ : targetPath_};
  return false;
}

Opened DosFile::open(const DosDrives& drives, std::string_view dosPath, OpenMode mode) {
  FileSystem& fs = drives.fileSystem();
  // To read, the name as spelt is tried first: it is nearly always the one on
  // disk, and then no separate look for it is needed. Writing must find any
  // other spelling first, so as not to create a second file.
  auto host = isWriteMode(mode) ? drives.resolve(dosPath) : drives.resolveAsSpelt(dosPath);
  if (!host || dosPath.empty()) return SystemError{ENOENT, host.value_or("")};
  commitStaged(drives, *host);
  // O_NONBLOCK: opening a pipe must not wait for the other end (to read,
  // with no writer the pipe reads as empty; to write, it is refused).
  int flags = isWriteMode(mode) ? (O_WRONLY | O_CREAT | O_TRUNC) : O_RDONLY;
  flags |= O_CLOEXEC | O_NONBLOCK;
  int fd = -1;
  int err = 0;
  auto openHost = [&] {
    return withCriticalRetry("opening", *host, std::string(dosPath), err, [&] {
      fd = fs.open(*host, flags, 0666);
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
  DosFile file(drives, fd, mode, std::string(dosPath), *host);
  file.seekable_ = ordinary;
  return file;
}

Opened DosFile::openReplacing(const DosDrives& drives, std::string_view dosPath, OpenMode mode,
                              Staging staging) {
  FileSystem& fs = drives.fileSystem();
  auto target = findReplaceTarget(drives, dosPath);
  if (!target) return target.error();
  const ReplaceTarget& t = *target;
  int err = 0;
  if (t.exists && S_ISCHR(t.old.st_mode)) {
    int fd = openDeviceForWriting(fs, t.hostPath, O_WRONLY | O_CLOEXEC, err);
    if (fd < 0) return SystemError{err, t.hostPath};
    return DosFile(drives, fd, mode, std::string(dosPath), t.hostPath);
  }
  std::string folder = parentOf(t.hostPath);
  if (drives.firstWriteInto(folder)) removeLeftovers(fs, folder);
  bool staged = stageable(drives, staging, t.old, t.exists);
  if (staged && t.exists) {
    // A file staged for this name holds its twin: it goes in first, or its
    // twin would be written over before it is swapped in.
    commitStaged(drives, t.hostPath);
    std::string twin = StagedReplacements::twinPathOf(t.hostPath);
    off_t twinSize = 0;
    int fd = openTwin(fs, twin, t.old, stagedSizeLimit(staging), twinSize);
    bool firstPageCached = fd >= 0 && (twinSize == 0 || fs.isCached(fd, 0));
    if (fd >= 0 && !largeTwinCached(fs, fd, twinSize, firstPageCached)) {
      fs.close(fd);
      fd = -1;
    }
    if (fd >= 0) {
      DosFile file(drives, fd, mode, std::string(dosPath), std::move(twin));
      file.targetPath_ = t.hostPath;
      file.hadOld_ = true;
      file.seekable_ = true;
      file.staging_ = true;
      file.stagedSizeLimit_ = stagedSizeLimit(staging);
      file.stagingIsTwin_ = true;
      file.twinSize_ = twinSize;
      file.twinCached_ = firstPageCached;
      file.stagingDevice_ = t.old.st_dev;
      return file;
    }
  }
  std::string temp = tempNameFor(t.hostPath);
  int fd = -1;
  mode_t wanted = t.exists ? (t.old.st_mode & 0777) : 0666;
  auto outcome = withCriticalRetry("creating", temp, std::string(dosPath), err, [&] {
    fd = fs.open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, wanted);
    return fd >= 0;
  });
  if (outcome != Outcome::Done) return SystemError{err, t.hostPath};
  registerTempFile(temp);
  if (t.exists) takeOverAttributes(fs, fd, t.old);
  DosFile file(drives, fd, mode, std::string(dosPath), temp);
  file.targetPath_ = t.hostPath;
  file.hadOld_ = t.exists;
  file.seekable_ = true;
  file.staging_ = staged;
  file.stagedSizeLimit_ = stagedSizeLimit(staging);
  if (t.exists) file.stagingDevice_ = t.old.st_dev;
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
  struct stat st;
  probe.exists = ::stat(host->c_str(), &st) == 0;
  if (probe.exists && S_ISDIR(st.st_mode)) {
    probe.error = EISDIR;
    return probe;
  }
  if (probe.exists && !S_ISREG(st.st_mode)) {
    if (::access(host->c_str(), W_OK) != 0) probe.error = errno;
    return probe;
  }
  if (probe.exists && !(st.st_mode & S_IWUSR)) {
    probe.error = EACCES;
    return probe;
  }
  // The new data goes to a temporary file beside the target.
  if (::access(parentOf(*host).c_str(), W_OK | X_OK) != 0) probe.error = errno;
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
  DosFile file(drives, fd, mode, std::string(dosPath), *host);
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
    got = fs_->read(fd_, buffer_.get() + readEnd_, bufferSize_ - readEnd_);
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
    got = fs_->readAt(fd_, dst, count, offset);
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
      put = fs_->write(fd_, data, count);
      if (put == 0) errno = ENOSPC;
      return put > 0;
    });
    if (outcome == Outcome::Failed) return fail(err);
    if (outcome == Outcome::Ignored) {
      // Passed as done, as DOS would; but a file with a hole where the
      // data should be never takes the old file's place.
      writeIgnored_ = true;
      error_ = SystemError{err, targetPath_.empty() ? hostPath_ : targetPath_};
      return true;
    }
    hostOffset_ += put;
    writtenEnd_ = std::max(writtenEnd_, hostOffset_);
    data += put;
    count -= static_cast<size_t>(put);
  }
  return true;
}

bool DosFile::flush() {
  if (writeEnd_ == 0) return !writeFailed_;
  size_t n = writeEnd_;
  writeEnd_ = 0;
  if (!writeFailed_ && !(stagingIsTwin_ ? writeOutToTwin(n) : writeOut(buffer_.get(), n)))
    writeFailed_ = true;
  return !writeFailed_;
}

// A write that ends inside a page the cache no longer holds makes the kernel
// read that page from disk first, and a twin's pages are a run old (a night,
// usually). Its old bytes are not wanted: then the write goes on with zeros
// to the page's end (one write, so nothing is read), and close() cuts the
// file back. A twin still cached is written as it is, which costs less.
bool DosFile::writeOutToTwin(size_t n) {
  static const int64_t page = ::sysconf(_SC_PAGESIZE);
  int64_t end = hostOffset_ + static_cast<int64_t>(n);
  int64_t pageEnd = (end + page - 1) / page * page;
  size_t padded = n;
  if (!twinCached_ && static_cast<uint64_t>(pageEnd - hostOffset_) <= bufferSize_) {
    padded = static_cast<size_t>(pageEnd - hostOffset_);
    std::memset(buffer_.get() + n, 0, padded - n);
  }
  int64_t writtenBefore = writtenEnd_;
  int64_t paddedEnd = hostOffset_ + static_cast<int64_t>(padded);
  if (!writeOut(buffer_.get(), padded)) return false;
  hostOffset_ = end;
  writtenEnd_ = std::max(writtenBefore, end);
  // Only padding leaves bytes past the new content for close() to cut.
  twinSize_ = std::max(twinSize_, paddedEnd);
  if (padded > n && fs_->seek(fd_, end, SEEK_SET) < 0) return fail(errno);
  return true;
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
      char* out = nullptr;
      if (!plain.empty()) {
        out = reserve(plain.size());
        std::memcpy(out, plain.data(), plain.size());
        commit(plain.size());
      }
      if (lf == std::string_view::npos) break;
      out = reserve(2);
      out[0] = '\r';
      out[1] = '\n';
      commit(2);
      i = lf + 1;
    }
  } else {
    if (data.size() >= std::max(bufferSize_, kBufferSize)) {
      flush();
      if (!writeFailed_ && !writeOut(data.data(), data.size())) writeFailed_ = true;
      return !writeFailed_;
    }
    if (data.empty()) return !writeFailed_;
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
  if (stagingIsTwin_ && how == SEEK_END) {
    // The twin still holds its old bytes past what has been written.
    offset += writtenEnd_;
    how = SEEK_SET;
  }
  off_t at = fs_->seek(fd_, offset, how);
  if (at < 0) return fail(errno);
  if (stagingIsTwin_ && at > writtenEnd_ && twinSize_ > writtenEnd_) {
    // A gap reads as zeros, as in a new file: not as the twin's old bytes.
    if (fs_->truncate(fd_, writtenEnd_) != 0) return fail(errno);
    twinSize_ = writtenEnd_;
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
    int err = 0;
    auto outcome = withCriticalRetry("writing", hostPath_, dosPath_, err, [&] {
      put = fs_->writeAt(fd_, data.data(), data.size(), at);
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
      error_ = SystemError{err, targetPath_.empty() ? hostPath_ : targetPath_};
      break;
    }
    data.remove_prefix(static_cast<size_t>(put));
    at += put;
  }
  return Overwrite::Done;
}

int64_t DosFile::tell() {
  off_t pos = fs_->seek(fd_, 0, SEEK_CUR);
  if (pos < 0) {
    fail(errno);
    return -1;
  }
  if (isWriteMode(mode_)) return pos + static_cast<int64_t>(writeEnd_);
  return pos - static_cast<int64_t>(readEnd_ - readPos_);
}

int64_t DosFile::length() {
  if (isWriteMode(mode_) && !flush()) return -1;
  if (stagingIsTwin_) return writtenEnd_;
  struct stat st;
  if (fs_->fileStatus(fd_, st) != 0) {
    fail(errno);
    return -1;
  }
  return st.st_size;
}

bool DosFile::close() {
  if (fd_ < 0) return false;
  bool ok = !isWriteMode(mode_) || flush();
  // A twin ends where its new content does, whether it is staged or not.
  if (ok && stagingIsTwin_ && twinSize_ > writtenEnd_) {
    ok = fs_->truncate(fd_, writtenEnd_) == 0 || fail(errno);
    if (ok) twinSize_ = writtenEnd_;
  }
  if (ok && staging_ && !writeIgnored_ && writtenEnd_ <= stagedSizeLimit_) {
    stageReplacement();
    return true;
  }
  int fd = std::exchange(fd_, -1);
  int err = 0;
  auto outcome =
      withCriticalRetry("closing", hostPath_, dosPath_, err, [&] { return fs_->close(fd) == 0; });
  if (outcome == Outcome::Failed) ok = fail(err);
  if (targetPath_.empty()) return ok;
  if (ok && writeIgnored_) ok = false;  // error_ holds the ignored write's reason
  if (ok) ok = commitReplacement();
  if (!ok) fs_->remove(hostPath_);
  unregisterTempFile(hostPath_);
  hostPath_ = std::exchange(targetPath_, std::string());
  return ok;
}

// Hands the finished file, still open, to the staged replacements: it is
// swapped in with its batch (its failure reported by the run's last commit).
// close() has already cut a twin back to the new content's end.
void DosFile::stageReplacement() {
  StagedFile file{std::exchange(fd_, -1), hostPath_, targetPath_,   dosPath_,
                  stagingIsTwin_,         hadOld_,   stagingDevice_};
  hostPath_ = std::exchange(targetPath_, std::string());
  drives_->noteNameAdded(file.targetPath);
  drives_->stagedReplacements()->add(std::move(file));
}

bool DosFile::commitReplacement() {
  // A staged file for the same name must go in first, or it would be
  // swapped in over this newer one.
  commitStaged(*drives_, targetPath_);
  if (commitRename(*fs_, hostPath_, targetPath_, hadOld_) != 0) return fail(errno);
  drives_->noteNameAdded(targetPath_);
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
  commitAllStaged(drives);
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
  commitAllStaged(drives);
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
  commitAllStaged(drives);
  auto from = drives.resolve(fromDosPath);
  if (!from) return FileResult(SystemError{ENOENT, ""});
  auto target = findReplaceTarget(drives, toDosPath);
  if (!target) return FileResult(target.error());
  if (target->exists && !S_ISREG(target->old.st_mode))
    return FileResult(SystemError{EINVAL, target->hostPath});
  FileSystem& fs = drives.fileSystem();
  if (commitRename(fs, *from, target->hostPath, target->exists) != 0)
    return FileResult(SystemError{errno, target->hostPath});
  drives.noteNameRemoved(*from);
  drives.noteNameAdded(target->hostPath);
  return FileResult();
}

}  // namespace platform
