// A directory's DIR file as every reader of the board reads it (the run,
// --watch's updates, --audit): opened, or passed over by the skip rule;
// scanned to its end; closed. Each failure is raised with the run's error
// number, naming the file and where the directory was named.
#pragma once

#include <optional>

#include "counter/plan/board_plan.h"
#include "counter/scan/directory_scan.h"
#include "platform/diagnostic.h"
#include "platform/dos_drives.h"
#include "platform/dos_file.h"

namespace counter {

// The DIR file, open. When it cannot be opened and TALLIX.INI asks for
// unreadable DIR files to be skipped: nothing, and the line that says so in
// `skipped`. Else error 14.
std::optional<platform::DosFile> openDirFile(const platform::DosDrives& drives,
                                             const BoardPlan& plan,
                                             const PlannedConference& conference,
                                             const PlannedDirectory& directory,
                                             platform::Diagnostic& skipped);

// Its lines to `sink` and `lines`, its counts back; then closed. A read that
// failed (and was not retried to success) ended the lines early, so the
// count would be short: error 5. A failed close: error 4.
ScanTotals scanDirFile(const platform::DosDrives& drives, const PlannedConference& conference,
                       const PlannedDirectory& directory, platform::DosFile& file,
                       Progress& progress, CombinedListSink* sink, ScanBuffer& buffer,
                       LineListener* lines);

}  // namespace counter
