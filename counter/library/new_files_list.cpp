/*
 * Builds the text of the new-files list from a NewFilesReport as CR LF lines. A header gives the
 * title, the period, and the counts and Kb of all new entries. Each conference with new entries
 * follows, with a heading once and then each of its directories that holds new entries, listing
 * every entry's stored list lines. forEachNewDirectory is the walk this list shares with the feed.
 */
#include "counter/library/new_files_list.h"

#include "counter/outputs/menu_file.h"

namespace counter {

// The period includes today: 7 days on day 100 start at day 94, and 1 day means today only.
int64_t firstNewDay(int64_t today, int days) { return today - (days - 1); }

std::vector<const LibraryEntry*> newEntries(const LibraryDirectory& directory) {
  std::vector<const LibraryEntry*> found;
  for (const LibraryEntry& e : directory.entries)
    if (e.isNew) found.push_back(&e);
  return found;
}

std::vector<const LibraryEntry*> allNewEntries(const NewFilesReport& report) {
  std::vector<const LibraryEntry*> all;
  for (const auto& conference : report.conferences)
    for (const auto& directory : conference.directories)
      for (const LibraryEntry* e : newEntries(directory)) all.push_back(e);
  return all;
}

void forEachNewDirectory(const NewFilesReport& report, const NewDirectoryVisitor& visit) {
  for (const auto& conference : report.conferences) {
    // Only the conference's first directory with new entries gets true, so the conference heading
    // prints once.
    bool first = true;
    for (const auto& directory : conference.directories) {
      std::vector<const LibraryEntry*> entries = newEntries(directory);
      if (entries.empty()) continue;
      visit(conference, directory, entries, first);
      first = false;
    }
  }
}

std::string buildNewFilesList(const NewFilesReport& report) {
  std::vector<const LibraryEntry*> all = allNewEntries(report);
  std::string out;
  auto line = [&out](std::string_view text) {
    out += text;
    out += "\r\n";
  };
  line(report.title);
  line("New files of the last " + std::to_string(report.days) + " days");
  line(dateText(firstNewDay(report.today, report.days)) + " to " + dateText(report.today));
  // The Kb total sums each entry's size in thousands, as kbOf does for the scan.
  line(formatWithCommas(static_cast<int64_t>(all.size())) + " files, " +
       formatWithCommas(kbOf(all)) + " Kb");
  line("");
  // An empty report still gives the full header, then this single line.
  if (all.empty()) {
    line("No new files.");
    return out;
  }
  forEachNewDirectory(
      report, [&line](const LibraryConference& conference, const LibraryDirectory& directory,
                      const std::vector<const LibraryEntry*>& entries, bool first) {
        if (first) {
          line("Conference: " + conference.name);
          line("");
        }
        line("Directory " + std::to_string(directory.number) + ": " + directory.description);
        for (const LibraryEntry* e : entries)
          for (const std::string& l : e->listLines) line(l);
        line("");
      });
  return out;
}

}  // namespace counter
