/*
 * Checks a board the way a run would use it, without writing anything. It reads the configuration,
 * the settings, the strip list, the conference table, each conference's directory list and each
 * DIR file, and it probes every output a run would replace. Findings go into one CheckReport as
 * problems with error numbers, warnings and summary lines. checkBoard sets the order. It stops
 * early if the configuration or the conference file cannot be read, since nothing after them can
 * be found. A Tally is filled by checkConference, checkDirectory and checkOutput, and it becomes
 * the two count lines of the summary.
 */
#include "counter/board_check.h"

#include <optional>

#include "common/config_record.h"
#include "common/pcboard_inputs.h"
#include "common/settings_file.h"
#include "common/strip_list.h"
#include "counter/archiver.h"
#include "counter/directory_scan.h"
#include "counter/error_table.h"
#include "counter/library_outputs.h"
#include "counter/menu_file.h"
#include "counter/run_driver.h"
#include "platform/dos_file.h"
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
  // Copies the diagnostic and fills in `where` only when the reader left it empty, so a place the
  // reader named is kept. The failure kind is mapped to a run's error number by errorNumberFor.
  void fail(common::InputFailure failure, const platform::Diagnostic& what) override {
    platform::Diagnostic d = what;
    if (d.where.empty()) d.where = where;
    report_.addProblem(errorNumberFor(failure), std::move(d));
    // Callers compare count with zero after a read to learn whether that read failed. The count
    // keeps growing for as long as the object is used.
    ++count;
  }
  std::string where;
  int count = 0;

 private:
  CheckReport& report_;
};

// scanLines needs a Progress, and a check shows none.
class NoProgress : public Progress {
 public:
  void showConference(std::string_view) override {}
  void showDirectory(int, std::string_view) override {}
  void showFileProgress(int64_t, int64_t) override {}
};

struct Tally {
  // kb is summed with saturatingAdd, so a huge board stays at the int64 maximum instead of
  // wrapping.
  int64_t conferences = 0, directories = 0, files = 0, kb = 0;
  int64_t newFiles = 0, replacedFiles = 0;
};

// An output the run would replace: a problem (error 2) when it could not.
void checkOutput(const platform::DosDrives& drives, CheckReport& report, Tally& tally,
                 std::string_view dosPath, std::string_view kind, std::string where) {
  // An output is counted as new or replaced only when the probe reports no error. An unwritable
  // output adds a problem and is left out of both counts.
  platform::ReplaceProbe probe = platform::probeReplacing(drives, dosPath);
  if (probe.error != 0) {
    platform::Diagnostic what =
        platform::fileDiagnostic(drives, "cannot write " + std::string(kind), dosPath, probe.error);
    what.where = std::move(where);
    report.addProblem(kErrOpening, std::move(what));
    return;
  }
  ++(probe.exists ? tally.replacedFiles : tally.newFiles);
}

void checkDirectory(const platform::DosDrives& drives, CheckReport& report, Tally& tally,
                    const common::DirListRecord& record, int number,
                    const common::ConferenceEntry& conference) {
  common::DirectoryFields fields = common::directoryFields(record);
  ++tally.directories;
  auto dir = DosFile::open(drives, fields.dirPath, OpenMode::ReadBinary);
  if (!dir) {
    platform::Diagnostic what =
        platform::fileDiagnostic(drives, "cannot open DIR file", fields.dirPath, dir.error());
    // The record number is 1-based and set by checkConference, so the third record of the
    // directory list is reported as number 3.
    what.where = namedInRecord(conference.dirListPath, number);
    report.addProblem(kErrOpeningDirFile, std::move(what));
    return;
  }
  NoProgress progress;
  // With no sink this only counts entries and their Kb; no list is built and nothing is cleaned.
  ScanTotals totals = scanLines(*dir, progress, nullptr);
  tally.files += totals.fileCount;
  tally.kb = saturatingAdd(tally.kb, totals.kbTotal);
  // The header path is the DIR path with ".HDR" appended, so "C:\PCB\DIR1" gives
  // "C:\PCB\DIR1.HDR". Its `where` is left empty.
  checkOutput(drives, report, tally, fields.dirPath + ".HDR", "header file", {});
  // A close failure is reported even after a complete scan, because a run would end with it too.
  if (!dir->close())
    report.addProblem(kErrClosing, platform::fileDiagnostic(drives, "cannot close DIR file",
                                                            fields.dirPath, dir->error()));
}

void checkConference(const platform::DosDrives& drives, CheckReport& report, Tally& tally,
                     const common::ConferenceEntry& conference) {
  ++tally.conferences;
  // The menu file is probed before the directory list is read, so its problem is listed ahead of
  // the DIR problems.
  checkOutput(drives, report, tally, conference.menuFilePath, "menu file",
              namedForConference(conference));
  // Each conference gets its own handler, so reader failures that name no place are tagged with
  // this conference.
  CollectedFailures failures(report);
  failures.where = namedForConference(conference);
  common::DirectoryList dirs = common::loadDirectoryList(drives, conference.dirListPath, failures);
  int number = 1;
  // Only the records that loadDirectoryList returned are checked. A failure while loading has
  // already been recorded through `failures`.
  for (const auto& record : dirs)
    checkDirectory(drives, report, tally, record, number++, conference);
}

// The archiver as the run would start it; its failures never change a
// run's exit code, so they are warnings.
void checkArchiver(const platform::DosDrives& drives, CheckReport& report,
                   const common::ConfigRecord& config) {
  // The job is built from the same configuration values a run uses, so the command shown is the
  // one a run would start.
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
  std::vector<std::string> argv = archiverArguments(job, drives);
  // argv[0] is skipped because the program path that was found takes its place at the front of the
  // command.
  for (size_t i = 1; i < argv.size(); ++i) command += " " + argv[i];
  report.addSummaryLine("archiver: " + command);
  // An empty archive path skips the probe. A failed probe is only a warning, because the archiver
  // never decides a run's exit code.
  if (!job.archivePath.empty()) {
    platform::ReplaceProbe probe = platform::probeReplacing(drives, job.archivePath);
    if (probe.error != 0)
      report.addWarning("the archive " + job.archivePath + " (" +
                        platform::hostPlaceOf(drives, job.archivePath) +
                        ") may not be writable: " + platform::reasonText(probe.error));
  }
}

// TALLIX.INI, as the run reads it: a problem ends the run with its error;
// the settings in force go into the summary.
common::Settings checkSettings(const platform::DosDrives& drives, CheckReport& report) {
  common::SettingsResult result = common::readSettings(drives);
  if (result.problem) {
    std::string where(common::kSettingsFileName);
    if (result.problem->line > 0) where += " line " + std::to_string(result.problem->line);
    report.addProblem(
        kErrSettings,
        platform::Diagnostic{where + ": " + result.problem->message, {}, {}, {}, {}, {}});
    // The settings are returned even with a problem, so the checks that follow still use what was
    // read.
    return result.settings;
  }
  // The settings are described only when the file exists as an ordinary file, so a board without
  // one gets no settings lines.
  if (platform::isOrdinaryFile(drives, common::kSettingsFileName)) {
    std::string lines = common::describeSettings(result.settings);
    // Splits the description at each LF and drops empty pieces, so "a\n\nb" gives two lines.
    // Setting at to end + 1 after the last piece moves it past the size, which ends the loop.
    for (size_t at = 0; at < lines.size();) {
      size_t end = lines.find('\n', at);
      if (end == std::string::npos) end = lines.size();
      if (end > at)
        report.addSummaryLine(std::string(common::kSettingsFileName) + ": " +
                              lines.substr(at, end - at));
      at = end + 1;
    }
  }
  return result.settings;
}

}  // namespace

void CheckReport::addProblem(int errorNumber, platform::Diagnostic what) {
  problems_.push_back({errorNumber, std::move(what)});
}

void CheckReport::addWarning(std::string text) { warnings_.push_back(std::move(text)); }

void CheckReport::addSummaryLine(std::string line) { summary_.push_back(std::move(line)); }

void CheckReport::print(std::string_view program, std::FILE* out, std::FILE* err) const {
  std::string errText;
  for (const auto& p : problems_) {
    // Works on a copy, so printing leaves the stored problem unchanged. The operation gains the
    // prefix "error N (message): ".
    platform::Diagnostic what = p.what;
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
               (problems_.size() == 1 ? " problem" : " problems") +
               " found; a run would end with error " + std::to_string(exitCode()) + "\n";
  // Everything is gathered first and then written err before out, each flushed. On a shared
  // terminal the problems therefore come before the summary and the verdict.
  std::fwrite(errText.data(), 1, errText.size(), err);
  std::fflush(err);
  std::fwrite(outText.data(), 1, outText.size(), out);
  std::fflush(out);
}

CheckReport checkBoard(const platform::DosDrives& drives, bool listOn) {
  CheckReport report;
  Tally tally;
  CollectedFailures failures(report);
  common::ConfigRecord config = common::readConfiguration(drives, failures);
  // The same handler is used again below. Because this return happens whenever it has counted
  // anything, a count above zero at the next test can only come from findConferenceFile.
  if (failures.count > 0) return report;  // nothing else can be found without it
  common::Settings settings = checkSettings(drives, report);
  std::string pcboardDir(config.pcboardDir());
  common::StripList strip = common::readStripList(drives, pcboardDir);
  for (const auto& line : stripListWarnings(strip, pcboardDir))
    report.addWarning(line.substr(line.find(' ') + 1));  // less its "warning: "
  std::string cnames =
      common::findConferenceFile(drives, common::pcboardDatPath(pcboardDir), failures);
  if (failures.count > 0) return report;
  common::ConferenceTable conferences = common::loadConferenceTable(drives, cnames, failures);
  for (auto& warning : common::privateConferenceWarnings(settings, conferences))
    report.addWarning(std::move(warning));

  std::string listPath(config.listFilePath());
  // The combined list file is probed only when a run would write it.
  if (listOn)
    checkOutput(drives, report, tally, listPath, "combined list file",
                "the list file of TALLIX.CFG");
  for (const auto& conference : conferences) checkConference(drives, report, tally, conference);
  // The new-files list is probed only when the library outputs are wanted for this switch and the
  // new-files setting is on.
  if (LibraryOutputs::wanted(settings, listOn) && settings.newFiles.on())
    checkOutput(drives, report, tally, settings.newFiles.listPath, "new-files list",
                "the new-files list of TALLIX.INI");
  if (settings.audit.on())
    checkOutput(drives, report, tally, settings.audit.reportPath, "audit report",
                "the audit report of TALLIX.INI");

  report.addSummaryLine("conferences: " + std::to_string(tally.conferences) +
                        ", directories: " + std::to_string(tally.directories) + ", file entries: " +
                        std::to_string(tally.files) + ", Kb: " + formatWithCommas(tally.kb));
  report.addSummaryLine("a run would write " + std::to_string(tally.newFiles) +
                        " new files and replace " + std::to_string(tally.replacedFiles));
  // The archiver is looked for only with the list on, because with /NL a run neither writes the
  // list nor archives it.
  if (listOn)
    checkArchiver(drives, report, config);
  else
    report.addSummaryLine("no combined list and no archiving (/NL)");
  return report;
}

}  // namespace counter
