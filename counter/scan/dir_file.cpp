/*
 * Opens a directory's DIR file and then scans it, turning each failure into the run's error exit.
 * openDirFile comes first; the file it returns is passed to scanDirFile, which scans the lines,
 * checks the read and then closes the file.
 */
#include "counter/scan/dir_file.h"

#include <string>

#include "counter/error_table.h"

namespace counter {

std::optional<platform::DosFile> openDirFile(const platform::DosDrives& drives,
                                             const BoardPlan& plan,
                                             const PlannedConference& conference,
                                             const PlannedDirectory& directory,
                                             platform::Diagnostic& skipped) {
  auto file = platform::DosFile::open(drives, directory.dirPath, platform::OpenMode::ReadBinary);
  if (file) return std::move(*file);
  // Under the skip rule, the reason goes to `skipped` and no file comes back; nothing is raised
  // for this directory.
  if (plan.skipsUnreadableDirFiles()) {
    skipped = skippedDirFileDiagnostic(drives, conference, directory, file.error());
    return std::nullopt;
  }
  failOnFile(drives, kErrOpeningDirFile, "cannot open DIR file", directory.dirPath, file.error(),
             namedInRecord(conference.entry().dirListPath, directory.number));
}

ScanTotals scanDirFile(const platform::DosDrives& drives, const PlannedConference& conference,
                       const PlannedDirectory& directory, platform::DosFile& file,
                       Progress& progress, CombinedListSink* sink, ScanBuffer& buffer,
                       LineListener* lines) {
  ScanTotals totals = scanLines(file, progress, sink, buffer, lines);
  // The read is checked after the scan and before the close, so a count cut short by a failed read
  // is never returned as the directory's totals.
  if (file.readFailed())
    failOnFile(drives, kErrReading, "cannot read DIR file", directory.dirPath, file.error(),
               namedInRecord(conference.entry().dirListPath, directory.number));
  if (!file.close())
    failOnFile(drives, kErrClosing, "cannot close DIR file", directory.dirPath, file.error());
  return totals;
}

}  // namespace counter
