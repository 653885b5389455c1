// Archiving the combined list: the archiver's option text chosen from its
// configured name, and the run of the archiver inside the archiving window.
#pragma once

#include <string>
#include <string_view>

#include "counter/display.h"
#include "platform/child_process.h"
#include "platform/dos_drives.h"

namespace counter {

struct ArchiverChoice {
  std::string programName;  // the configured name, less the table's extension
  std::string option;       // "-a", "/A /WA" or "a"
};

// Looks the configured name up in the archiver table (whole and
// case-sensitive) and removes the row's extension from it.
ArchiverChoice selectArchiver(std::string_view configuredName);

// Deletes the first occurrence of `text` from `name`; false when there is none.
bool removeFirst(std::string_view text, std::string& name);

// How long the archiver may run before its process group is ended: long
// enough for any list, short enough that a hung archiver does not run into
// the next night's run.
inline constexpr platform::ChildTimeLimit kDefaultArchiverTimeLimit{30 * 60};
inline constexpr platform::ChildTimeLimit kMaxArchiverTimeLimit{7 * 24 * 60 * 60};

// The time limit TALLIX_ARCHIVER_TIMEOUT gives: whole seconds, at most
// kMaxArchiverTimeLimit; unset, empty, 0 or anything but digits: the default.
platform::ChildTimeLimit archiverTimeLimit(const char* text);

struct ArchiveJob {
  ArchiverChoice archiver;
  std::string archivePath;   // DOS path
  std::string listFilePath;  // DOS path
  platform::ChildTimeLimit timeLimit = kDefaultArchiverTimeLimit;
};

// Runs the archiver on the combined list in the archiving window: the
// program found along the DOS search rules (platform/program_search.h), given
// the option's words and the host paths of the archive and the list. Its
// output is drawn in the window (or, without a screen, goes straight to
// standard output and error). Never ends the run: a start failure or a
// non-zero status is shown, held for up to 180 ticks, and then ignored.
void runArchiver(const ArchiveJob& job, RunDisplay& display, const platform::DosDrives& drives);

}  // namespace counter
