// One directory counted again after an upload, and what depends on it put in
// place through the run's write path, each file byte for byte what a full
// run at the same minute writes: the directory's .HDR file; its conference's
// menu, the other rows from the counts held; and, with the web library on
// and the directory in the lists, its conference's pages (every directory of
// the conference read again: the conference's page holds them all),
// index.html, and new.html with its feed new.xml when the new-files list is
// on. The combined list, the new-files list, their archives and the audit
// report are left to full runs.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "counter/display.h"
#include "counter/error_table.h"
#include "counter/watch/held_board.h"
#include "platform/dos_drives.h"

namespace counter {

struct UpdateWritten {
  std::vector<std::string> files;  // DOS paths put in place, web pages apart
  int webPages = 0;
  // The web library's pages could not be made or put in place: none of
  // them went in, the .HDR file and the menu did.
  std::optional<RunError> libraryFailure;
};

// Counts directory `index` of `held` again at `at` and puts in place what
// depends on it; the counts and new entries held follow. A RunError when it
// cannot, with the number a run would end with; nothing of it is put in
// place then and nothing held changes. As in a run, the web library's pages
// go in after the .HDR file and the menu, and a failure of theirs leaves
// only them out (UpdateWritten::libraryFailure). A skipped DIR file ([run]
// unreadable-dir-files = skip) is said through `report`. The caller holds
// the board lock.
UpdateWritten updateDirectory(const platform::DosDrives& drives, HeldBoard& held, size_t index,
                              const std::tm& at, RunReport& report,
                              const std::string& program = "tallix");

}  // namespace counter
