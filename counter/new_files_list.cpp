/*
 * Builds the new-files list as CRLF text: the title, the span of days and the totals, then, under
 * each conference with new entries, each such directory's heading and its entries' list lines.
 * newEntries returns pointers into the directory's own entries, so they stay valid only while the
 * report does.
 */
#include "counter/new_files_list.h"

#include "counter/menu_file.h"

namespace counter {

// The span includes today: with 7 days and today 100, it starts at day 94.
int64_t firstNewDay(int64_t today, int days) { return today - (days - 1); }

std::vector<const LibraryEntry*> newEntries(const LibraryDirectory& directory) {
  std::vector<const LibraryEntry*> found;
  for (const LibraryEntry& e : directory.entries)
    if (e.isNew) found.push_back(&e);
  return found;
}

std::string buildNewFilesList(const NewFilesReport& report) {
  int64_t files = 0;
  // All new entries are gathered first, so the count and Kb in the header cover the whole list.
  std::vector<const LibraryEntry*> all;
  for (const auto& conference : report.conferences)
    for (const auto& directory : conference.directories)
      for (const LibraryEntry* e : newEntries(directory)) all.push_back(e);
  files = static_cast<int64_t>(all.size());

  std::string out;
  auto line = [&out](std::string_view text) {
    out += text;
    out += "\r\n";
  };
  line(report.title);
  line("New files of the last " + std::to_string(report.days) + " days");
  line(dateText(firstNewDay(report.today, report.days)) + " to " + dateText(report.today));
  line(formatWithCommas(files) + " files, " + formatWithCommas(kbOf(all)) + " Kb");
  line("");
  // With no new entry, the header is followed only by this line.
  if (all.empty()) {
    line("No new files.");
    return out;
  }
  for (const auto& conference : report.conferences) {
    // A conference's heading comes before its first directory with new entries, so a conference
    // without any gets no heading at all.
    bool headed = false;
    for (const auto& directory : conference.directories) {
      std::vector<const LibraryEntry*> entries = newEntries(directory);
      if (entries.empty()) continue;
      if (!headed) {
        line("Conference: " + conference.name);
        line("");
        headed = true;
      }
      line("Directory " + std::to_string(directory.number) + ": " + directory.description);
      for (const LibraryEntry* e : entries)
        for (const std::string& l : e->listLines) line(l);
      line("");
    }
  }
  return out;
}

}  // namespace counter
