/*
 * Builds the plan of a run and walks its files. planRun reads the configuration and settings, and
 * readBoard, called after it, reads the strip list, the conference file and each conference's
 * DIR.LST into the plan. Each conference keeps its directories packed into one string, with the
 * sizes of their fields alongside, and rebuilds a PlannedDirectory on demand. DIR.LST failures
 * stay with their conference rather than reaching the caller's handler, and boardRead is set only
 * when readBoard gets to its end. forEachInput and forEachOutput hand each file to a visitor in a
 * fixed order and stop as soon as it returns false.
 */
#include "counter/plan/board_plan.h"

#include <utility>

#include "counter/library/web_pages.h"
#include "platform/host_paths.h"

namespace counter {
namespace {

// A DIR.LST's failures, kept for its conference; the reader goes on.
class KeptFailures : public common::InputFailureHandler {
 public:
  // The handler keeps a reference to the conference, so it must not outlive it; readBoard makes
  // one per conference, inside its loop.
  explicit KeptFailures(PlannedConference& conference) : conference_(conference) {}
  void fail(common::InputFailure failure, const platform::Diagnostic& what) override {
    platform::Diagnostic d = what;
    // A failure that names no place is placed at the conference whose DIR.LST was being read.
    if (d.where.empty()) d.where = namedForConference(conference_.entry());
    conference_.addFailure({failure, std::move(d)});
  }

 private:
  PlannedConference& conference_;
};

// Counts the failures it passes on.
class CountedFailures : public common::InputFailureHandler {
 public:
  explicit CountedFailures(common::InputFailureHandler& next) : next_(next) {}
  void fail(common::InputFailure failure, const platform::Diagnostic& what) override {
    // The count goes up before the failure is passed on, so every failure is counted, whatever
    // `next_` does with it.
    ++count;
    next_.fail(failure, what);
  }
  int count = 0;

 private:
  common::InputFailureHandler& next_;
};

// The library's pages the web folder holds now, links included: a page that
// is a link is written through, so what it points at is an output too.
std::vector<std::string> pagesInFolder(const platform::DosDrives& drives,
                                       std::string_view dosFolder) {
  // An empty list is returned both when the folder has no host path and when it cannot be listed.
  std::vector<std::string> pages;
  auto host = drives.resolve(dosFolder);
  if (!host) return pages;
  auto names = drives.fileSystem().list(*host);
  if (!names) return pages;
  for (std::string& name : *names)
    if (isLibraryPageName(name)) pages.push_back(std::move(name));
  return pages;
}

// Closing separators are dropped first, so "C:\WEB\" and "INDEX" give "C:\WEB\INDEX", with a
// single backslash.
std::string webPath(const std::string& folder, std::string_view name) {
  std::string path = folder;
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path + "\\" + std::string(name);
}

}  // namespace

std::string namedInRecord(std::string_view dirListPath, int number) {
  return "named in " + std::string(dirListPath) + " record " + std::to_string(number);
}

std::string namedForConference(const common::ConferenceEntry& conference) {
  return "named in the conference file for conference '" + conference.conferenceName + "'";
}

// Keeps the closing backslash: "C:\PCB\DIR.LST" gives "C:\PCB\"; a path without a backslash gives
// an empty folder.
std::string_view PlannedConference::listFolder() const {
  std::string_view list = entry_.dirListPath;
  size_t slash = list.rfind('\\');
  return slash == std::string_view::npos ? std::string_view() : list.substr(0, slash + 1);
}

// The path, description and files folder are appended to `text_` one after another; only their
// start offset and their three sizes are kept per directory, and each size is stored in a single
// byte.
void PlannedConference::addDirectory(const common::DirListRecord& record, bool inLists) {
  common::DirectoryFields fields = common::directoryFields(record);
  std::string_view path = fields.dirPath;
  const std::string& description = fields.dirDescription;
  std::string folder = common::filesFolder(record);
  uint8_t flags = inLists ? kInLists : 0;
  std::string_view prefix = listFolder();
  // A path longer than the DIR.LST folder and inside it loses that prefix and gets kInListFolder:
  // with "C:\PCB\", "C:\PCB\DIR1" is stored as "DIR1". A path equal to the prefix is kept whole.
  if (!prefix.empty() && path.size() > prefix.size() && path.starts_with(prefix)) {
    path.remove_prefix(prefix.size());
    flags |= kInListFolder;
  }
  directories_.push_back({static_cast<uint32_t>(text_.size()), static_cast<uint8_t>(path.size()),
                          static_cast<uint8_t>(description.size()),
                          static_cast<uint8_t>(folder.size()), flags});
  text_ += path;
  text_ += description;
  text_ += folder;
}

// Called once a conference has all its directories, to drop the room left over from growing.
void PlannedConference::shrink() {
  text_.shrink_to_fit();
  directories_.shrink_to_fit();
}

// The number is the index plus one, so the first directory is 1, as in readBoard's numbering. With
// kInListFolder the DIR.LST folder goes back in front: "DIR1" becomes "C:\PCB\DIR1" again.
PlannedDirectory PlannedConference::directory(size_t index) const {
  const Fields& f = directories_[index];
  std::string_view text(text_);
  PlannedDirectory d;
  d.number = static_cast<int>(index) + 1;
  std::string_view path = text.substr(f.at, f.pathSize);
  if (f.flags & kInListFolder) d.dirPath = listFolder();
  d.dirPath += path;
  // The description and files folder follow the path in `text_`, at offsets given by the sizes
  // before them.
  d.description = text.substr(f.at + f.pathSize, f.descriptionSize);
  d.filesFolder = text.substr(f.at + f.pathSize + f.descriptionSize, f.folderSize);
  d.inLists = f.flags & kInLists;
  return d;
}

size_t BoardPlan::directoryCount() const {
  size_t count = 0;
  for (const auto& c : conferences) count += c.directoryCount();
  return count;
}

// The five top-level files come first; then each conference's DIR.LST comes, followed by its DIR
// files in record order. A false from the visitor ends the walk with false.
bool BoardPlan::forEachInput(const Visit& visit) const {
  std::string dir = pcboardDir();
  const PlannedFile top[] = {
      {FileKind::Configuration, "TALLIX.CFG", "TALLIX.CFG"},
      {FileKind::Settings, std::string(common::kSettingsFileName), "TALLIX.INI"},
      {FileKind::PcboardDat, common::pcboardDatPath(dir), "PCBOARD.DAT"},
      {FileKind::ConferenceFile, cnamesPath, "the conference file"},
      {FileKind::StripList, common::stripListPath(dir), "STRIPIT.CFG"},
  };
  for (const PlannedFile& f : top)
    if (!visit(f)) return false;
  for (const auto& conference : conferences) {
    const common::ConferenceEntry& c = conference.entry();
    if (!visit(
            {FileKind::DirList, c.dirListPath, "DIR.LST of conference '" + c.conferenceName + "'"}))
      return false;
    for (size_t i = 0; i < conference.directoryCount(); ++i) {
      PlannedDirectory d = conference.directory(i);
      if (!visit({FileKind::DirFile, std::string(d.dirPath),
                  "DIR file " + namedInRecord(c.dirListPath, d.number)}))
        return false;
    }
  }
  return true;
}

// The list and archive come first, and only with `listOn`. The audit report, the new-files outputs
// and the web outputs follow, then each conference's menu file and the header file of each DIR
// file.
bool BoardPlan::forEachOutput(const Visit& visit) const {
  if (listOn) {
    if (!visit(
            {FileKind::List, std::string(config.listFilePath()), "the list file of TALLIX.CFG"}) ||
        !visit({FileKind::Archive, std::string(config.archivePath()), "the archive of TALLIX.CFG"}))
      return false;
  }
  if (auditOn() && !visit({FileKind::AuditReport, settings.audit.reportPath,
                           "the audit report of TALLIX.INI", true}))
    return false;
  if (newFilesOn()) {
    if (!visit({FileKind::NewFilesList, settings.newFiles.listPath,
                "the new-files list of TALLIX.INI", true}))
      return false;
    if (!settings.newFiles.archivePath.empty() &&
        !visit({FileKind::NewFilesArchive, settings.newFiles.archivePath,
                "the new-files archive of TALLIX.INI", true}))
      return false;
  }
  if (webOn()) {
    const std::string& folder = settings.web.folder;
    const std::string page = "a page of the web folder of TALLIX.INI";
    if (!visit({FileKind::WebFolder, folder, "the web folder of TALLIX.INI", true})) return false;
    // The four fixed pages come first. After them comes one page for each included conference,
    // then every library page already in the folder, which can name a page a second time.
    for (std::string_view name : {kIndexPage, kStylesheet, kNewFilesPage, kFeedName})
      if (!visit({FileKind::WebPage, webPath(folder, name), page, true})) return false;
    for (const auto& conference : conferences)
      if (conference.included() &&
          !visit({FileKind::WebPage, webPath(folder, conferencePageName(conference.entry().number)),
                  page, true}))
        return false;
    for (const std::string& name : webFolderPages)
      if (!visit({FileKind::WebPage, webPath(folder, name), page, true})) return false;
  }
  for (const auto& conference : conferences) {
    const common::ConferenceEntry& c = conference.entry();
    if (!visit({FileKind::Menu, c.menuFilePath, "menu file " + namedForConference(c)}))
      return false;
    for (size_t i = 0; i < conference.directoryCount(); ++i) {
      PlannedDirectory d = conference.directory(i);
      if (!visit({FileKind::Header, std::string(d.dirPath) + ".HDR",
                  "header file of the DIR file " + namedInRecord(c.dirListPath, d.number)}))
        return false;
    }
  }
  return true;
}

// Gives the words that reports use for a kind, such as "cannot write header file".
std::string_view fileKindName(FileKind kind) {
  switch (kind) {
    case FileKind::Menu:
      return "menu file";
    case FileKind::Header:
      return "header file";
    case FileKind::List:
      return "combined list file";
    case FileKind::Archive:
      return "archive";
    case FileKind::NewFilesList:
      return "new-files list";
    case FileKind::NewFilesArchive:
      return "new-files archive";
    case FileKind::AuditReport:
      return "audit report";
    case FileKind::WebFolder:
      return "web folder";
    case FileKind::WebPage:
      return "web page";
    case FileKind::Configuration:
      return "configuration file";
    case FileKind::Settings:
      return "settings file";
    case FileKind::PcboardDat:
      return "PCBOARD.DAT";
    case FileKind::ConferenceFile:
      return "conference file";
    case FileKind::StripList:
      return "strip list";
    case FileKind::DirList:
      return "DIR.LST";
    case FileKind::DirFile:
      return "DIR file";
  }
  // Reached only by a value outside the named kinds.
  return "file";
}

// Replays a conference's kept DIR.LST failures into another handler, in the order they were kept.
void reportDirListFailures(const PlannedConference& conference,
                           common::InputFailureHandler& onFailure) {
  for (const PlanFailure& f : conference.dirListFailures()) onFailure.fail(f.failure, f.what);
}

platform::Diagnostic skippedDirFileDiagnostic(const platform::DosDrives& drives,
                                              const PlannedConference& conference,
                                              const PlannedDirectory& directory,
                                              const platform::SystemError& error) {
  platform::Diagnostic what =
      platform::fileDiagnostic(drives, "skipping DIR file", directory.dirPath, error);
  what.where = namedInRecord(conference.entry().dirListPath, directory.number);
  return what;
}

namespace {

// "conferences 0 to 5", "conferences 0, 2 and 7", "no conferences".
std::string conferencesText(const BoardPlan& plan) {
  // Numbers are taken in table order. They form a run only when each is one more than the one
  // before: 0, 1, 2 gives "conferences 0 to 2", and 0, 2, 7 gives "conferences 0, 2 and 7".
  std::vector<int> numbers;
  for (const auto& c : plan.conferences) numbers.push_back(c.entry().number);
  if (numbers.empty()) return "no conferences";
  bool run = true;
  for (size_t i = 1; i < numbers.size(); ++i) run = run && numbers[i] == numbers[i - 1] + 1;
  // Tested before the run, since a single number would also count as a run and give "conferences 0
  // to 0".
  if (numbers.size() == 1) return "conference " + std::to_string(numbers[0]);
  if (run)
    return "conferences " + std::to_string(numbers.front()) + " to " +
           std::to_string(numbers.back());
  std::string text = "conferences ";
  for (size_t i = 0; i < numbers.size(); ++i)
    text += (i == 0 ? "" : i + 1 == numbers.size() ? " and " : ", ") + std::to_string(numbers[i]);
  return text;
}

// A linear search whose first match wins, or null when no conference has the number.
const PlannedConference* conferenceNumbered(const BoardPlan& plan, int number) {
  for (const auto& c : plan.conferences)
    if (c.entry().number == number) return &c;
  return nullptr;
}

}  // namespace

// Warns about [lists] exclusions that name no conference or directory the board has, each warning
// citing the line of TALLIX.INI it came from.
std::vector<std::string> unmatchedExclusionWarnings(const BoardPlan& plan) {
  const common::ListSettings& lists = plan.settings.lists;
  std::vector<std::string> warnings;
  auto where = [](int line, const char* name) {
    return std::string(common::kSettingsFileName) + " line " + std::to_string(line) + ": [lists] " +
           name;
  };
  for (int number : lists.excludedConferences)
    if (!conferenceNumbered(plan, number))
      warnings.push_back(where(lists.excludedConferencesLine, "exclude-conferences") +
                         " names conference " + std::to_string(number) +
                         ", which the board does not have (it has " + conferencesText(plan) + ")");
  for (const auto& [conference, directory] : lists.excludedDirectories) {
    std::string named = where(lists.excludedDirectoriesLine, "exclude-directories") +
                        " names directory " + std::to_string(conference) + ":" +
                        std::to_string(directory);
    const PlannedConference* c = conferenceNumbered(plan, conference);
    if (!c)
      warnings.push_back(named + ", but the board has no conference " + std::to_string(conference) +
                         " (it has " + conferencesText(plan) + ")");
    else if (c->dirListFailures().empty() &&
             (directory < 1 || static_cast<size_t>(directory) > c->directoryCount()))
      warnings.push_back(named + ", but conference " + std::to_string(conference) + " has " +
                         std::to_string(c->directoryCount()) +
                         (c->directoryCount() == 1 ? " directory" : " directories"));
  }
  return warnings;
}

// Failures in the configuration go to `onFailure`. A settings problem is only kept in the plan,
// and its callers decide what it means.
BoardPlan planRun(const platform::DosDrives& drives, bool listOn,
                  common::InputFailureHandler& onFailure) {
  BoardPlan plan;
  plan.listOn = listOn;
  plan.config = common::readConfiguration(drives, onFailure);
  common::SettingsResult settings = common::readSettings(drives);
  plan.settings = std::move(settings.settings);
  plan.settingsProblem = std::move(settings.problem);
  return plan;
}

void readBoard(const platform::DosDrives& drives, BoardPlan& plan,
               common::InputFailureHandler& onFailure) {
  std::string pcboardDir = plan.pcboardDir();
  plan.strip = common::readStripList(drives, pcboardDir);
  // The wrapper lets readBoard see whether finding the conference file failed, while every failure
  // still reaches `onFailure`.
  CountedFailures counted(onFailure);
  plan.cnamesPath = common::findConferenceFile(drives, common::pcboardDatPath(pcboardDir), counted);
  if (counted.count > 0) return;  // no conference file to read
  common::ConferenceTable table = common::loadConferenceTable(drives, plan.cnamesPath, onFailure);
  const common::ListSettings& lists = plan.settings.lists;
  // With room reserved for every entry, emplace_back never moves the conferences, so the reference
  // taken from it stays valid through each pass of the loop.
  plan.conferences.reserve(table.size());
  for (auto& entry : table) {
    bool included = lists.conferenceIncluded(entry.number, entry.isPublic);
    // The number and DIR.LST path are copied here, because the entry is moved into the conference
    // on the next line.
    int conferenceNumber = entry.number;
    std::string dirListPath = entry.dirListPath;
    PlannedConference& conference = plan.conferences.emplace_back(std::move(entry), included);
    KeptFailures failures(conference);
    common::DirectoryList records = common::loadDirectoryList(drives, dirListPath, failures);
    // A conference whose DIR.LST failed keeps no directories, and so has no DIR files to check or
    // write headers for.
    if (!conference.dirListFailures().empty()) continue;
    // `number` goes up only while the conference is included, since && skips the call otherwise;
    // directories of an excluded conference are never in the lists.
    int number = 1;
    for (const auto& record : records)
      conference.addDirectory(record,
                              included && lists.directoryIncluded(conferenceNumber, number++));
    conference.shrink();
  }
  // Library pages already in the web folder are kept, so forEachOutput can hand them on as outputs
  // too.
  if (plan.webOn()) plan.webFolderPages = pagesInFolder(drives, plan.settings.web.folder);
  // Set only here, so a board whose conference file could not be found is left unread.
  plan.boardRead = true;
}

}  // namespace counter
