#include "counter/archiver.h"

#include <cerrno>
#include <optional>
#include <vector>

#include "platform/program_search.h"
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

platform::ChildStatus startArchiver(const ArchiveJob& job, RunDisplay& display,
                                    const platform::DosDrives& drives) {
  auto program = platform::findProgram(drives, job.archiver.programName);
  if (!program) return platform::ChildStatus{ENOENT};  // not found along PATH
  std::vector<std::string> argv = archiverArguments(job, drives);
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

// The argument vector: the name, the option's words, the archive path and the
// list path, as DOS would hand them over in the command tail, where an empty
// argument ends the list. The paths are DOS paths; the host program needs the
// host paths they stand for (one that does not resolve goes as it is, for
// the archiver to complain about).
std::vector<std::string> archiverArguments(const ArchiveJob& job,
                                           const platform::DosDrives& drives) {
  std::vector<std::string> argv{job.archiver.programName};
  if (job.archiver.option.empty()) return argv;
  for (auto& word : blankSeparatedWords(job.archiver.option)) argv.push_back(std::move(word));
  for (const std::string* path : {&job.archivePath, &job.listFilePath}) {
    if (path->empty()) break;
    argv.push_back(drives.resolve(*path).value_or(*path));
  }
  return argv;
}

ArchiverChoice selectArchiver(std::string_view configuredName) {
  struct Row {
    std::string_view name, option, extension;
  };
  static constexpr Row kTable[] = {
      {"PKZIP.EXE", "-a", ".EXE"},
      {"PKPAK.EXE", "-a", ".EXE"},
      {"PAK.EXE", "/A /WA", ".EXE"},
      {"PKARC.COM", "a", ".COM"},
  };
  ArchiverChoice choice{std::string(configuredName), "a"};
  std::string_view extension = ".EXE";
  for (const auto& row : kTable)
    if (row.name == configuredName) {
      choice.option = std::string(row.option);
      extension = row.extension;
      break;
    }
  removeFirst(extension, choice.programName);
  return choice;
}

bool removeFirst(std::string_view text, std::string& name) {
  size_t at = name.find(text);
  if (at == std::string::npos) return false;
  name.erase(at, text.size());
  return true;
}

std::optional<platform::Diagnostic> runArchiver(const ArchiveJob& job, RunDisplay& display,
                                                const platform::DosDrives& drives) {
  display.openArchivingWindow();
  platform::ChildStatus status = startArchiver(job, display, drives);
  std::optional<platform::Diagnostic> problem;
  if (!status.started()) {
    problem = platform::Diagnostic{"cannot run archiver '" + job.archiver.programName + "'",
                                   {},
                                   {},
                                   platform::reasonText(status.startError),
                                   "searched the current folder and PATH; the archiver name "
                                   "of TALLIX.CFG",
                                   {}};
    display.consoleOutput(
        "Unable to run specified archiver : " + platform::systemErrorText(status.startError) + "\n",
        true);
    display.consoleOutput("\n\n" + job.archiver.programName +
                              " is specified in the config file.\n"
                              "Please check your configuration.\n\n"
                              "NOTE: This COULD be due to insufficient memory for the shell "
                              "operation.\n\n",
                          false);
    display.waitKey(kFailureWaitTicks);
  } else if (!status.succeeded()) {
    // The archiver's own status, not an unrelated earlier system error.
    display.consoleOutput("Archiver Error! : " + endingText(status, job) + "\n", true);
    problem =
        platform::Diagnostic{"archiver failed: " + commandText(archiverArguments(job, drives)),
                             {},
                             {},
                             (status.timedOut ? "" : "ended with ") + endingText(status, job),
                             "the combined list is written, the archive may not be",
                             {}};
    display.consoleOutput("\n\nPlease check your configuration.\n\n", false);
    display.waitKey(kFailureWaitTicks);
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
