#include "platform/staged_replacements.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <set>
#include <utility>

#include "platform/deferred_close.h"
#include "platform/dos_drives.h"
#include "platform/temp_files.h"

namespace platform {
namespace {

// Enough to spread one syncfs() over many files, few enough descriptors.
constexpr size_t kBatch = 128;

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

StagedReplacements::~StagedReplacements() { commit(); }

std::string StagedReplacements::twinPathOf(const std::string& targetPath) {
  size_t slash = targetPath.rfind('/');
  size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  return targetPath.substr(0, nameAt) + ".~" + targetPath.substr(nameAt) + ".twin";
}

void StagedReplacements::add(StagedFile file) {
  // After a failure nothing later goes in, as a run that stopped there
  // would have written nothing more.
  if (firstFailure_) {
    discard(file);
    return;
  }
  targets_.insert(file.targetPath);
  staged_.push_back(std::move(file));
  if (staged_.size() >= kBatch) commit();
}

void StagedReplacements::commit() {
  std::vector<StagedFile> batch = std::exchange(staged_, {});
  targets_.clear();
  // One syncfs() per file system puts every staged file's data on disk
  // before any of them is swapped in: the swap starts no write-out of its
  // own. Where it fails, each file is synced alone to learn which failed.
  std::set<dev_t> synced, failedDevices;
  for (auto& file : batch) {
    struct stat st;
    if (fs_.fileStatus(file.fd, st) != 0) {
      fail(file, errno);
      continue;
    }
    if (synced.insert(st.st_dev).second && fs_.syncFileSystem(file.fd) != 0)
      failedDevices.insert(st.st_dev);
    if (failedDevices.count(st.st_dev) && fs_.syncData(file.fd) != 0) fail(file, errno);
  }
  for (auto& file : batch) {
    if (firstFailure_)
      discard(file);
    else if (file.fd >= 0)
      swapIn(file);
  }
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
      release(file);
      return;
    }
    int err = errno;
    // Without the exchange (a file system that lacks it), or with the live
    // file gone meanwhile, a temporary file still replaces it by rename.
    if (file.stagingIsTwin || (err != EINVAL && err != ENOSYS && err != ENOENT))
      return fail(file, err);
  }
  int held = fs_.open(file.targetPath, O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
  int result = fs_.rename(file.stagingPath, file.targetPath, 0);
  int err = errno;
  if (held >= 0) closeLater(fs_, held);
  if (result != 0) return fail(file, err);
  unregisterTempFile(file.stagingPath);
  release(file);
}

void StagedReplacements::fail(StagedFile& file, int code) {
  if (!firstFailure_)
    firstFailure_ = StagedFailure{file.dosPath, SystemError{code, file.targetPath}};
  discard(file);
}

void StagedReplacements::discard(StagedFile& file) {
  // A twin keeps whatever it holds (it is written over before use); a
  // temporary file goes.
  if (file.fd >= 0 && !file.stagingIsTwin) {
    fs_.remove(file.stagingPath);
    unregisterTempFile(file.stagingPath);
  }
  release(file);
}

void StagedReplacements::release(StagedFile& file) {
  if (file.fd < 0) return;
  if (file.stagingIsTwin) fs_.dropLease(file.fd);
  fs_.close(file.fd);
  file.fd = -1;
}

StagingScope::StagingScope(const DosDrives& drives, StagedReplacements& staged) : drives_(drives) {
  drives_.stageReplacementsIn(&staged);
}

StagingScope::~StagingScope() { drives_.stageReplacementsIn(nullptr); }

}  // namespace platform
