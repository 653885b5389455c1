// An output replaced whole, in the manner of a lock file: the new content
// goes to a temporary file beside the output, which takes the output's place
// only once it is complete and on disk. Readers see the whole old or the
// whole new file; after a crash, a kill or a full disk the output is one or
// the other, complete.
//
// Calling sequence
//   1. Replacement::begin(fs, target, handle) creates ".~NAME.PID.N.tmp" in
//      the folder of the file replaced (a symbolic link's target's folder),
//      exclusively, with the old file's permissions and (run as root) owner,
//      and puts its descriptor in `handle`. A name already taken (a
//      leftover of a killed run with the same process id: a container's 1)
//      is passed over for the next.
//   2. The caller writes through the descriptor (open to read as well, so
//      that what is written can be read back before it is finished) and
//      closes it.
//   3. The data reaches the disk: the caller's syncData() before the close,
//      or one sync for a whole OutputBatch (output_batch.h).
//   4. Exactly one of:
//      - commit(): renames the temporary file over the target. The old file
//        is held open across the rename and let go of on a background
//        thread (freeing its blocks can wait for the disk). The folder is
//        not synced here: commitAlone() does that too, a batch once per
//        folder at its end.
//      - rollback(): removes the temporary file; the target is untouched.
//      A Replacement destroyed without either is rolled back.
//
// Error handling
//   begin() and commit() return the failure (errno and host path). A failed
//   commit() leaves the target as it was and the temporary file removed.
//   While it exists the temporary file is registered (temp_files.h), so a
//   signal that ends the process removes it; a run killed outright leaves it
//   to the next run that holds the board lock and writes into the folder
//   (removeLeftovers()).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/file_handle.h"
#include "platform/file_system.h"
#include "platform/system_error.h"

namespace platform {

// What an output's name stands for on the host, links followed.
struct ReplaceTarget {
  std::string hostPath;  // the file to replace (a link's target)
  bool exists = false;
  struct stat old {};
};

class Replacement {
 public:
  static OrError<Replacement> begin(FileSystem& fs, const ReplaceTarget& target,
                                    FileHandle& handle);
  // Takes a finished file made some other way (a program's own temporary
  // file, an archiver's work) as the temporary file that replaces
  // `target`: opened into `handle` for its sync and given the old file's
  // permissions and owner. It stays its maker's: a failed commit() or a
  // rollback() leaves it where it is (EXDEV when it lies on another file
  // system, for the maker to copy instead).
  static OrError<Replacement> adopt(FileSystem& fs, std::string finishedPath,
                                    const ReplaceTarget& target, FileHandle& handle);

  Replacement(Replacement&& other) noexcept;
  Replacement& operator=(Replacement&& other) noexcept;
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement() { rollback(); }

  // Renames into place; the caller has made the data durable.
  FileResult commit();
  // Syncs `handle`'s data, closes it, commits and syncs the folder: one
  // output put in place durably on its own.
  FileResult commitAlone(FileHandle& handle);
  void rollback();

  const std::string& temporaryPath() const { return temporaryPath_; }
  const std::string& targetPath() const { return targetPath_; }
  dev_t device() const { return device_; }

 private:
  Replacement(FileSystem& fs, std::string temporaryPath, const ReplaceTarget& target);

  FileSystem* fs_ = nullptr;
  std::string temporaryPath_;  // empty once committed or rolled back
  std::string targetPath_;
  bool targetExists_ = false;
  bool adopted_ = false;  // not ours to remove
  dev_t device_ = 0;
};

// Removes, from `hostDir`, every temporary file and folder of this pattern,
// whatever process id its name gives; anything of another pattern stays.
// Only for a program that holds the board lock, before it writes there for
// the first time: every program that writes on a board takes the lock
// first, so whoever made them has ended (killed, and perhaps in another PID
// namespace or before a reboot, where the id in the name says nothing). A
// program without the lock calls it never: it cannot tell a leftover from a
// file another run is writing.
void removeLeftovers(FileSystem& fs, const std::string& hostDir);

// Removes a scratch folder of ours (scratch_copy.h) with the files in it,
// and a folder an archiver made in it with its files.
void removeScratchFolder(FileSystem& fs, const std::string& path);

// A new name of the temporary pattern in `hostPath`'s folder, for `hostPath`:
// each call gives another. Made with O_EXCL or mkdir(), it may still be
// taken by a leftover; the maker then asks for the next.
std::string temporaryNameFor(const std::string& hostPath);

}  // namespace platform
