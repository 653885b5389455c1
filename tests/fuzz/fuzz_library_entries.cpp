// Fuzz target: the entries the new-files list and the web library gather
// from a DIR file's lines, and the list and pages made of them. Beside
// memory safety: every description reaches the pages, escaped, and every
// page stays under its size limit.
#include "counter/file_library.h"
#include "counter/new_files_list.h"
#include "counter/web_library.h"
#include "tests/fuzz/scratch_board.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzzing::bytesOf(data, size);
  common::StripList strip{true, {"SPAM"}};
  int64_t today = counter::dayNumber(2000, 1, 2);
  counter::EntryCollector collector(strip, counter::firstNewDay(today, 3), true);
  size_t start = 0;
  while (start < input.size()) {
    size_t lf = input.find('\n', start);
    size_t end = lf == std::string_view::npos ? input.size() : lf + 1;
    collector.onLine(counter::scannedLine(input.substr(start, end - start)));
    start = end;
  }
  counter::LibraryConference conference{0, "Fuzz", {}};
  conference.directories.push_back({1, "Dir", 0, 0, collector.takeEntries()});
  constexpr size_t kLimit = 8192;
  std::string site;
  for (const counter::WebPage& page : counter::conferencePages(conference, kLimit)) {
    FUZZ_EXPECT(page.html.size() <= kLimit);
    site += page.html;
  }
  for (const auto& entry : conference.directories[0].entries)
    for (const auto& text : entry.description)
      FUZZ_EXPECT(site.find(counter::htmlText(text)) != std::string::npos);
  counter::NewFilesReport report{"Title", 3, today, {conference}};
  counter::buildNewFilesList(report);
  counter::newFilesPages(report, kLimit);
  return 0;
}
