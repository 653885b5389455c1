// The files of the board that tallix --watch follows, by their host paths:
// every DIR file (each directory that names it) and every other file a run
// reads (TALLIX.CFG, TALLIX.INI, PCBOARD.DAT, CNAMES, STRIPIT.CFG and each
// DIR.LST), and the folders that hold them. Anything else in those folders
// (our own .HDR files, menus and temporary files) is no file of the watch's.
// A DIR file is held as 44 bits of its path's hash and 20 of its
// directory's number in one 64-bit key, so 100,000 directories take 800 kB;
// a DIR file's directories are confirmed by their own paths.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "counter/plan/board_plan.h"
#include "counter/watch/watch_loop.h"
#include "platform/dos_drives.h"

namespace counter {

class WatchedFiles {
 public:
  WatchedFiles() = default;
  WatchedFiles(const BoardPlan& plan, const platform::DosDrives& drives);

  FileRole roleOf(const std::string& hostPath) const;
  // The directories (numbered across the board in the plan's order) whose
  // DIR file is at `hostPath`.
  std::vector<size_t> directoriesAt(const std::string& hostPath) const;
  // The host folders of every file followed, each once.
  const std::vector<std::string>& folders() const { return folders_; }

  // Each file followed, by its host path, in the same order every time
  // (for looking at sizes and times where there are no events); files
  // whose path cannot be resolved are left out.
  static void forEachFile(const BoardPlan& plan, const platform::DosDrives& drives,
                          const std::function<void(const std::string& hostPath)>& visit);

 private:
  const BoardPlan* plan_ = nullptr;
  const platform::DosDrives* drives_ = nullptr;
  std::vector<uint64_t> dirFiles_;    // keys, sorted
  std::vector<uint64_t> boardFiles_;  // hashes, sorted
  std::vector<std::string> folders_;
};

}  // namespace counter
