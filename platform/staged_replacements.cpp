#include "platform/staged_replacements.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <set>
#include <system_error>
#include <utility>

#include "platform/deferred_close.h"
#include "platform/dos_drives.h"
#include "platform/host_paths.h"
#include "platform/temp_files.h"

namespace platform {
namespace {

// A reader opening a twin under our lease makes the kernel signal us
// (SIGIO, which would end the process); the lease is held for
// milliseconds, so the reader's short wait is all the break needs.
void ignoreLeaseBreaks() {
  struct sigaction current {};
  if (::sigaction(SIGIO, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
    ::signal(SIGIO, SIG_IGN);
}

}  // namespace

StagedReplacements::StagedReplacements(FileSystem& fs) : fs_(fs) { ignoreLeaseBreaks(); }

StagedReplacements::~StagedReplacements() {
  commit();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (committer_.joinable()) committer_.join();
}

std::string StagedReplacements::twinPathOf(const std::string& targetPath) {
  size_t slash = targetPath.rfind('/');
  size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  return targetPath.substr(0, nameAt) + ".~" + targetPath.substr(nameAt) + ".twin";
}

void StagedReplacements::add(StagedFile file) {
  // After a failure nothing later goes in, as a run that stopped there
  // would have written nothing more.
  if (failed()) {
    discard(file);
    return;
  }
  keepOrClose(forming_, file);
  if (!file.stagingIsTwin) ++forming_.temporaryFiles;
  forming_.targets.insert(file.targetPath);
  forming_.files.push_back(std::move(file));
  if (forming_.files.size() >= kStagedBatch || forming_.temporaryFiles >= kStagedTemporaryFiles)
    handOver();
}

// The file's content is complete: its descriptor goes now, and with it a
// twin's lease, which only had to keep readers out while it was written.
// The batch's syncfs() needs a descriptor on each file system: the first
// file's folder is opened for it.
void StagedReplacements::keepOrClose(Batch& batch, StagedFile& file) {
  if (file.device == 0) {
    struct stat st;
    if (fs_.fileStatus(file.fd, st) == 0) file.device = st.st_dev;
  }
  bool known = false;
  for (const auto& handle : batch.syncHandles) known = known || handle.first == file.device;
  if (!known) {
    int fd = fs_.open(parentOf(file.stagingPath), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd >= 0) {
      batch.syncHandles.emplace_back(file.device, fd);
    } else {
      batch.syncHandles.emplace_back(file.device, std::exchange(file.fd, -1));
      return;
    }
  }
  fs_.close(std::exchange(file.fd, -1));
}

bool StagedReplacements::holds(const std::string& targetPath) {
  if (forming_.targets.count(targetPath)) return true;
  std::lock_guard lock(mutex_);
  if (working_ && working_->targets.count(targetPath)) return true;
  for (const auto& batch : pending_)
    if (batch.targets.count(targetPath)) return true;
  return false;
}

bool StagedReplacements::empty() {
  if (!forming_.files.empty()) return false;
  std::lock_guard lock(mutex_);
  return pending_.empty() && !working_;
}

void StagedReplacements::commit() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return pending_.empty() && !working_; });
  lock.unlock();
  Batch rest = std::exchange(forming_, {});
  swapInBatch(rest);
}

std::optional<StagedFailure> StagedReplacements::takeFailure() {
  std::lock_guard lock(mutex_);
  return std::exchange(firstFailure_, std::nullopt);
}

bool StagedReplacements::failed() {
  std::lock_guard lock(mutex_);
  return stopped_;
}

// A full batch goes to the committer; it waits while the batches open are
// as many as allowed (kStagedBatchesOpen, counting the one being swapped in
// and the one being filled).
void StagedReplacements::handOver() {
  startCommitter();
  std::unique_lock lock(mutex_);
  if (!committer_.joinable()) {
    lock.unlock();
    Batch batch = std::exchange(forming_, {});
    swapInBatch(batch);  // no thread to be had: here, as it fills
    return;
  }
  idle_.wait(lock, [this] { return pending_.size() + 2 < kStagedBatchesOpen; });
  pending_.push_back(std::exchange(forming_, {}));
  wake_.notify_one();
}

void StagedReplacements::startCommitter() {
  if (committer_.joinable()) return;
  // Short of memory (an address-space limit) there may be no room for a
  // thread; the batches are then swapped in on the run's own.
  try {
    committer_ = std::thread([this] { work(); });
  } catch (const std::system_error&) {
  }
}

void StagedReplacements::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
    if (pending_.empty()) return;
    Batch batch = std::move(pending_.front());
    pending_.pop_front();
    working_ = &batch;
    lock.unlock();
    swapInBatch(batch);
    lock.lock();
    working_ = nullptr;
    idle_.notify_all();
  }
}

void StagedReplacements::swapInBatch(Batch& batch) {
  // One syncfs() per file system puts every staged file's data on disk
  // before any of them is swapped in: the swap starts no write-out of its
  // own. Where it fails, each file is synced alone to learn which failed.
  std::set<dev_t> failedDevices;
  for (const auto& [device, fd] : batch.syncHandles)
    if (fs_.syncFileSystem(fd) != 0) failedDevices.insert(device);
  for (auto& file : batch.files)
    if (failedDevices.count(file.device) && !syncAlone(file)) fail(file, errno);
  for (auto& file : batch.files) {
    if (failed())
      discard(file);
    else if (!file.settled)
      swapIn(file);
  }
  for (const auto& handle : batch.syncHandles) fs_.close(handle.second);
  batch.syncHandles.clear();
}

bool StagedReplacements::syncAlone(const StagedFile& file) {
  int fd = fs_.open(file.stagingPath, O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
  if (fd < 0) return false;
  bool synced = fs_.syncData(fd) == 0;
  int err = errno;
  fs_.close(fd);
  errno = err;
  return synced;
}

void StagedReplacements::swapIn(StagedFile& file) {
  if (file.targetExists) {
    if (fs_.rename(file.stagingPath, file.targetPath, RENAME_EXCHANGE) == 0) {
      // The old content now lies under the staging name: a temporary
      // file becomes the twin (any unusable twin there is let go of on a
      // background thread, as a replaced file is).
      if (!file.stagingIsTwin) {
        std::string twin = twinPathOf(file.targetPath);
        int held = fs_.open(twin, O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
        if (fs_.rename(file.stagingPath, twin, 0) != 0) fs_.remove(file.stagingPath);
        if (held >= 0) closeLater(fs_, held);
        unregisterTempFile(file.stagingPath);
      }
      settle(file);
      return;
    }
    int err = errno;
    // Without the exchange (a file system that lacks it), or with the live
    // file gone meanwhile, the staged file still replaces it by rename.
    if (err != EINVAL && err != ENOSYS && err != ENOENT) return fail(file, err);
  }
  int held = fs_.open(file.targetPath, O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
  int result = fs_.rename(file.stagingPath, file.targetPath, 0);
  int err = errno;
  if (held >= 0) closeLater(fs_, held);
  if (result != 0) return fail(file, err);
  unregisterTempFile(file.stagingPath);
  settle(file);
}

void StagedReplacements::fail(StagedFile& file, int code) {
  {
    std::lock_guard lock(mutex_);
    if (!stopped_) firstFailure_ = StagedFailure{file.dosPath, SystemError{code, file.targetPath}};
    stopped_ = true;
  }
  discard(file);
}

void StagedReplacements::discard(StagedFile& file) {
  // A twin keeps whatever it holds (it is written over before use); a
  // temporary file goes.
  if (!file.settled && !file.stagingIsTwin) {
    fs_.remove(file.stagingPath);
    unregisterTempFile(file.stagingPath);
  }
  settle(file);
}

void StagedReplacements::settle(StagedFile& file) {
  if (file.fd >= 0) fs_.close(std::exchange(file.fd, -1));
  file.settled = true;
}

StagingScope::StagingScope(const DosDrives& drives, StagedReplacements& staged) : drives_(drives) {
  drives_.stageReplacementsIn(&staged);
}

StagingScope::~StagingScope() { drives_.stageReplacementsIn(nullptr); }

}  // namespace platform
