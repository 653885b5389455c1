// Outputs replaced in batches, without allocating or freeing a block.
//
// Replacing a file by a temporary one costs the file system a new inode, the
// old one's eviction (and on a disk mounted with discard, a wait for the
// device) and a write-out started inside every rename. A run that replaces
// thousands of small files (a header per directory) spends most of its time
// there. Staged replacement keeps, beside each small output and the
// combined list, a hidden twin ".~NAME.twin" holding the previous content:
//  - the new content is written over the twin in place, under a write lease:
//    the lease is refused while anyone has the twin open (a caller still
//    reading what was the live file a run ago), and then a new temporary file
//    is written instead;
//  - a batch of finished files is made durable with one syncfs(), then each
//    is swapped with its live file by renameat2(RENAME_EXCHANGE): readers
//    see the whole old or the whole new file, and after a crash each output
//    is one or the other, complete;
//  - the file that was live becomes the twin, to be written over next run.
// A file first replaced this way (no twin yet) is written to a temporary file
// that becomes the twin after the swap. Only files the run finished writing
// are swapped; a failed or ignored write never is. Deleting twins is safe:
// the next run makes them again.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/system_error.h"

namespace platform {

class DosDrives;

// Outputs of at most this many bytes, before and after, are staged; larger
// ones are replaced at once by a temporary file (a twin would double them),
// but for the combined list (Staging::AnySize in dos_file.h).
constexpr off_t kStagedSizeLimit = 64 * 1024;

// Files swapped in together: enough to spread one syncfs() over many files
// (on a journaled disk each one waits for a journal commit). A staged file
// is closed when handed over, so a batch holds names, not descriptors; its
// temporary files (a first run's) are fewer, as each takes a slot of the
// signal-safe temporary-file registry until swapped in. At most four
// batches are open at once (one being filled, two waiting, one being
// swapped in): the second waiting batch lets the run go on while a syncfs()
// waits for the disk.
constexpr size_t kStagedBatch = 512;
constexpr size_t kStagedTemporaryFiles = 128;  // at most, per batch
constexpr size_t kStagedBatchesOpen = 4;

// A finished file waiting to be swapped in.
struct StagedFile {
  int fd = -1;              // handed over open; add() closes it
  std::string stagingPath;  // the twin, or a temporary file
  std::string targetPath;   // the live file (a link's target)
  std::string dosPath;      // as the run named it, for the failure report
  bool stagingIsTwin = false;
  bool targetExists = false;
  dev_t device = 0;      // the file system holding both, 0 when not yet known
  bool settled = false;  // swapped in, or let go
};

// A staged file that could not be swapped in: its live file kept the old
// content.
struct StagedFailure {
  std::string dosPath;
  SystemError error;
};

// Full batches are swapped in on a thread of their own, in the order they
// were staged, while the run goes on writing the next.
class StagedReplacements {
 public:
  explicit StagedReplacements(FileSystem& fs);
  // Swaps in what is still staged; failures then go unreported (the run is
  // ending on another failure already).
  ~StagedReplacements();
  StagedReplacements(const StagedReplacements&) = delete;
  StagedReplacements& operator=(const StagedReplacements&) = delete;

  // The twin's name for a live file's host path.
  static std::string twinPathOf(const std::string& targetPath);

  // Takes over a finished file; swaps the batch in when it is full. Once a
  // file has failed, the ones after it (in the batch, or added before the
  // failure is taken) are thrown away: their live files keep the old content.
  void add(StagedFile file);
  // Whether a file for this live host path waits to be swapped in.
  bool holds(const std::string& targetPath);
  // Whether any file waits.
  bool empty();
  // Swaps in everything staged, and returns when it is done.
  void commit();
  // The first file that failed to be swapped in since the last call, if any
  // (any others kept their old content too).
  std::optional<StagedFailure> takeFailure();

 private:
  struct Batch {
    std::vector<StagedFile> files;
    std::unordered_set<std::string> targets;
    size_t temporaryFiles = 0;
    // One descriptor kept open per file system, for its syncfs().
    std::vector<std::pair<dev_t, int>> syncHandles;
  };
  void handOver();
  void startCommitter();
  void work();
  void swapInBatch(Batch& batch);
  void swapIn(StagedFile& file);
  bool syncAlone(const StagedFile& file);
  void keepOrClose(Batch& batch, StagedFile& file);
  bool failed();
  void fail(StagedFile& file, int code);
  void discard(StagedFile& file);
  void settle(StagedFile& file);

  FileSystem& fs_;
  Batch forming_;  // the run's thread only

  std::mutex mutex_;  // guards what follows
  std::condition_variable wake_, idle_;
  std::deque<Batch> pending_;
  const Batch* working_ = nullptr;  // the batch being swapped in
  bool stopping_ = false;
  bool stopped_ = false;  // a file failed: nothing after it goes in
  std::optional<StagedFailure> firstFailure_;
  std::thread committer_;
};

// Stages the outputs written through `drives` for as long as it lives.
// Declared after the StagedReplacements it names, so that the drives let go
// of it first.
class StagingScope {
 public:
  StagingScope(const DosDrives& drives, StagedReplacements& staged);
  ~StagingScope();
  StagingScope(const StagingScope&) = delete;
  StagingScope& operator=(const StagingScope&) = delete;

 private:
  const DosDrives& drives_;
};

}  // namespace platform
