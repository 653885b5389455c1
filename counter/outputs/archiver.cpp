#include "counter/outputs/archiver.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "platform/dos_file.h"
#include "platform/host_paths.h"
#include "platform/program_search.h"
#include "platform/scratch_copy.h"
#include "platform/system_error.h"

namespace counter {
namespace {

constexpr int kFailureWaitTicks = 180;  // about ten seconds to read what went wrong

std::vector<std::string> blankSeparatedWords(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
    if (j > i) words.emplace_back(text.substr(i, j - i));
    i = j;
  }
  return words;
}

platform::ChildStatus startArchiver(const ArchiveJob& job, const std::vector<std::string>& argv,
                                    RunReport& display, const platform::DosDrives& drives) {
  if (job.program) return job.program(argv);
  auto program = platform::findProgram(drives, job.archiver.programName);
  if (!program) return platform::ChildStatus{ENOENT};  // not found along PATH
  // Without a console of the display's the archiver writes straight to our
  // standard output and error, which is where a sysop reads a cron run's
  // report.
  std::optional<platform::TerminalSize> console = display.archiverConsole();
  if (!console) return platform::runChild(*program, argv, job.timeLimit);
  // On a terminal of the window's size its progress output, CR and all,
  // arrives as it would on a console, and is drawn into the window.
  return platform::runChildOnTerminal(
      *program, argv, *console,
      [&display](std::string_view bytes) { display.consoleOutput(bytes, false); }, job.timeLimit);
}

std::string endingText(const platform::ChildStatus& status, const ArchiveJob& job) {
  if (status.timedOut) return "timed out after " + std::to_string(job.timeLimit.count()) + " s";
  if (status.killed) return "killed by signal " + std::to_string(status.code);
  return "exit code " + std::to_string(status.code);
}

std::string commandText(const std::vector<std::string>& argv) {
  std::string text;
  for (const auto& arg : argv) text += (text.empty() ? "" : " ") + arg;
  return text;
}

}  // namespace

std::vector<std::string> archiverArguments(const ArchiveJob& job,
                                           const std::string& archiveHostPath,
                                           const std::string& listHostPath) {
  // The option's words, then the two paths, as DOS would hand them over in
  // the command tail, where an empty argument ends the list.
  std::vector<std::string> argv{job.archiver.programName};
  if (job.archiver.option.empty()) return argv;
  for (auto& word : blankSeparatedWords(job.archiver.option)) argv.push_back(std::move(word));
  if (job.archivePath.empty()) return argv;
  argv.push_back(archiveHostPath);
  if (!job.listFilePath.empty()) argv.push_back(listHostPath);
  return argv;
}

std::optional<ArchivePathFailure> resolveArchivePaths(const ArchiveJob& job,
                                                      const platform::DosDrives& drives,
                                                      ArchivePaths& paths) {
  if (job.archivePath.empty()) return std::nullopt;
  auto target = platform::findReplaceTarget(drives, job.archivePath);
  if (!target) return ArchivePathFailure{job.archivePath, target.error()};
  if (target->exists && !S_ISREG(target->old.st_mode))
    return ArchivePathFailure{
        job.archivePath, platform::SystemError{EINVAL, target->hostPath, "not an ordinary file"}};
  paths.archive = std::move(*target);
  if (job.listFilePath.empty()) return std::nullopt;
  auto list = drives.resolve(job.listFilePath);
  if (!list) return ArchivePathFailure{job.listFilePath, platform::SystemError{ENOENT, ""}};
  paths.listHostPath = std::move(*list);
  return std::nullopt;
}

namespace {

// The start-failure form of the archiving window, and its diagnostic.
platform::Diagnostic showStartFailure(const ArchiveJob& job, RunReport& display,
                                      RunQuestions& questions, int error,
                                      platform::Diagnostic problem) {
  display.consoleOutput(
      "Unable to run specified archiver : " + platform::systemErrorText(error) + "\n", true);
  display.consoleOutput("\n\n" + job.archiver.programName +
                            " is specified in the config file.\n"
                            "Please check your configuration.\n\n"
                            "NOTE: This COULD be due to insufficient memory for the shell "
                            "operation.\n\n",
                        false);
  questions.waitKey(kFailureWaitTicks);
  return problem;
}

// The archive's path in what a sysop reads: the archive itself, not the
// copy the archiver worked on.
std::string commandTextFor(std::vector<std::string> argv, const std::string& copyPath,
                           const std::string& archiveHostPath) {
  for (auto& arg : argv)
    if (arg == copyPath) arg = archiveHostPath;
  return commandText(argv);
}

std::optional<platform::Diagnostic> archiveInScratch(const ArchiveJob& job, RunReport& display,
                                                     RunQuestions& questions,
                                                     const platform::DosDrives& drives,
                                                     const ArchivePaths& paths) {
  platform::FileSystem& fs = drives.fileSystem();
  // A killed run's scratch folder goes before this run makes its own.
  platform::removeLeftovers(fs, platform::parentOf(paths.archive.hostPath));
  auto scratch = platform::ScratchCopy::make(fs, paths.archive);
  if (!scratch) {
    const platform::SystemError& error = scratch.error();
    return showStartFailure(
        job, display, questions, error.code,
        platform::fileDiagnostic(drives, "cannot copy the archive for the archiver",
                                 job.archivePath, error));
  }
  std::vector<std::string> argv = archiverArguments(job, scratch->path(), paths.listHostPath);
  platform::ChildStatus status = startArchiver(job, argv, display, drives);
  if (!status.started())
    return showStartFailure(
        job, display, questions, status.startError,
        platform::Diagnostic{"cannot run archiver '" + job.archiver.programName + "'",
                             {},
                             {},
                             platform::reasonText(status.startError),
                             "searched the current folder and PATH; the "
                             "archiver name of TALLIX.CFG",
                             {}});
  std::string command = commandTextFor(argv, scratch->path(), paths.archive.hostPath);
  if (!status.succeeded()) {
    // The archiver's own status, not an unrelated earlier system error.
    display.consoleOutput("Archiver Error! : " + endingText(status, job) + "\n", true);
    display.consoleOutput("\n\nPlease check your configuration.\n\n", false);
    questions.waitKey(kFailureWaitTicks);
    return platform::Diagnostic{"archiver failed: " + command,
                                {},
                                {},
                                (status.timedOut ? "" : "ended with ") + endingText(status, job),
                                "the combined list is written; the archive is as it was",
                                {}};
  }
  platform::FileResult placed = scratch->commit();
  if (!placed && placed.error().code != ENOENT)
    return platform::fileDiagnostic(drives, "cannot put the new archive in place", job.archivePath,
                                    placed.error());
  return std::nullopt;
}

}  // namespace

std::optional<platform::Diagnostic> runArchiver(const ArchiveJob& job, RunReport& display,
                                                RunQuestions& questions,
                                                const platform::DosDrives& drives) {
  display.openArchivingWindow();
  std::optional<platform::Diagnostic> problem;
  ArchivePaths paths;
  if (auto failure = resolveArchivePaths(job, drives, paths)) {
    // Never a DOS path for a host program to make a file of.
    int code = failure->error.code == 0 ? ENOENT : failure->error.code;
    problem = showStartFailure(
        job, display, questions, code,
        platform::fileDiagnostic(drives, "cannot run archiver '" + job.archiver.programName + "'",
                                 failure->dosPath, failure->error));
  } else {
    problem = archiveInScratch(job, display, questions, drives, paths);
  }
  display.closeArchivingWindow();
  return problem;
}

platform::ChildTimeLimit archiverTimeLimit(const char* text) {
  if (text == nullptr || *text == '\0') return kDefaultArchiverTimeLimit;
  long long seconds = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return kDefaultArchiverTimeLimit;
    seconds = seconds * 10 + (*c - '0');
    if (seconds > kMaxArchiverTimeLimit.count()) return kMaxArchiverTimeLimit;
  }
  return seconds > 0 ? platform::ChildTimeLimit(seconds) : kDefaultArchiverTimeLimit;
}

}  // namespace counter
