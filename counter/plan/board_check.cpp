#include "counter/plan/board_check.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "common/config_record.h"
#include "common/pcboard_inputs.h"
#include "common/settings_file.h"
#include "common/strip_list.h"
#include "counter/error_table.h"
#include "counter/library/library_outputs.h"
#include "counter/library/web_pages.h"
#include "counter/outputs/archiver.h"
#include "counter/outputs/menu_file.h"
#include "counter/outputs/status_text.h"
#include "counter/plan/board_plan.h"
#include "counter/plan/output_guard.h"
#include "counter/run_driver.h"
#include "counter/scan/directory_scan.h"
#include "counter/watch/watch_check.h"
#include "platform/dos_file.h"
#include "platform/folders.h"
#include "platform/host_paths.h"
#include "platform/program_search.h"

namespace counter {
namespace {

using platform::DosFile;
using platform::OpenMode;

// Each reader failure becomes a problem with the number a run would end
// with; the reader then goes on as far as it can.
class CollectedFailures : public common::InputFailureHandler {
 public:
  explicit CollectedFailures(CheckReport& report) : report_(report) {}
  void fail(common::InputFailure failure, const platform::Diagnostic& what) override {
    platform::Diagnostic d = what;
    if (d.where.empty()) d.where = where;
    report_.addProblem(errorNumberFor(failure), std::move(d));
    ++count;
  }
  std::string where;
  int count = 0;

 private:
  CheckReport& report_;
};

struct Tally {
  int64_t conferences = 0, directories = 0, files = 0, kb = 0;
  int64_t newFiles = 0, replacedFiles = 0;
  std::map<FileKind, int64_t> outputs;  // written or replaced, by kind
  int64_t skipped = 0;                  // unreadable DIR files a run would skip
};

// "a run would write 3 new files and replace 1 (2 menu files, ...)".
std::string outputsLine(const Tally& tally) {
  auto counted = [](int64_t n, std::string_view noun) {
    return std::to_string(n) + " " + std::string(noun) + (n == 1 ? "" : "s");
  };
  std::string line = "a run would write " + counted(tally.newFiles, "new file") + " and replace " +
                     std::to_string(tally.replacedFiles);
  std::string kinds;
  for (const auto& [kind, n] : tally.outputs)
    kinds += (kinds.empty() ? "" : ", ") + counted(n, fileKindName(kind));
  return kinds.empty() ? line : line + " (" + kinds + ")";
}

// A diagnostic as the text of a warning line: without the program's name.
std::string warningText(const platform::Diagnostic& what) {
  std::string line = platform::diagnosticText("", what);
  return line.substr(2, line.find('\n') - 2);
}

// The DOS folder of a DOS path, for the per-folder summaries.
std::string folderOf(std::string_view dosPath) {
  size_t slash = dosPath.rfind('\\');
  if (slash == std::string_view::npos) return "the current folder";
  return std::string(dosPath.substr(0, slash == 2 && dosPath[1] == ':' ? 3 : slash));
}

// The outputs a run would replace, each a problem (error 2) when it could
// not: one per folder and reason, the first file named and the others
// counted (a board checked as another user would otherwise get a line for
// every header file).
class OutputCheck {
 public:
  OutputCheck(const platform::DosDrives& drives, CheckReport& report, Tally& tally)
      : drives_(drives), report_(report), tally_(tally) {}

  void check(std::string_view dosPath, FileKind kind, std::string where = {}) {
    platform::ReplaceProbe probe = platform::probeReplacing(drives_, dosPath);
    if (probe.error == 0) {
      count(kind, probe.exists);
      return;
    }
    std::string folder = folderOf(dosPath);
    auto key = std::make_pair(platform::foldDosName(folder), probe.error);
    if (auto group = groups_.find(key); group != groups_.end()) {
      ++group->second.more;
      return;
    }
    platform::Diagnostic what = platform::fileDiagnostic(
        drives_, "cannot write " + std::string(fileKindName(kind)), dosPath, probe.error);
    what.where = std::move(where);
    groups_[key] = {report_.addProblem(kErrOpening, std::move(what)), 0, folder};
  }

  // An output a run would write: new, or in place of an old file.
  void count(FileKind kind, bool replacing) {
    ++(replacing ? tally_.replacedFiles : tally_.newFiles);
    ++tally_.outputs[kind];
  }

  // An output only counted: its problems are another check's to report.
  void countOnly(std::string_view dosPath, FileKind kind) {
    if (dosPath.empty()) return;
    platform::ReplaceProbe probe = platform::probeReplacing(drives_, dosPath);
    if (probe.error == 0) count(kind, probe.exists);
  }

  // The counts of the files behind each problem's first.
  void finish() {
    for (auto& [key, group] : groups_) {
      if (group.more == 0) continue;
      platform::Diagnostic& what = report_.problemAt(group.problem).what;
      std::string more = "and " + std::to_string(group.more) + " more file" +
                         (group.more == 1 ? "" : "s") + " in " + group.folder +
                         " that cannot be written for the same reason";
      what.where = what.where.empty() ? more : what.where + "; " + more;
    }
  }

 private:
  struct Group {
    size_t problem;
    int more;
    std::string folder;
  };
  const platform::DosDrives& drives_;
  CheckReport& report_;
  Tally& tally_;
  std::map<std::pair<std::string, int>, Group> groups_;
};

// Two host files that answer one DOS name (Dir1 beside DIR1, a copy made
// on the host): the run takes one, the board may take the other.
class SameNameCheck {
 public:
  SameNameCheck(const platform::DosDrives& drives, CheckReport& report)
      : drives_(drives), report_(report) {}

  // The file `dosPath` names, and each folder on its way up to its drive's
  // root (PCB/Main/ beside PCB/MAIN/: a run writes into one, the board may
  // read the other).
  void check(std::string_view dosPath) {
    auto host = drives_.resolve(dosPath);
    if (!host) return;
    checkName(platform::parentOf(*host), platform::nameOf(*host), dosPath, "host files");
    std::string root = rootOf(dosPath);
    if (root.empty()) return;
    std::string dosFolder(dosPath);
    std::string hostFolder = platform::parentOf(*host);
    while (hostFolder.size() > root.size() && hostFolder.starts_with(root)) {
      size_t cut = dosFolder.rfind('\\');
      if (cut == std::string::npos || (cut == 2 && dosFolder[1] == ':')) return;
      dosFolder.resize(cut);
      checkName(platform::parentOf(hostFolder), platform::nameOf(hostFolder), dosFolder,
                "host folders");
      hostFolder = platform::parentOf(hostFolder);
    }
  }

 private:
  // The host folder of the path's drive, without a closing '/'.
  std::string rootOf(std::string_view dosPath) const {
    char drive = dosPath.size() >= 2 && dosPath[1] == ':' ? dosPath[0] : drives_.currentDrive();
    if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 'a' + 'A');
    std::string root = drives_.driveRoot(drive);
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
  }

  // Warns once when `name` has other spellings in `folder`.
  void checkName(const std::string& folder, const std::string& name, std::string_view dosPath,
                 const char* what) {
    auto listed = folders_.find(folder);
    if (listed == folders_.end()) {
      std::map<std::string, std::vector<std::string>> byName;
      if (auto names = drives_.fileSystem().list(folder))
        for (std::string& n : *names) byName[platform::foldDosName(n)].push_back(n);
      // Only names with two spellings or more are kept: a board's folders
      // hold hundreds of thousands of names, and all but a few are spelt once.
      std::erase_if(byName, [](const auto& entry) { return entry.second.size() < 2; });
      listed = folders_.emplace(folder, std::move(byName)).first;
    }
    std::string folded = platform::foldDosName(name);
    auto sameNames = listed->second.find(folded);
    if (sameNames == listed->second.end() || sameNames->second.size() < 2) return;
    if (!warned_.insert(folder + "/" + folded).second) return;
    std::vector<std::string> spelt = sameNames->second;
    std::sort(spelt.begin(), spelt.end());
    std::string names;
    for (const std::string& n : spelt) names += (names.empty() ? "" : ", ") + n;
    report_.addWarning(std::string(dosPath) + " answers to " +
                       std::to_string(sameNames->second.size()) + " " + what + " in " + folder +
                       " (" + names + "); a run uses " + name +
                       ", the board may use another: keep one of them");
  }

  const platform::DosDrives& drives_;
  CheckReport& report_;
  std::map<std::string, std::map<std::string, std::vector<std::string>>> folders_;
  std::set<std::string> warned_;
};

// The names of the web pages a run's library would write.
class PageNames : public PageSink {
 public:
  void page(const WebPage& page) override { names.push_back(page.name); }
  void partAwaitingCount(const WebPage& part) override { names.push_back(part.name); }
  void partsCounted(int, std::string_view) override {}
  std::vector<std::string> names;
};

struct Checks {
  OutputCheck& outputs;
  SameNameCheck& sameNames;
  bool skipUnreadable;      // [run] unreadable-dir-files = skip
  LibraryOutputs* library;  // counting the web pages, when a run makes them
};

// The library's view of a directory, as a run gives it: the directory's
// lines when `lines`, none when its DIR file would be skipped.
void libraryDirectory(Checks& checks, const PlannedConference& conference,
                      const PlannedDirectory& directory, DosFile* dir, ScanTotals& totals) {
  NoProgress progress;
  bool listed = checks.library && conference.included() && directory.inLists;
  if (listed) checks.library->beginDirectory(directory.number, std::string(directory.description));
  if (dir)
    totals = scanLines(*dir, progress, nullptr, listed ? &checks.library->listener() : nullptr);
  if (listed)
    checks.library->endDirectory(directory.number, std::string(directory.description),
                                 totals.fileCount, totals.kbTotal);
}

void checkDirectory(const platform::DosDrives& drives, CheckReport& report, Tally& tally,
                    Checks& checks, const PlannedConference& conference,
                    const PlannedDirectory& directory) {
  const std::string dirPath(directory.dirPath);
  const std::string where = namedInRecord(conference.entry().dirListPath, directory.number);
  ++tally.directories;
  checks.sameNames.check(dirPath);
  auto dir = DosFile::open(drives, dirPath, OpenMode::ReadBinary);
  ScanTotals totals;
  if (!dir) {
    if (checks.skipUnreadable) {
      libraryDirectory(checks, conference, directory, nullptr, totals);
      platform::Diagnostic what =
          skippedDirFileDiagnostic(drives, conference, directory, dir.error());
      what.operation = "a run would skip DIR file";
      what.where += " ([run] unreadable-dir-files = skip)";
      report.addWarning(warningText(what));
      ++tally.skipped;
    } else {
      platform::Diagnostic what =
          platform::fileDiagnostic(drives, "cannot open DIR file", dirPath, dir.error());
      what.where = where;
      report.addProblem(kErrOpeningDirFile, std::move(what));
    }
    return;
  }
  libraryDirectory(checks, conference, directory, &*dir, totals);
  if (dir->readFailed()) {
    platform::Diagnostic what =
        platform::fileDiagnostic(drives, "cannot read DIR file", dirPath, dir->error());
    what.where = where;
    report.addProblem(kErrReading, std::move(what));
  }
  tally.files += totals.fileCount;
  tally.kb = saturatingAdd(tally.kb, totals.kbTotal);
  checks.sameNames.check(dirPath + ".HDR");
  checks.outputs.check(dirPath + ".HDR", FileKind::Header);
  if (!dir->close())
    report.addProblem(kErrClosing, platform::fileDiagnostic(drives, "cannot close DIR file",
                                                            dirPath, dir->error()));
}

void checkConference(const platform::DosDrives& drives, CheckReport& report, Tally& tally,
                     Checks& checks, const PlannedConference& conference) {
  const common::ConferenceEntry& entry = conference.entry();
  ++tally.conferences;
  checks.sameNames.check(entry.menuFilePath);
  checks.outputs.check(entry.menuFilePath, FileKind::Menu, namedForConference(entry));
  CollectedFailures failures(report);
  reportDirListFailures(conference, failures);
  bool pages = checks.library && conference.included();
  if (pages) checks.library->beginConference(entry);
  for (size_t i = 0; i < conference.directoryCount(); ++i)
    checkDirectory(drives, report, tally, checks, conference, conference.directory(i));
  if (pages) checks.library->endConference();
}

// An archive path must resolve through the drive map, or the archiver
// would be handed a DOS path: the run does not start it, and reports an
// archiver failure (which leaves its exit code 0).
void checkArchivePath(const platform::DosDrives& drives, CheckReport& report,
                      const std::string& archivePath, std::string where) {
  if (archivePath.empty()) return;
  if (!drives.resolve(archivePath)) {
    report.addProblem(kNoErrorNumber,
                      platform::Diagnostic{"cannot archive into",
                                           archivePath,
                                           platform::hostPlaceOf(drives, archivePath),
                                           "the drive map gives it no host path, so a run would "
                                           "not start the archiver",
                                           std::move(where),
                                           {}});
    return;
  }
  // An archive the run cannot replace (read-only, a folder) keeps the run
  // from starting the archiver, which is an archiver failure.
  platform::ReplaceProbe probe = platform::probeReplacing(drives, archivePath);
  if (probe.error != 0) {
    platform::Diagnostic what =
        platform::fileDiagnostic(drives, "cannot archive into", archivePath, probe.error);
    what.where = std::move(where);
    report.addProblem(kNoErrorNumber, std::move(what));
  }
}

// The web folder as the run makes and fills it: a folder (made when its
// parent is there) that takes new pages. Whether it is there now.
bool checkWebFolder(const platform::DosDrives& drives, CheckReport& report, OutputCheck& outputs,
                    const std::string& folder) {
  const std::string where = "the web library of TALLIX.INI";
  auto fail = [&](int error) {
    platform::Diagnostic what =
        platform::fileDiagnostic(drives, "cannot make web folder", folder, error);
    what.where = where;
    report.addProblem(kErrOpening, std::move(what));
    return false;
  };
  if (!drives.resolve(folder)) return fail(ENOENT);
  if (platform::isOrdinaryFile(drives, folder)) return fail(ENOTDIR);
  auto listed = platform::listFiles(drives, folder);
  if (listed) return true;
  if (listed.error().code != ENOENT) return fail(listed.error().code);
  outputs.check(folder, FileKind::WebFolder, where);  // made in its parent
  return false;
}

// Each page the library would write, in the folder as it is now.
void checkWebPages(OutputCheck& outputs, const std::string& folder, bool folderThere,
                   const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (folderThere)
      outputs.check(folder + "\\" + name, FileKind::WebPage, "the web library of TALLIX.INI");
    else
      outputs.count(FileKind::WebPage, false);
  }
}

// The archiver as the run would start it; its failures never change a
// run's exit code, so they are warnings.
void checkArchiver(const platform::DosDrives& drives, CheckReport& report,
                   const common::ConfigRecord& config) {
  ArchiveJob job{selectArchiver(config.archiverName()), std::string(config.archivePath()),
                 std::string(config.listFilePath())};
  auto program = platform::findProgram(drives, job.archiver.programName);
  if (!program) {
    report.addWarning("archiver '" + job.archiver.programName +
                      "' (archiver name of TALLIX.CFG) is not in the current folder nor on PATH; "
                      "a run would write the list but not archive it");
    return;
  }
  std::string command = *program;
  ArchivePaths paths;
  // A path that does not resolve is checkArchivePath's problem to report.
  if (resolveArchivePaths(job, drives, paths)) return;
  std::vector<std::string> argv =
      archiverArguments(job, paths.archive.hostPath, paths.listHostPath);
  for (size_t i = 1; i < argv.size(); ++i) command += " " + argv[i];
  report.addSummaryLine("archiver: " + command);
}

// TALLIX.INI, as the run reads it: a problem ends the run with its error;
// the settings in force go into the summary.
void checkSettings(const platform::DosDrives& drives, CheckReport& report, const BoardPlan& plan) {
  if (plan.settingsProblem) {
    RunError error = settingsError(*plan.settingsProblem);
    report.addProblem(error.number(), error.diagnostic());
    return;
  }
  if (!platform::isOrdinaryFile(drives, common::kSettingsFileName)) return;
  std::string lines = common::describeSettings(plan.settings);
  for (size_t at = 0; at < lines.size();) {
    size_t end = lines.find('\n', at);
    if (end == std::string::npos) end = lines.size();
    if (end > at)
      report.addSummaryLine(std::string(common::kSettingsFileName) + ": " +
                            lines.substr(at, end - at));
    at = end + 1;
  }
}

}  // namespace

size_t CheckReport::addProblem(int errorNumber, platform::Diagnostic what) {
  problems_.push_back({errorNumber, std::move(what)});
  return problems_.size() - 1;
}

int CheckReport::predictedRunExit() const {
  for (const auto& p : problems_)
    if (p.errorNumber != kNoErrorNumber) return p.errorNumber;
  return 0;
}

int CheckReport::exitCode() const {
  if (int number = predictedRunExit(); number != 0) return number;
  return problems_.empty() ? 0 : kProblemsButRunEndsWell;
}

void CheckReport::addWarning(std::string text) { warnings_.push_back(std::move(text)); }

void CheckReport::addSummaryLine(std::string line) { summary_.push_back(std::move(line)); }

void CheckReport::print(std::string_view program, std::FILE* out, std::FILE* err) const {
  std::string errText;
  for (const auto& p : problems_) {
    platform::Diagnostic what = p.what;
    if (p.errorNumber == kNoErrorNumber)
      what.operation = "archiver failure (a run still ends with 0): " + what.operation;
    else
      what.operation = "error " + std::to_string(p.errorNumber) + " (" +
                       std::string(errorMessage(p.errorNumber)) + "): " + what.operation;
    errText += platform::diagnosticText(program, what);
  }
  for (const auto& w : warnings_) errText += std::string(program) + ": warning: " + w + "\n";
  std::string outText;
  for (const auto& line : summary_) outText += line + "\n";
  if (problems_.empty())
    outText += "check: no problems found; a run would end with exit code 0\n";
  else
    outText += "check: " + std::to_string(problems_.size()) +
               (problems_.size() == 1 ? " problem" : " problems") + " found; " +
               (predictedRunExit() == 0
                    ? std::string("a run would end with exit code 0 all the same")
                    : "a run would end with error " + std::to_string(predictedRunExit())) +
               "\n";
  std::fwrite(errText.data(), 1, errText.size(), err);
  std::fflush(err);
  std::fwrite(outText.data(), 1, outText.size(), out);
  std::fflush(out);
}

CheckReport checkBoard(const platform::DosDrives& drives, bool listOn) {
  CheckReport report;
  Tally tally;
  CollectedFailures failures(report);
  BoardPlan plan = planRun(drives, listOn, failures);
  if (failures.count > 0) return report;  // nothing else can be found without it
  checkSettings(drives, report, plan);
  readBoard(drives, plan, failures);
  if (!plan.boardRead) return report;
  const common::ConfigRecord& config = plan.config;
  const common::Settings& settings = plan.settings;
  std::string pcboardDir = plan.pcboardDir();
  for (const auto& line : stripListWarnings(plan.strip, pcboardDir))
    report.addWarning(line.substr(line.find(' ') + 1));  // less its "warning: "
  {
    common::ConferenceTable table;
    for (const auto& c : plan.conferences) table.push_back(c.entry());
    for (auto& warning : common::privateConferenceWarnings(settings, table))
      report.addWarning(std::move(warning));
    for (auto& warning : unmatchedExclusionWarnings(plan)) report.addWarning(std::move(warning));
    for (auto& warning : watchWarnings(plan, drives)) report.addWarning(std::move(warning));
  }
  // Before anything is written the run refuses an output that is an input
  // or another output.
  if (auto clash = findClash(drives, plan))
    report.addProblem(clashErrorNumber(*clash), clashDiagnostic(drives, *clash));

  OutputCheck outputs(drives, report, tally);
  SameNameCheck sameNames(drives, report);
  Checks checks{outputs, sameNames, settings.run.skipUnreadableDirFiles, nullptr};
  std::string listPath(config.listFilePath());
  bool library = plan.libraryOn();
  if (listOn) {
    sameNames.check(listPath);
    outputs.check(listPath, FileKind::List, "the list file of TALLIX.CFG");
  }
  // The web pages as a run's library names them: it is run here too, writing nothing.
  PageNames pages;
  std::optional<LibraryOutputs> webPages;
  std::string webFolder = settings.web.folder;
  while (webFolder.size() > 1 && (webFolder.back() == '\\' || webFolder.back() == '/'))
    webFolder.pop_back();
  bool webFolderThere = false;
  if (library && settings.web.on()) {
    webFolderThere = checkWebFolder(drives, report, outputs, webFolder);
    std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    checks.library = &webPages.emplace(settings, plan.strip, config, buildStatusText(today), today,
                                       drives, pages);
  }
  for (const auto& conference : plan.conferences)
    checkConference(drives, report, tally, checks, conference);
  if (webPages) {
    webPages->finish();
    checkWebPages(outputs, webFolder, webFolderThere, pages.names);
  }
  if (library && settings.newFiles.on()) {
    sameNames.check(settings.newFiles.listPath);
    outputs.check(settings.newFiles.listPath, FileKind::NewFilesList,
                  "the new-files list of TALLIX.INI");
  }
  if (settings.audit.on()) {
    sameNames.check(settings.audit.reportPath);
    outputs.check(settings.audit.reportPath, FileKind::AuditReport,
                  "the audit report of TALLIX.INI");
  }
  if (listOn) {
    checkArchivePath(drives, report, std::string(config.archivePath()),
                     "the archive path of TALLIX.CFG");
    outputs.countOnly(config.archivePath(), FileKind::Archive);
    if (library && settings.newFiles.on() && !settings.newFiles.archivePath.empty()) {
      checkArchivePath(drives, report, settings.newFiles.archivePath,
                       "the new-files archive of TALLIX.INI");
      outputs.countOnly(settings.newFiles.archivePath, FileKind::NewFilesArchive);
    }
  }
  outputs.finish();

  report.addSummaryLine("conferences: " + std::to_string(tally.conferences) +
                        ", directories: " + std::to_string(tally.directories) + ", file entries: " +
                        std::to_string(tally.files) + ", Kb: " + formatWithCommas(tally.kb));
  report.addSummaryLine(outputsLine(tally));
  if (tally.skipped > 0)
    report.addSummaryLine("a run would skip " + std::to_string(tally.skipped) +
                          (tally.skipped == 1 ? " directory" : " directories") +
                          " whose DIR file cannot be read");
  if (listOn)
    checkArchiver(drives, report, config);
  else
    report.addSummaryLine("no combined list and no archiving (/NL)");
  return report;
}

}  // namespace counter
