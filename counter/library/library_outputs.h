// The outputs TALLIX.INI turns on beside the combined list: the new-files
// list and the web file library. The run driver hands it each included
// conference and directory; it gathers their entries through the scan's line
// listener and passes each entry on as soon as it is whole: to the
// conference's web pages, which go out as they fill, and (when new) to the
// new-files list. Only the new entries are kept; the list, new.html, its
// feed new.xml and index.html are written at the end.
#pragma once

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/config_record.h"
#include "common/pcboard_inputs.h"
#include "common/settings_file.h"
#include "counter/library/atom_feed.h"
#include "counter/library/file_library.h"
#include "counter/library/web_writer.h"

namespace counter {

// The pages the library writes beside the conferences' own, at a run's end
// and after a --watch update alike: with the new-files list on, new.html
// (and its parts) and its feed new.xml; the stylesheet; index.html.
struct LibraryFront {
  std::string title;       // the menu title, trimmed
  std::string statusText;  // the "Last Update" status text
  FeedTexts feed;
};
LibraryFront libraryFront(const common::Settings& settings, const common::ConfigRecord& config,
                          std::string statusText, const std::tm& runDate);
void writeFrontPages(PageSink& pages, const common::Settings& settings, const LibraryFront& front,
                     const NewFilesReport& report, const std::vector<ConferenceSummary>& summaries);

class LibraryOutputs {
 public:
  // Whether a run with these settings makes either output ("/NL" turns
  // both off with the combined list).
  static bool wanted(const common::Settings& settings, bool listOn);

  LibraryOutputs(const common::Settings& settings, const common::StripList& strip,
                 const common::ConfigRecord& config, std::string statusText, const std::tm& runDate,
                 const platform::DosDrives& drives, platform::OutputBatch* outputs = nullptr);
  // Writes nothing: the web pages go to `pages` alone, so that a check can
  // count what a run would write.
  LibraryOutputs(const common::Settings& settings, const common::StripList& strip,
                 const common::ConfigRecord& config, std::string statusText, const std::tm& runDate,
                 const platform::DosDrives& drives, PageSink& pages);
  // The collector's sink points back here.
  LibraryOutputs(const LibraryOutputs&) = delete;
  LibraryOutputs& operator=(const LibraryOutputs&) = delete;

  LineListener& listener() { return collector_; }
  void beginConference(const common::ConferenceEntry& conference);
  // Before the scan of an included directory.
  void beginDirectory(int number, const std::string& description);
  // After the scan of an included directory, with the scan's counts.
  void endDirectory(int number, const std::string& description, int64_t fileCount, int64_t kbTotal);
  void endConference();
  // The included conferences with new entries so far, their new entries
  // only: what new.html and the feed are made of.
  const std::vector<LibraryConference>& newEntries() const { return withNewFiles_; }
  // The new-files list, new.html, index.html, the stylesheet; old pages of
  // conferences no longer included are removed.
  void finish();

 private:
  // What both kinds share; the page sink is each one's own.
  LibraryOutputs(const common::Settings& settings, const common::StripList& strip,
                 const common::ConfigRecord& config, std::string statusText, const std::tm& runDate,
                 const platform::DosDrives& drives, platform::OutputBatch* outputs,
                 bool writesFiles);

  const common::Settings& settings_;
  const platform::DosDrives& drives_;
  platform::OutputBatch* outputs_;  // where the outputs go in; each alone when null
  bool writesFiles_ = true;         // false: only counting the pages
  LibraryFront front_;
  int64_t today_;
  EntryCollector collector_;
  std::optional<WebLibraryWriter> web_;
  PageSink* pageSink_ = nullptr;  // the writer, or whoever counts; null without the library
  void takeEntry(LibraryEntry&& entry);
  std::optional<ConferencePageStream> pages_;  // the conference's web pages
  LibraryConference newInConference_;          // its new entries so far
  LibraryDirectory newInDirectory_;
  std::vector<LibraryConference> withNewFiles_;  // their new entries only
  std::vector<ConferenceSummary> summaries_;
};

}  // namespace counter
