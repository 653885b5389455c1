// What the scan of a directory tells its listeners: the directory's start,
// each line parsed once (ScannedLine, directory_scan.h) and its end with the
// counts. The menu row, the header file, the combined list, the TALLIX.INI
// library and the audit are each a listener; none reads or parses a DIR
// line itself. A directory whose DIR file is skipped starts (skipped) and
// ends with zeros, for every listener alike.
#pragma once

#include <cstdint>
#include <string>

#include "common/pcboard_inputs.h"
#include "counter/plan/board_plan.h"
#include "counter/scan/directory_scan.h"
namespace counter {

struct DirectoryStart {
  const common::ConferenceEntry& conference;
  const PlannedDirectory& directory;
  // Its DIR file could not be read and [run] unreadable-dir-files = skip:
  // no lines follow, and the end has zeros.
  bool skipped = false;
  std::string skipReason;  // why the DIR file could not be read
};

struct DirectoryEnd {
  int64_t fileCount = 0;
  int64_t kbTotal = 0;
};

class DirectoryListener {
 public:
  virtual ~DirectoryListener() = default;
  virtual void beginDirectory(const DirectoryStart& start) = 0;
  // The listener to the directory's lines, if it wants them (asked after
  // beginDirectory): a run whose listeners want none counts without
  // looking at lines twice.
  virtual LineListener* lines() { return nullptr; }
  virtual void endDirectory(const DirectoryStart& start, const DirectoryEnd& end) = 0;
};

}  // namespace counter
