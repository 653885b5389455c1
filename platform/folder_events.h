// What a program that stays on the board needs from the host to follow it:
// the kernel's events on folders (inotify), a file's size and time for
// looking again where there are no events, the termination signals turned
// into a readable descriptor, and a wait on descriptors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/system_error.h"

namespace platform {

struct FolderEvent {
  enum class Kind {
    Name,        // a name in a watched folder was written, created, removed or renamed
    Overflow,    // the kernel's queue overflowed: events were lost
    FolderGone,  // a watched folder was removed or renamed
  };
  Kind kind = Kind::Name;
  std::string hostPath;  // the folder's path and '/' and the name; the folder
};

// An inotify descriptor and the folders it watches.
class FolderEvents {
 public:
  static OrError<FolderEvents> open();
  FolderEvents(FolderEvents&& other) noexcept;
  FolderEvents& operator=(FolderEvents&& other) noexcept;
  FolderEvents(const FolderEvents&) = delete;
  FolderEvents& operator=(const FolderEvents&) = delete;
  ~FolderEvents();

  // Watches `hostFolder` (again: no harm). ENOSPC at the host's watch limit.
  FileResult watch(const std::string& hostFolder);
  int descriptor() const { return fd_; }
  // The events waiting now; none when there are none.
  std::vector<FolderEvent> take();
  // The events waiting now, let go of unread (a queue of thousands).
  void drop();

 private:
  explicit FolderEvents(int fd) : fd_(fd) {}
  int fd_ = -1;
  std::unordered_map<int, std::string> folders_;  // watch descriptor -> folder
};

// Whether the kernel hears of every change in `hostFolder`: not on a network
// file system (NFS, SMB, 9p, FUSE), where it hears only this host's writes.
bool folderReportsChanges(const std::string& hostFolder);

// The number of folders one user may watch (fs.inotify.max_user_watches);
// 0 when it cannot be read.
long folderWatchLimit();

// A file's size, change time and identity, to see later whether it changed;
// nullopt when there is no file.
struct FileStamp {
  int64_t size = 0;
  int64_t modifiedNs = 0;
  int64_t changedNs = 0;
  uint64_t inode = 0;
  bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> fileStamp(const std::string& hostPath);

// SIGTERM, SIGINT and SIGHUP for a program that stays: each is noted and
// wakes a wait on descriptor(); nothing else happens in the handler.
class StaySignals {
 public:
  // Installs the handlers (once per process).
  static bool install();
  static int descriptor();
  struct Taken {
    bool stop = false;    // SIGTERM or SIGINT came
    bool hangup = false;  // SIGHUP came
  };
  // What came since the last call; the descriptor is emptied.
  static Taken take();
  // Whether SIGTERM or SIGINT has come, without taking anything.
  static bool stopRequested();
};

// Waits until one of `descriptors` can be read, or `timeoutMs` has passed
// (-1: no limit). For each, whether it can be read.
std::vector<bool> waitReadable(const std::vector<int>& descriptors, int timeoutMs);

}  // namespace platform
