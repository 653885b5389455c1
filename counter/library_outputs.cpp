/*
 * Gathers each conference's directories and entries into current_. At the conference's end it
 * writes that conference's pages and keeps its summary, then keeps only the new entries for the
 * new-files list. finish writes the text list, the new-files pages, the stylesheet and the index,
 * and then removes stale pages. The expected order is beginConference, then endDirectory for each
 * directory, then endConference for each conference, and finish once at the end.
 */
#include "counter/library_outputs.h"

#include <algorithm>

#include "common/text.h"
#include "counter/error_table.h"
#include "counter/new_files_list.h"
#include "platform/dos_file.h"

namespace counter {
namespace {

// nullopt when the list is off. Otherwise, with 7 days and today N, the first new day is N-6.
std::optional<int64_t> newFrom(const common::Settings& settings, int64_t today) {
  if (!settings.newFiles.on()) return std::nullopt;
  return firstNewDay(today, settings.newFiles.days);
}

// tm_year counts from 1900 and tm_mon from 0, hence the offsets.
int64_t dayOf(const std::tm& t) { return dayNumber(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday); }

}  // namespace

bool LibraryOutputs::wanted(const common::Settings& settings, bool listOn) {
  return listOn && (settings.newFiles.on() || settings.web.on());
}

LibraryOutputs::LibraryOutputs(const common::Settings& settings, const common::StripList& strip,
                               const common::ConfigRecord& config, std::string statusText,
                               const std::tm& runDate, const platform::DosDrives& drives)
    : settings_(settings),
      drives_(drives),
      title_(common::trimmed(config.menuTitle())),
      statusText_(std::move(statusText)),
      today_(dayOf(runDate)),
      collector_(strip, newFrom(settings, dayOf(runDate)), settings.web.on()) {
  // web_ exists only when the web library is on, and every web step checks for it.
  if (settings.web.on()) web_.emplace(drives, settings.web.folder);
}

void LibraryOutputs::beginConference(const common::ConferenceEntry& conference) {
  current_ = LibraryConference{conference.number, conference.conferenceName, {}};
}

void LibraryOutputs::endDirectory(int number, const std::string& description, int64_t fileCount,
                                  int64_t kbTotal) {
  current_.directories.push_back(
      LibraryDirectory{number, description, fileCount, kbTotal, collector_.takeEntries()});
}

void LibraryOutputs::endConference() {
  if (web_) {
    // The whole conference is held in memory and its pages are made at once by conferencePages.
    for (const WebPage& page : conferencePages(current_)) web_->write(page);
    summaries_.push_back(summaryOf(current_));
  }
  // Without the list, current_ stays as it is until the next beginConference replaces it.
  if (!settings_.newFiles.on()) return;
  // Only the new entries are kept past their conference.
  for (auto& directory : current_.directories)
    std::erase_if(directory.entries, [](const LibraryEntry& e) { return !e.isNew; });
  // Directories without a new entry go, and then a conference with none left, so the report holds
  // only what it lists.
  std::erase_if(current_.directories, [](const LibraryDirectory& d) { return d.entries.empty(); });
  if (!current_.directories.empty()) withNewFiles_.push_back(std::move(current_));
  current_ = {};
}

void LibraryOutputs::finish() {
  // withNewFiles_ is moved out, so finish works only once.
  NewFilesReport report{title_, settings_.newFiles.days, today_, std::move(withNewFiles_)};
  if (settings_.newFiles.on()) {
    auto file = platform::DosFile::openReplacing(drives_, settings_.newFiles.listPath,
                                                 platform::OpenMode::WriteBinary);
    if (!file) throw RunError(kErrOpening);
    if (!file->write(buildNewFilesList(report)) || !file->flush()) throw RunError(kErrWriting);
    if (!file->close()) throw RunError(kErrClosing);
  }
  if (!web_) return;
  if (settings_.newFiles.on())
    for (const WebPage& page : newFilesPages(report)) web_->write(page);
  web_->write({std::string(kStylesheet), std::string(stylesheet())});
  IndexTexts texts{title_, statusText_, settings_.newFiles.days};
  web_->write({std::string(kIndexPage), indexPage(texts, summaries_)});
  // Last, so that every page of this run is already in the written set and spared.
  web_->removeStalePages();
}

}  // namespace counter
