#include "counter/outputs/archiver.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "counter/error_table.h"
#include "platform/critical_error.h"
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

// Whether a failure of the run's own write on the archive is to be tried
// again: a device error (a full disk) is offered to the critical-error
// handler, as every write of the run is. Ignore cannot pass a copy with a
// hole as done: like Cancel, the run ends with the archive as it was.
bool retryAfter(const char* operation, const platform::SystemError& error,
                const std::string& dosPath) {
  if (!platform::isDeviceError(error.code)) return false;
  platform::CriticalErrorInfo info{operation, error.hostPath, dosPath, error.code};
  switch (platform::offerCriticalError(info)) {
    case platform::CriticalAnswer::Retry:
      return true;
    case platform::CriticalAnswer::Abort:
      throw platform::CriticalAbort(info);
    case platform::CriticalAnswer::Ignore:
    case platform::CriticalAnswer::Cancel:
      break;
  }
  return false;
}

// The copy the archiver works on. Making it is tallix's own write, not the
// archiver's: its failure ends the run with error 11.
platform::ScratchCopy copyForArchiver(const ArchiveJob& job, const platform::DosDrives& drives,
                                      const ArchivePaths& paths) {
  platform::FileSystem& fs = drives.fileSystem();
  // A killed run's scratch folder goes before this run makes its own.
  platform::tidyBeforeFirstWrite(drives, platform::parentOf(paths.archive.hostPath));
  for (;;) {
    auto scratch = platform::ScratchCopy::make(fs, paths.archive);
    if (scratch) return std::move(*scratch);
    if (!retryAfter("writing", scratch.error(), job.archivePath))
      failOnFile(drives, kErrWriting, "cannot copy the archive for the archiver", job.archivePath,
                 scratch.error());
  }
}

// The finished copy in the archive's place; a failure there ends the run as
// an output that cannot be put in place does (error 4). The archiver
// leaving no file there changes nothing.
void putArchiveInPlace(platform::ScratchCopy& scratch, const ArchiveJob& job,
                       const platform::DosDrives& drives) {
  for (;;) {
    platform::FileResult placed = scratch.commit();
    if (placed || placed.error().code == ENOENT) return;
    if (!retryAfter("closing", placed.error(), job.archivePath))
      failOnFile(drives, kErrClosing, "cannot put the new archive in place", job.archivePath,
                 placed.error());
  }
}

std::optional<platform::Diagnostic> archiveInScratch(const ArchiveJob& job, RunReport& display,
                                                     RunQuestions& questions,
                                                     const platform::DosDrives& drives,
                                                     const ArchivePaths& paths) {
  platform::ScratchCopy scratch = copyForArchiver(job, drives, paths);
  std::vector<std::string> argv = archiverArguments(job, scratch.path(), paths.listHostPath);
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
  std::string command = commandTextFor(argv, scratch.path(), paths.archive.hostPath);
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
  putArchiveInPlace(scratch, job, drives);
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
