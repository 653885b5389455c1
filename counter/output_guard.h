// An output never replaces a file the run reads, and two outputs are never
// one file. A new-files list named like a DIR file would put a list in the
// DIR file's place; a web page that is a link to PCBOARD.DAT would be
// written through; an audit report named as a menu would show callers the
// sysop's report. Every output of the plan is compared with every input and
// with every other output by the host file each stands for (links followed,
// hard links, case, drive letters and bind mounts alike), before anything is
// written. A board of 100,000 directories is checked in about a megabyte:
// the inputs are kept as file identities only, their names found again for
// a clash.
#pragma once

#include <optional>
#include <string>

#include "counter/board_plan.h"
#include "platform/diagnostic.h"
#include "platform/dos_drives.h"

namespace counter {

struct FileClash {
  PlannedFile output;  // the output refused
  PlannedFile other;   // the input it stands for, or the other output
  bool otherIsOutput = false;
  std::string hostPath;  // the file both stand for
};

// The first output that stands for an input or for another output of
// another kind, if any. Outputs of one kind may share a file (one DIR file
// named by two directories has one header file).
std::optional<FileClash> findClash(const platform::DosDrives& drives, const BoardPlan& plan);

// The run's error number for it: 17 when TALLIX.INI names either file, else 2.
int clashErrorNumber(const FileClash& clash);
// Both roles and the host path, for the sysop.
platform::Diagnostic clashDiagnostic(const platform::DosDrives& drives, const FileClash& clash);

// Raises the run's error for it.
[[noreturn]] void failOnClash(const platform::DosDrives& drives, const FileClash& clash);

}  // namespace counter
