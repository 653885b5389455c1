// The new-files list: the entries of the last N days, per conference and
// directory, as a CR LF code page 437 text file callers download.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "counter/library/file_library.h"

namespace counter {

struct NewFilesReport {
  std::string title;  // the menu title, trimmed
  int days = 0;
  int64_t today = 0;  // the run's date as a day number
  // The included conferences with their new entries, in table order; those
  // without new entries may be there and are left out of the list.
  std::vector<LibraryConference> conferences;
};

// The first day that counts as new: days - 1 days before today.
int64_t firstNewDay(int64_t today, int days);

// The new entries of a directory, and of the whole report.
std::vector<const LibraryEntry*> newEntries(const LibraryDirectory& directory);
std::vector<const LibraryEntry*> allNewEntries(const NewFilesReport& report);

// Every directory with new entries, in report order, with those entries;
// `firstOfConference` for the first such directory of its conference.
using NewDirectoryVisitor =
    std::function<void(const LibraryConference& conference, const LibraryDirectory& directory,
                       const std::vector<const LibraryEntry*>& entries, bool firstOfConference)>;
void forEachNewDirectory(const NewFilesReport& report, const NewDirectoryVisitor& visit);

// The list's bytes:
//   title / "New files of the last N days" / "MM-DD-YYYY to MM-DD-YYYY" /
//   "<files> files, <Kb> Kb" / blank, then per conference with new entries
//   "Conference: <name>" and a blank line, per directory with new entries
//   "Directory <n>: <description>", its entries' lines and a blank line.
//   Without new entries, "No new files." follows the heading.
std::string buildNewFilesList(const NewFilesReport& report);

}  // namespace counter
