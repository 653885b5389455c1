/*
 * Wraps inotify, statfs(), /proc, signals and poll() for a program that keeps running.
 * FolderEvents maps each watch descriptor to its folder, so that take() can turn the kernel's
 * records into host paths. Signals reach a waiting loop through a pipe: the handler writes to it
 * and StaySignals::take() empties it. Both descriptors can be passed to waitReadable(), which
 * reports which ones are ready to read.
 */
#include "platform/folder_events.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <utility>

namespace platform {

namespace {

constexpr uint32_t kNameEvents =
    IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB;
constexpr uint32_t kFolderEvents = IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

OrError<FolderEvents> FolderEvents::open() {
  // Non-blocking, so take() and drop() read until the queue is empty and then return instead of
  // waiting.
  int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return SystemError{errno, {}, "the kernel's folder events"};
  return FolderEvents(fd);
}

FolderEvents::FolderEvents(FolderEvents&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), folders_(std::move(other.folders_)) {}

FolderEvents& FolderEvents::operator=(FolderEvents&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    folders_ = std::move(other.folders_);
  }
  return *this;
}

FolderEvents::~FolderEvents() {
  if (fd_ >= 0) ::close(fd_);
}

FileResult FolderEvents::watch(const std::string& hostFolder) {
  int wd = ::inotify_add_watch(fd_, hostFolder.c_str(), kNameEvents | kFolderEvents | IN_ONLYDIR);
  if (wd < 0) return FileResult(SystemError{errno, hostFolder});
  // Watching an already watched folder gives back the same watch descriptor, so this entry is just
  // overwritten.
  folders_[wd] = hostFolder;
  return {};
}

std::vector<FolderEvent> FolderEvents::take() {
  std::vector<FolderEvent> events;
  alignas(inotify_event) char buffer[64 * 1024];
  while (true) {
    ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      // Each record is the fixed header followed by len bytes of NUL-padded name; the offset moves
      // past it before its fields are used.
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      // An overflow record carries watch descriptor -1, so it is handled before the folder lookup.
      if (e->mask & IN_Q_OVERFLOW) {
        events.push_back({FolderEvent::Kind::Overflow, {}});
        continue;
      }
      auto folder = folders_.find(e->wd);
      if (folder == folders_.end()) continue;
      if (e->mask & (kFolderEvents | IN_IGNORED)) {
        events.push_back({FolderEvent::Kind::FolderGone, folder->second});
        // IN_IGNORED is the kernel's last record for a watch, so the map entry is erased only
        // then. A removed folder therefore yields two FolderGone events, one for IN_DELETE_SELF
        // and one for IN_IGNORED.
        if (e->mask & IN_IGNORED) folders_.erase(folder);
        continue;
      }
      // Records with no name concern the watched folder itself and are skipped.
      if (e->len > 0 && (e->mask & kNameEvents))
        events.push_back({FolderEvent::Kind::Name, folder->second + "/" + std::string(e->name)});
    }
  }
  return events;
}

void FolderEvents::drop() {
  alignas(inotify_event) char buffer[64 * 1024];
  while (true) {
    ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
  }
}

bool folderReportsChanges(const std::string& hostFolder) {
  struct statfs fs {};
  // A folder whose type cannot be read is taken to report its changes.
  if (::statfs(hostFolder.c_str(), &fs) != 0) return true;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969UL:      // NFS
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x517BUL:      // SMB
    case 0x01021997UL:  // 9p
    case 0x65735546UL:  // FUSE
      return false;
    default:
      return true;
  }
}

long folderWatchLimit() {
  std::FILE* file = std::fopen("/proc/sys/fs/inotify/max_user_watches", "re");
  if (!file) return 0;
  long limit = 0;
  if (std::fscanf(file, "%ld", &limit) != 1) limit = 0;
  std::fclose(file);
  return limit;
}

std::optional<FileStamp> fileStamp(const std::string& hostPath) {
  struct stat st {};
  if (::stat(hostPath.c_str(), &st) != 0) return std::nullopt;
  // Seconds times 10^9 plus nanoseconds: 2 s and 500 ns give 2000000500.
  return FileStamp{static_cast<int64_t>(st.st_size),
                   static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                   static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec,
                   static_cast<uint64_t>(st.st_ino)};
}

namespace {

// The process's one set of stay signals: what a handler may touch.
volatile sig_atomic_t gStop = 0;
volatile sig_atomic_t gHangup = 0;
int gSignalPipe[2] = {-1, -1};

extern "C" void onStaySignal(int sig) {
  // errno is saved and restored because the write() below can change it under the interrupted
  // code.
  int saved = errno;
  if (sig == SIGHUP)
    gHangup = 1;
  else
    gStop = 1;
  char byte = 0;
  (void)!::write(gSignalPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

bool StaySignals::install() {
  // A second call finds the pipe open and installs nothing again.
  if (gSignalPipe[0] >= 0) return true;
  if (::pipe2(gSignalPipe, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  struct sigaction action {};
  action.sa_handler = onStaySignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &action, nullptr);
  return true;
}

int StaySignals::descriptor() { return gSignalPipe[0]; }

bool StaySignals::stopRequested() { return gStop != 0; }

StaySignals::Taken StaySignals::take() {
  char drain[64];
  // The pipe is drained before the flags are read, so a signal that arrives during the drain is
  // still reported by its flag.
  while (::read(gSignalPipe[0], drain, sizeof drain) > 0) {
  }
  Taken taken{gStop != 0, gHangup != 0};
  gHangup = 0;  // a stop stays: the program is on its way out
  return taken;
}

std::vector<bool> waitReadable(const std::vector<int>& descriptors, int timeoutMs) {
  std::vector<pollfd> fds;
  for (int fd : descriptors) fds.push_back({fd, POLLIN, 0});
  int ready = ::poll(fds.data(), fds.size(), timeoutMs);
  std::vector<bool> out(descriptors.size(), false);
  // A timeout or a failed poll() leaves every entry false; POLLHUP counts as readable, so a
  // descriptor whose writer has closed still wakes the caller.
  if (ready <= 0) return out;
  for (size_t i = 0; i < fds.size(); ++i) out[i] = (fds[i].revents & (POLLIN | POLLHUP)) != 0;
  return out;
}

}  // namespace platform
