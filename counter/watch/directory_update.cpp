#include "counter/watch/directory_update.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "common/text.h"
#include "counter/error_table.h"
#include "counter/library/atom_feed.h"
#include "counter/library/library_outputs.h"
#include "counter/library/web_writer.h"
#include "counter/outputs/header_blocks.h"
#include "counter/outputs/menu_file.h"
#include "counter/outputs/status_text.h"
#include "counter/scan/dir_file.h"
#include "counter/scan/directory_scan.h"
#include "counter/scan/scan_events.h"
#include "platform/diagnostic.h"
#include "platform/dos_file.h"
#include "platform/output_batch.h"

namespace counter {
namespace {

using platform::DosFile;
using platform::OpenMode;

// What one update writes with and into.
struct Update {
  Update(const platform::DosDrives& d, const BoardPlan& p, RunReport& r, const std::string& name)
      : drives(d),
        plan(p),
        report(r),
        program(name),
        batch(d.fileSystem()),
        libraryBatch(d.fileSystem()) {}
  const platform::DosDrives& drives;
  const BoardPlan& plan;
  RunReport& report;
  const std::string& program;
  platform::OutputBatch batch;  // the .HDR file and the menu
  // The web library's pages, put in place after the callers' own files: a
  // failure there leaves them out, not the rest (as in a run).
  platform::OutputBatch libraryBatch;
  ScanBuffer buffer;
  FrameStrings frames;
  std::string statusText;
  UpdateWritten written;
};

// A directory's DIR file read as the run reads it: its lines to `lines`,
// its counts back; zeros and `skipped` when the skip rule passes it over.
DirectoryEnd countDirectory(Update& u, const PlannedConference& conference,
                            const PlannedDirectory& directory, LineListener* lines, bool& skipped) {
  platform::Diagnostic why;
  auto dirFile = openDirFile(u.drives, u.plan, conference, directory, why);
  skipped = !dirFile;
  if (skipped) {
    u.report.warn(platform::diagnosticText(u.program, why));
    return {};
  }
  NoProgress quiet;
  ScanTotals totals =
      scanDirFile(u.drives, conference, directory, *dirFile, quiet, nullptr, u.buffer, lines);
  return {totals.fileCount, totals.kbTotal};
}

// `text` written to `path` and handed to the update's batch.
void putInPlace(Update& u, const std::string& path, OpenMode mode, std::string_view kind,
                std::string_view text, std::string where = {}) {
  auto file = DosFile::openReplacing(u.drives, path, mode);
  if (!file)
    failOnFile(u.drives, kErrOpening, "cannot write " + std::string(kind), path, file.error(),
               std::move(where));
  if (!file->write(text) || !file->flush())
    failOnFile(u.drives, kErrWriting, "cannot write " + std::string(kind), path, file->error());
  if (!file->commitTo(u.batch))
    failOnFile(u.drives, kErrClosing, "cannot close " + std::string(kind), path, file->error());
  u.written.files.push_back(path);
}

void writeHeader(Update& u, const PlannedDirectory& directory, const HeldCount& count) {
  std::string kbText = formatWithCommas(count.kb);
  HeaderTexts texts{directory.number, directory.description, count.files, kbText};
  putInPlace(u, directory.dirPath + ".HDR", OpenMode::WriteText, "header file",
             buildHdrBlock(texts, u.plan.config, u.frames));
}

// The conference's menu, every row from the counts held.
void writeMenu(Update& u, const HeldBoard& held, size_t conferenceIndex) {
  const PlannedConference& conference = u.plan.conferences[conferenceIndex];
  const common::ConferenceEntry& entry = conference.entry();
  const common::ConfigRecord& config = u.plan.config;
  const std::string& path = entry.menuFilePath;
  auto menu = DosFile::openReplacing(u.drives, path, OpenMode::WriteText);
  if (!menu)
    failOnFile(u.drives, kErrOpening, "cannot write menu file", path, menu.error(),
               namedForConference(entry));
  writeMenuHeader(*menu, config, u.frames, entry.conferenceName);
  int64_t fileTotal = 0, kbTotal = 0;
  for (size_t d = 0; d < conference.directoryCount(); ++d) {
    PlannedDirectory directory = conference.directory(d);
    const HeldCount& count = held.count(held.indexOf({conferenceIndex, d}));
    writeDirectoryRow(*menu, config, directory.number, std::string(directory.description),
                      count.files, formatWithCommas(count.kb));
    fileTotal = saturatingAdd(fileTotal, count.files);
    kbTotal = saturatingAdd(kbTotal, count.kb);
  }
  writeConferenceTotals(*menu, config, fileTotal, kbTotal);
  if (!menu->commitTo(u.batch))
    failOnFile(u.drives, kErrClosing, "cannot close menu file", path, menu->error());
  u.written.files.push_back(path);
}

// A directory counted again: where it is held, its counts, and whether the
// skip rule passed it over.
struct FreshCount {
  size_t index = 0;
  HeldCount count;
  bool skipped = false;
};
using FreshCounts = std::vector<FreshCount>;

// Every directory of the conference in the lists read again for its pages;
// the conference's new entries come back in `newEntries` (none, or the
// conference with its directories that have new files).
FreshCounts writeConferencePages(Update& u, size_t conferenceIndex, const HeldBoard& held,
                                 const std::tm& at, std::vector<LibraryConference>& newEntries) {
  const PlannedConference& conference = u.plan.conferences[conferenceIndex];
  LibraryOutputs library(u.plan.settings, u.plan.strip, u.plan.config, u.statusText, at, u.drives,
                         &u.libraryBatch);
  library.beginConference(conference.entry());
  FreshCounts fresh;
  for (size_t d = 0; d < conference.directoryCount(); ++d) {
    PlannedDirectory directory = conference.directory(d);
    if (!directory.inLists) continue;
    std::string description(directory.description);
    library.beginDirectory(directory.number, description);
    bool skipped = false;
    DirectoryEnd end = countDirectory(u, conference, directory, &library.listener(), skipped);
    library.endDirectory(directory.number, description, end.fileCount, end.kbTotal);
    fresh.push_back({held.indexOf({conferenceIndex, d}), {end.fileCount, end.kbTotal}, skipped});
  }
  library.endConference();
  newEntries = library.newEntries();
  return fresh;
}

// The held new entries with the conference's own in its place (in table
// order), for new.html and the feed.
std::vector<LibraryConference> withConference(const std::vector<LibraryConference>& held,
                                              const common::ConferenceEntry& entry,
                                              std::vector<LibraryConference> fresh,
                                              const BoardPlan& plan) {
  std::vector<LibraryConference> out;
  bool placed = false;
  auto place = [&] {
    if (!placed)
      for (LibraryConference& conference : fresh) out.push_back(std::move(conference));
    placed = true;
  };
  size_t next = 0;  // in `held`, which is in table order too
  for (const auto& conference : plan.conferences) {
    if (&conference.entry() == &entry) {
      place();
      if (next < held.size() && held[next].number == entry.number) ++next;
      continue;
    }
    if (next < held.size() && held[next].number == conference.entry().number)
      out.push_back(held[next++]);
  }
  return out;
}

// The update's pages through the library's writer, counted for its line.
class CountedPages : public PageSink {
 public:
  CountedPages(WebLibraryWriter& writer, int& count) : writer_(writer), count_(count) {}
  void page(const WebPage& page) override {
    writer_.write(page);
    ++count_;
  }
  void partAwaitingCount(const WebPage& part) override {
    writer_.partAwaitingCount(part);
    ++count_;
  }
  void partsCounted(int parts, std::string_view listedNote) override {
    writer_.partsCounted(parts, listedNote);
  }

 private:
  WebLibraryWriter& writer_;
  int& count_;
};

void writeLibraryFront(Update& u, const HeldBoard& held,
                       const std::vector<LibraryConference>& newEntries, const std::tm& at) {
  const common::Settings& settings = u.plan.settings;
  WebLibraryWriter web(u.drives, settings.web.folder, &u.libraryBatch);
  CountedPages pages(web, u.written.webPages);
  LibraryFront front = libraryFront(settings, u.plan.config, u.statusText, at);
  int64_t today = dayNumber(at.tm_year + 1900, at.tm_mon + 1, at.tm_mday);
  NewFilesReport report{front.title, settings.newFiles.days, today, newEntries};
  writeFrontPages(pages, settings, front, report, held.summaries());
}

// The library's front pages, after the callers' files are in place; a
// failure leaves the pages out and is said with the update.
void writeLibrary(Update& u, HeldBoard& held, const common::ConferenceEntry& entry,
                  std::vector<LibraryConference> conferenceNew, const std::tm& at) {
  try {
    std::vector<LibraryConference> newEntries =
        withConference(held.newEntries(), entry, std::move(conferenceNew), u.plan);
    writeLibraryFront(u, held, newEntries, at);
    if (auto failure = u.libraryBatch.finish())
      failOnFile(u.drives, kErrClosing, "cannot put the new file in place", failure->dosPath,
                 failure->error);
    if (u.plan.newFilesOn()) held.newEntries() = std::move(newEntries);
  } catch (const RunError& failure) {
    u.written.libraryFailure = failure;
    u.libraryBatch.rollback();
    u.written.webPages = 0;
  }
}

}  // namespace

UpdateWritten updateDirectory(const platform::DosDrives& drives, HeldBoard& held, size_t index,
                              const std::tm& at, RunReport& report, const std::string& program) {
  const BoardPlan& plan = held.plan();
  Update u(drives, plan, report, program);
  u.statusText = buildStatusText(at);
  u.frames = buildFrameStrings(u.statusText, plan.config);
  DirectoryPlace place = held.placeOf(index);
  const PlannedConference& conference = plan.conferences[place.conference];
  PlannedDirectory directory = conference.directory(place.directory);

  // What is held changes only once everything is in place.
  FreshCounts fresh;
  std::vector<LibraryConference> conferenceNew;
  bool web = plan.webOn() && conference.included() && directory.inLists;
  if (web) {
    // The pages read the DIR file too: the header is made from that count.
    try {
      fresh = writeConferencePages(u, place.conference, held, at, conferenceNew);
    } catch (const RunError& failure) {
      // Counted again below on its own: a DIR file that cannot be read
      // fails the update there, anything else leaves the pages out.
      u.written.libraryFailure = failure;
      u.libraryBatch.rollback();
      fresh.clear();
      web = false;
    }
  }
  bool skipped = false;
  auto mine = std::find_if(fresh.begin(), fresh.end(),
                           [index](const FreshCount& f) { return f.index == index; });
  if (mine != fresh.end()) {
    skipped = mine->skipped;
  } else {
    DirectoryEnd end = countDirectory(u, conference, directory, nullptr, skipped);
    fresh.push_back({index, {end.fileCount, end.kbTotal}, skipped});
  }
  std::vector<std::pair<size_t, HeldCount>> before;
  for (const FreshCount& f : fresh)
    before.emplace_back(f.index, std::exchange(held.count(f.index), f.count));
  try {
    if (!skipped) writeHeader(u, directory, held.count(index));
    writeMenu(u, held, place.conference);
    if (auto failure = u.batch.finish())
      failOnFile(drives, kErrClosing, "cannot put the new file in place", failure->dosPath,
                 failure->error);
  } catch (...) {
    for (const auto& [where, count] : before) held.count(where) = count;
    throw;
  }
  if (web) writeLibrary(u, held, conference.entry(), std::move(conferenceNew), at);
  return std::move(u.written);
}

}  // namespace counter
