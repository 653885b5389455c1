// Archiving the combined list: the archiver's option text chosen from its
// configured name, and the run of the archiver inside the archiving window.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/archiver_choice.h"
#include "counter/display.h"
#include "platform/child_process.h"
#include "platform/diagnostic.h"
#include "platform/dos_drives.h"
#include "platform/replacement.h"
#include "platform/system_error.h"

namespace counter {

// The archiver's name and option text come from common/ (tallixcfg warns
// about the same choice).
using common::ArchiverChoice;
using common::removeFirst;
using common::selectArchiver;

// How long the archiver may run before its process group is ended: long
// enough for any list, short enough that a hung archiver does not run into
// the next night's run.
inline constexpr platform::ChildTimeLimit kDefaultArchiverTimeLimit{30 * 60};
inline constexpr platform::ChildTimeLimit kMaxArchiverTimeLimit{7 * 24 * 60 * 60};

// The time limit TALLIX_ARCHIVER_TIMEOUT gives: whole seconds, at most
// kMaxArchiverTimeLimit; unset, empty, 0 or anything but digits: the default.
platform::ChildTimeLimit archiverTimeLimit(const char* text);

// Runs the archiver with its argument vector in place of the program found
// along the search rules: for tests whose disk the child cannot see.
using ArchiverProgram = std::function<platform::ChildStatus(const std::vector<std::string>& argv)>;

struct ArchiveJob {
  ArchiverChoice archiver;
  std::string archivePath;   // DOS path
  std::string listFilePath;  // DOS path
  platform::ChildTimeLimit timeLimit = kDefaultArchiverTimeLimit;
  ArchiverProgram program{};  // empty: the archiver program itself
};

// Runs the archiver on the combined list in the archiving window: the
// program found along the DOS search rules (platform/program_search.h), given
// the option's words and the host paths of the archive and the list. It
// works on a copy of the archive in a scratch folder beside it
// (platform/scratch_copy.h), which replaces the archive once the archiver
// ends with 0: callers never fetch a half-written archive, and members a
// sysop added stay. Its output is drawn in the window (or, without a
// screen, goes straight to standard output and error). The archiver's own
// failures never end the run: an archive or list path that does not resolve
// (the archiver is then not started), a start failure or a non-zero status
// is shown, held for up to 180 ticks (a key wait asked of `questions`), and
// then ignored; what went wrong is returned for the diagnostic line.
// Tallix's own writes are the run's: a failure to make the copy (a full
// disk) or to put it in place is first offered to the critical-error
// handler, then ends the run (RunError 11 or 4), the archive as it was.
std::optional<platform::Diagnostic> runArchiver(const ArchiveJob& job, RunReport& display,
                                                RunQuestions& questions,
                                                const platform::DosDrives& drives);

// Where the archiver works: the archive (links followed, as every output)
// and the list on the host.
struct ArchivePaths {
  platform::ReplaceTarget archive;
  std::string listHostPath;
};
struct ArchivePathFailure {
  std::string dosPath;  // the archive's or the list's
  platform::SystemError error;
};
// The host paths of a job's archive and list, into `paths`; why not, when
// either does not resolve (an unmapped drive, a missing folder) or the
// archive's place holds no ordinary file.
std::optional<ArchivePathFailure> resolveArchivePaths(const ArchiveJob& job,
                                                      const platform::DosDrives& drives,
                                                      ArchivePaths& paths);

// The archiver's argument vector (name, option words, host paths of the
// archive it works on and the list), as runArchiver hands it over.
std::vector<std::string> archiverArguments(const ArchiveJob& job,
                                           const std::string& archiveHostPath,
                                           const std::string& listHostPath);

}  // namespace counter
