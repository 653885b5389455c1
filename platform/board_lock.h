// One run at a time on a board. Tallix and Prepix both write into the
// PCBoard directory's tree; two runs at once (a manual run and cron) would
// mix their outputs file by file. Each takes an exclusive flock on the
// PCBoard directory itself before writing anything: nothing is left on the
// board, and the kernel lets go of the lock when the process ends, however
// it ends, so a lock is never stale. While it is held the drives it was taken
// through know it (DosDrives::holdsBoardLock), and a folder written for the
// first time is rid of every temporary file an earlier run left there.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/dos_drives.h"
#include "platform/file_handle.h"
#include "platform/system_error.h"

namespace platform {

// Exit code of a run that gave up waiting for the board: EX_TEMPFAIL of
// sysexits.h ("try again later"); used by no error table of either program.
inline constexpr int kBoardBusyExitCode = 75;

// How long a run waits for the board: TALLIX_LOCK_WAIT seconds (0: not at
// all), 600 when unset or not a number.
std::chrono::seconds boardLockWaitLimit();

class BoardLock {
 public:
  // Called once, when the run has to wait, with the holder's pid (0 when
  // it cannot be told).
  using WaitNote = std::function<void(long holderPid)>;
  // Asked while waiting: true ends the wait (a service told to stop).
  using GiveUp = std::function<bool()>;

  // Takes the lock of the board whose PCBoard directory is `dosDir`,
  // waiting up to `limit`. On failure: EWOULDBLOCK when another run still
  // held it at the limit (SystemError::hostPath: the folder), ECANCELED
  // when `giveUp` said so, or the reason the folder could not be opened.
  static OrError<BoardLock> take(const DosDrives& drives, std::string_view dosDir,
                                 std::chrono::seconds limit, const WaitNote& onWait,
                                 const GiveUp& giveUp = {});

  // The pid holding the lock on `hostDir`, 0 when none is known.
  static long holderOf(FileSystem& fs, const std::string& hostDir) {
    return fs.lockHolder(hostDir);
  }

  BoardLock(BoardLock&& other) noexcept
      : folder_(std::move(other.folder_)), drives_(std::exchange(other.drives_, nullptr)) {}
  BoardLock& operator=(BoardLock&& other) noexcept {
    if (this != &other) {
      if (drives_) drives_->noteBoardLock(false);
      folder_ = std::move(other.folder_);
      drives_ = std::exchange(other.drives_, nullptr);
    }
    return *this;
  }
  BoardLock(const BoardLock&) = delete;
  BoardLock& operator=(const BoardLock&) = delete;
  ~BoardLock() {
    if (drives_) drives_->noteBoardLock(false);
  }

 private:
  explicit BoardLock(FileHandle folder) : folder_(std::move(folder)) {}
  void held(const DosDrives& drives) {
    drives_ = &drives;
    drives.noteBoardLock(true);
  }
  FileHandle folder_;                  // the lock goes with its descriptor
  const DosDrives* drives_ = nullptr;  // told while the lock is held
};

}  // namespace platform
