#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "counter/audit/file_area_audit.h"
#include "counter/error_table.h"
#include "counter/outputs/archiver.h"
#include "counter/plan/board_check.h"
#include "counter/run_driver.h"
#include "counter/screen/curses_terminal.h"
#include "counter/screen/kit_start.h"
#include "counter/usage.h"
#include "counter/watch/board_watch.h"
#include "platform/out_of_memory.h"
#include "platform/program_start.h"
#include "platform/program_version.h"
#include "platform/temp_files.h"

namespace {

std::string programName(const char* argv0) {
  std::string name = argv0 ? argv0 : "tallix";
  size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

int runTallix(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string program = programName(argc > 0 ? argv[0] : nullptr);
  counter::CommandLine line = counter::parseCommandLine(args);
  // A mistyped long option (--chek for --check) must not become a run.
  if (!line.unknown.empty()) {
    std::fputs(counter::unknownOptionText(program, line.unknown.front()).c_str(), stderr);
    return counter::kUsageExitCode;
  }
  if (line.help) {
    counter::printUsage(program);
    return 0;
  }
  if (line.version) {
    std::fputs(platform::versionText(program).c_str(), stdout);
    return 0;
  }
  for (const std::string& arg : line.ignored)
    std::fputs(counter::ignoredArgumentText(program, arg).c_str(), stderr);
  std::optional<platform::DosDrives> drives = platform::startDosLayer(program.c_str());
  if (!drives) return counter::kDriveMapExitCode;
  if (line.check) {
    counter::CheckReport report = counter::checkBoard(*drives, !counter::listSwitchOff(args));
    report.print(program, stdout, stderr);
    return report.exitCode();
  }
  if (line.audit) {
    drives->leaveAccessTimes();  // a look that changes nothing on the board
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return counter::auditBoard(*drives, program, local, stdout, stderr);
  }
  // Plain lines for the journal, no screen: it stays until it is stopped.
  if (line.watch) return counter::watchBoard(args, *drives, program);
  platform::installTerminationHandlers(screen::restoreTerminalAfterSignal);
  screen::DisplayStart start = screen::startDisplay(program);
  if (!start.display) return start.exitCode;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  counter::RunContext context{*drives,
                              *start.display,
                              *start.display,
                              local,
                              counter::archiverTimeLimit(std::getenv("TALLIX_ARCHIVER_TIMEOUT")),
                              program};
  int code = counter::run(args, context);
  start.display.reset();  // the terminal given back, the warnings it held written
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is allocated: the error exit's text for kErrNoMemory as
  // a literal, which needs no memory.
  platform::installOutOfMemoryExit("tallix", "\nInsufficient memory for program -- exiting!\n",
                                   counter::kErrNoMemory, screen::restoreTerminalAfterSignal);
  try {
    int code = runTallix(argc, argv);
    // A file being made when an allocation failed may have had no owner to
    // remove it; no temporary file outlives the run.
    platform::removeTempFilesNow();
    return code;
  } catch (const std::bad_alloc& failure) {
    // Only before or after the run proper (the run ends its own failures):
    // the same message and code, and nothing half-written left behind.
    platform::removeTempFilesNow();
    std::printf("\n%s\n", std::string(counter::errorMessage(counter::kErrNoMemory)).c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "tallix: a memory allocation failed (%s)\n", failure.what());
    return counter::kErrNoMemory;
  }
}
