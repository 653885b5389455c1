// The outputs of one run, put in place together: a run writes thousands of
// small files, and making each durable on its own would wait for the disk
// once a file.
//
// A finished output (its temporary file complete and closed) is added; the
// batch commits itself when it is full, and the run once more at its end:
//  1. one sync per file system holding the batch's files (syncfs; where that
//     fails, each file is reopened and its data synced alone);
//  2. each temporary file renamed over its output, in the order added (an
//     output written twice in a run ends with its later content);
//  3. at finish(), after the run's last rename, every folder renamed into is
//     synced: the new names are on disk before the run reports success.
// Nothing is renamed before its data is on disk. After a failure nothing
// more goes in: the rest is rolled back, and so is what is added later.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/file_system.h"
#include "platform/replacement.h"
#include "platform/system_error.h"

namespace platform {

// Outputs committed together: enough to spread one sync over many files
// (on a journaled disk each sync waits for a journal commit). Each waits
// as a name only, its descriptor closed.
constexpr size_t kOutputBatchSize = 512;

// An output that could not be put in place: it kept its old content, and
// so did every output after it.
struct OutputFailure {
  std::string dosPath;
  SystemError error;
};

// Whether a batch goes in when full, or holds everything until finish():
// a set of outputs that goes in whole or not at all.
enum class WhenFull { Commit, Hold };

class OutputBatch {
 public:
  explicit OutputBatch(FileSystem& fs, WhenFull whenFull = WhenFull::Commit)
      : fs_(fs), whenFull_(whenFull) {}
  // Rolls back whatever was not committed.
  ~OutputBatch() { rollback(); }
  OutputBatch(const OutputBatch&) = delete;
  OutputBatch& operator=(const OutputBatch&) = delete;

  // Takes a finished output, named by `dosPath` for the failure report;
  // commits the batch when that fills it, unless it holds everything.
  void add(Replacement replacement, std::string dosPath);
  // The first failure so far: the output named, and why.
  const std::optional<OutputFailure>& failure() const { return failure_; }
  // Syncs and renames what waits. The first failure, if any (now or
  // before: once failed, a batch commits nothing more).
  std::optional<OutputFailure> commit();
  // commit(), then the folders renamed into made durable.
  std::optional<OutputFailure> finish();
  // Removes what waits; nothing of it goes in.
  void rollback();

 private:
  struct Waiting {
    Replacement replacement;
    std::string dosPath;
  };
  bool syncData();
  void fail(std::string dosPath, SystemError error);

  FileSystem& fs_;
  WhenFull whenFull_;
  std::vector<Waiting> waiting_;
  std::unordered_set<std::string> foldersRenamedInto_;
  std::optional<OutputFailure> failure_;
};

}  // namespace platform
