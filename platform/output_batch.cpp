#include "platform/output_batch.h"

#include <fcntl.h>

#include <cerrno>
#include <utility>

#include "platform/file_handle.h"
#include "platform/host_paths.h"

namespace platform {
namespace {

// One file's data on disk, without the sync of its whole file system.
int syncOneFile(FileSystem& fs, const std::string& path) {
  FileHandle file(fs, fs.open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0));
  if (!file) return -1;
  return fs.syncData(file.get());
}

}  // namespace

void OutputBatch::add(Replacement replacement, std::string dosPath) {
  if (failure_) return;  // rolled back as it goes out of scope
  waiting_.push_back({std::move(replacement), std::move(dosPath)});
  if (whenFull_ == WhenFull::Commit && waiting_.size() >= kOutputBatchSize) commit();
}

void OutputBatch::fail(std::string dosPath, SystemError error) {
  if (!failure_) failure_ = OutputFailure{std::move(dosPath), std::move(error)};
  rollback();
}

// One syncfs() per file system, through the folder of its first file. A file
// system without syncfs (or one that reports a failure for it) gets each of
// its files synced alone, which also tells which file failed.
bool OutputBatch::syncData() {
  std::vector<dev_t> synced;
  for (const Waiting& w : waiting_) {
    dev_t device = w.replacement.device();
    bool done = false;
    for (dev_t d : synced) done = done || d == device;
    if (done) continue;
    FileHandle folder(fs_, fs_.open(parentOf(w.replacement.temporaryPath()),
                                    O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (folder && fs_.syncFileSystem(folder.get()) == 0) {
      synced.push_back(device);
      continue;
    }
    for (const Waiting& one : waiting_) {
      if (one.replacement.device() != device) continue;
      if (syncOneFile(fs_, one.replacement.temporaryPath()) != 0) {
        fail(one.dosPath, SystemError{errno, one.replacement.targetPath(), "not written to disk"});
        return false;
      }
    }
    synced.push_back(device);
  }
  return true;
}

std::optional<OutputFailure> OutputBatch::commit() {
  if (failure_ || waiting_.empty()) return failure_;
  if (!syncData()) return failure_;
  for (size_t i = 0; i < waiting_.size(); ++i) {
    Waiting& w = waiting_[i];
    std::string folder = parentOf(w.replacement.targetPath());
    if (FileResult done = w.replacement.commit(); !done) {
      fail(std::move(w.dosPath), done.error());
      return failure_;
    }
    foldersRenamedInto_.insert(std::move(folder));
  }
  waiting_.clear();
  return failure_;
}

std::optional<OutputFailure> OutputBatch::finish() {
  commit();
  // Whatever went in, on disk: also after a failure, for what went before it.
  for (const std::string& folder : foldersRenamedInto_)
    if (fs_.syncFolder(folder) != 0 && !failure_)
      failure_ = OutputFailure{{}, SystemError{errno, folder, "folder not synced"}};
  foldersRenamedInto_.clear();
  return failure_;
}

void OutputBatch::rollback() {
  for (Waiting& w : waiting_) w.replacement.rollback();
  waiting_.clear();
}

}  // namespace platform
