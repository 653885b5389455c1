/*
 * Connects the scan's entry collector to the new-files list and the web library. The constructors
 * point the collector's sink at takeEntry. Each finished entry then goes to the current
 * conference's page stream, when pages are wanted, and only new entries are kept, first per
 * directory and then per conference. The driver calls beginConference, then beginDirectory and
 * endDirectory around each directory's scan, then endConference, and finish once after the last
 * conference. finish writes the list file when asked to write files, sends the front pages to the
 * page sink, and lets its own writer remove stale pages.
 */
#include "counter/library/library_outputs.h"

#include <algorithm>

#include "common/text.h"
#include "counter/error_table.h"
#include "counter/library/new_files_list.h"
#include "platform/dos_file.h"

namespace counter {
namespace {

// With the list off, nullopt makes the collector treat no entry as new.
std::optional<int64_t> newFrom(const common::Settings& settings, int64_t today) {
  if (!settings.newFiles.on()) return std::nullopt;
  // For example, 7 days on day 100 make day 94 the first new day.
  return firstNewDay(today, settings.newFiles.days);
}

// std::tm counts years from 1900 and months from 0.
int64_t dayOf(const std::tm& t) { return dayNumber(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday); }

}  // namespace

LibraryFront libraryFront(const common::Settings& settings, const common::ConfigRecord& config,
                          std::string statusText, const std::tm& runDate) {
  std::string title = common::trimmed(config.menuTitle());
  FeedTexts feed{title, settings.web.site, rfc3339Time(runDate), utcOffsetText(runDate)};
  return {std::move(title), std::move(statusText), std::move(feed)};
}

void writeFrontPages(PageSink& pages, const common::Settings& settings, const LibraryFront& front,
                     const NewFilesReport& report,
                     const std::vector<ConferenceSummary>& summaries) {
  // The new-files pages and the feed are written only with the list on. The stylesheet and index
  // go to the sink either way.
  if (settings.newFiles.on()) {
    for (const WebPage& page : newFilesPages(report)) pages.page(page);
    pages.page({std::string(kFeedName), newFilesFeed(front.feed, report)});
  }
  pages.page({std::string(kStylesheet), std::string(stylesheet())});
  IndexTexts texts{front.title, front.statusText, settings.newFiles.days};
  pages.page({std::string(kIndexPage), indexPage(texts, summaries)});
}

bool LibraryOutputs::wanted(const common::Settings& settings, bool listOn) {
  // Turning the combined list off turns off both outputs, whatever the settings say.
  return listOn && (settings.newFiles.on() || settings.web.on());
}

LibraryOutputs::LibraryOutputs(const common::Settings& settings, const common::StripList& strip,
                               const common::ConfigRecord& config, std::string statusText,
                               const std::tm& runDate, const platform::DosDrives& drives,
                               platform::OutputBatch* outputs, bool writesFiles)
    : settings_(settings),
      drives_(drives),
      outputs_(outputs),
      writesFiles_(writesFiles),
      front_(libraryFront(settings, config, std::move(statusText), runDate)),
      today_(dayOf(runDate)),
      collector_(strip, newFrom(settings, dayOf(runDate)), settings.web.on()) {
  // From here on each entry leaves the collector as soon as it is whole, so the collector holds
  // only one entry at a time.
  collector_.setSink([this](LibraryEntry&& entry) { takeEntry(std::move(entry)); });
}

LibraryOutputs::LibraryOutputs(const common::Settings& settings, const common::StripList& strip,
                               const common::ConfigRecord& config, std::string statusText,
                               const std::tm& runDate, const platform::DosDrives& drives,
                               platform::OutputBatch* outputs)
    : LibraryOutputs(settings, strip, config, std::move(statusText), runDate, drives, outputs,
                     true) {
  // web_ owns the writer and pageSink_ points into it. With the library off, both stay empty and
  // no pages are made.
  if (settings.web.on()) pageSink_ = &web_.emplace(drives, settings.web.folder, outputs);
}

LibraryOutputs::LibraryOutputs(const common::Settings& settings, const common::StripList& strip,
                               const common::ConfigRecord& config, std::string statusText,
                               const std::tm& runDate, const platform::DosDrives& drives,
                               PageSink& pages)
    : LibraryOutputs(settings, strip, config, std::move(statusText), runDate, drives, nullptr,
                     false) {
  // The caller's sink must outlive this object. With writesFiles false, finish skips the list
  // file.
  if (settings.web.on()) pageSink_ = &pages;
}

void LibraryOutputs::beginConference(const common::ConferenceEntry& conference) {
  // Emplacing replaces the previous conference's page stream, so endConference must come first.
  newInConference_ = LibraryConference{conference.number, conference.conferenceName, {}};
  if (pageSink_) pages_.emplace(conference.number, conference.conferenceName, *pageSink_);
}

void LibraryOutputs::beginDirectory(int number, const std::string& description) {
  newInDirectory_ = LibraryDirectory{number, description, 0, 0, {}};
  if (pages_) pages_->beginDirectory(number, description);
}

void LibraryOutputs::takeEntry(LibraryEntry&& entry) {
  // With the library on, the collector keeps every entry, so every entry reaches the pages; only
  // new entries are stored.
  if (pages_) pages_->addEntry(entry);
  if (entry.isNew) newInDirectory_.entries.push_back(std::move(entry));
}

void LibraryOutputs::endDirectory(int, const std::string&, int64_t fileCount, int64_t kbTotal) {
  // Flushing the collector first hands the directory's last entry to takeEntry before the record
  // is closed and moved.
  collector_.endDirectory();
  if (pages_) pages_->endDirectory(fileCount, kbTotal);
  newInDirectory_.fileCount = fileCount;
  newInDirectory_.kbTotal = kbTotal;
  // A directory without new entries is dropped. A kept one carries the scan's counts for the whole
  // directory, not counts of its new entries.
  if (!newInDirectory_.entries.empty())
    newInConference_.directories.push_back(std::move(newInDirectory_));
  // The moved-from record is reset so the next directory starts empty.
  newInDirectory_ = {};
}

void LibraryOutputs::endConference() {
  if (pages_) {
    // finish must run before pageOf, which finds an entry's page by directory number and row.
    summaries_.push_back(pages_->finish());
    // Only now is it known which page lists each entry.
    for (LibraryDirectory& d : newInConference_.directories)
      for (LibraryEntry& e : d.entries) e.page = pages_->pageOf(d.number, e.row);
    pages_.reset();
  }
  // Conferences without new entries are left out of the report.
  if (!newInConference_.directories.empty()) withNewFiles_.push_back(std::move(newInConference_));
  newInConference_ = {};
}

void LibraryOutputs::finish() {
  // withNewFiles_ is moved into the report, so newEntries() is empty afterwards and finish is
  // meant to run once.
  NewFilesReport report{front_.title, settings_.newFiles.days, today_, std::move(withNewFiles_)};
  if (settings_.newFiles.on() && writesFiles_) {
    auto file = platform::DosFile::openReplacing(drives_, settings_.newFiles.listPath,
                                                 platform::OpenMode::WriteBinary);
    const std::string& path = settings_.newFiles.listPath;
    const char* where = "the new-files list of TALLIX.INI";
    // Opening, writing and closing each report their own error code with the path and the settings
    // line.
    if (!file)
      failOnFile(drives_, kErrOpening, "cannot write new-files list", path, file.error(), where);
    if (!file->write(buildNewFilesList(report)) || !file->flush())
      failOnFile(drives_, kErrWriting, "cannot write new-files list", path, file->error(), where);
    // A null outputs_ commits this file on its own.
    if (!platform::commitOutput(*file, outputs_))
      failOnFile(drives_, kErrClosing, "cannot close new-files list", path, file->error(), where);
  }
  // Without a page sink, the run ends after the list file.
  if (!pageSink_) return;
  writeFrontPages(*pageSink_, settings_, front_, report, summaries_);
  // Only the run's own writer removes stale pages; a caller's counting sink skips this step.
  if (web_) web_->removeStalePages();
}

}  // namespace counter
