/*
 * Makes a scratch folder beside an output, copies the output into it under the output's own name
 * for another program to update, and on commit() hands that copy to Replacement::adopt, which puts
 * it in the output's place durably. The folder is registered for the signal handler before it is
 * created. The destructor removes the folder with whatever is left in it, committed or not.
 */
#include "platform/scratch_copy.h"

#include <fcntl.h>

#include <cerrno>
#include <utility>

#include "platform/file_handle.h"
#include "platform/host_paths.h"
#include "platform/temp_files.h"

namespace platform {

ScratchCopy::ScratchCopy(FileSystem& fs, std::string folder, const ReplaceTarget& target)
    : fs_(&fs),
      folder_(std::move(folder)),
      copyPath_(folder_ + "/" + nameOf(target.hostPath)),
      target_(target) {}

ScratchCopy::ScratchCopy(ScratchCopy&& other) noexcept
    : fs_(other.fs_),
      folder_(std::exchange(other.folder_, std::string())),
      copyPath_(std::move(other.copyPath_)),
      target_(std::move(other.target_)) {}

ScratchCopy::~ScratchCopy() {
  // A moved-from object has an empty folder_ (the move constructor exchanges it out), so only the
  // last owner removes and unregisters the folder.
  if (folder_.empty()) return;
  removeScratchFolder(*fs_, folder_);
  unregisterTempFolder(folder_);
}

namespace {

// A new scratch folder beside `hostPath`, registered for the signals before
// it exists; a name a leftover has taken is passed over.
OrError<std::string> makeScratchFolder(FileSystem& fs, const std::string& hostPath) {
  constexpr int kNameTries = 100;
  int err = EEXIST;
  std::string folder;
  // The loop ends at the first error other than EEXIST, or after 100 taken names; the error
  // returned is the last one.
  for (int tries = 0; tries < kNameTries && err == EEXIST; ++tries) {
    folder = temporaryNameFor(hostPath);
    // Registered before makeFolder, so a signal arriving just after creation still finds the
    // folder to remove.
    registerTempFolder(folder);
    if (fs.makeFolder(folder) == 0) return folder;
    err = errno;
    unregisterTempFolder(folder);
  }
  return SystemError{err, folder};
}

}  // namespace

OrError<ScratchCopy> ScratchCopy::make(FileSystem& fs, const ReplaceTarget& target) {
  auto folder = makeScratchFolder(fs, target.hostPath);
  if (!folder) return folder.error();
  // The object is built before the copy is made, so each early return below destroys it and takes
  // the folder and any partial copy with it.
  ScratchCopy scratch(fs, std::move(*folder), target);
  if (!target.exists) return scratch;
  FileHandle from(fs, fs.open(target.hostPath, O_RDONLY | O_CLOEXEC, 0));
  if (!from) return SystemError{errno, target.hostPath};
  FileHandle to(fs, fs.open(scratch.copyPath_, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                            target.old.st_mode & 0777));
  if (!to) return SystemError{errno, scratch.copyPath_};
  if (fs.copyContent(from.get(), to.get()) != 0) return SystemError{errno, scratch.copyPath_};
  // The descriptor is released and closed here so that a failing close is returned as an error.
  int fd = to.release();
  if (fs.close(fd) != 0) return SystemError{errno, scratch.copyPath_};
  return scratch;
}

FileResult ScratchCopy::commit() {
  FileHandle finished;
  // The copy is adopted, not moved: a failed commit leaves it in place, and the destructor then
  // removes it with the folder.
  auto replacement = Replacement::adopt(*fs_, copyPath_, target_, finished);
  if (!replacement) return FileResult(replacement.error());
  return replacement->commitAlone(finished);
}

}  // namespace platform
