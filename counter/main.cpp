#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "counter/archiver.h"
#include "counter/error_table.h"
#include "counter/run_driver.h"
#include "counter/screen/curses_terminal.h"
#include "counter/screen/kit_start.h"
#include "counter/usage.h"
#include "platform/out_of_memory.h"
#include "platform/program_start.h"
#include "platform/temp_files.h"

namespace {

int runTallix(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (counter::wantsUsage(args)) {
    counter::printUsage();
    return 0;
  }
  std::optional<platform::DosDrives> drives = platform::startDosLayer("tallix");
  if (!drives) return platform::kDriveMapExitCode;
  platform::installTerminationHandlers(screen::restoreTerminalAfterSignal);
  screen::DisplayStart start = screen::startDisplay();
  if (!start.display) return start.exitCode;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  counter::RunContext context{*drives, *start.display, local,
                              counter::archiverTimeLimit(std::getenv("TALLIX_ARCHIVER_TIMEOUT"))};
  return counter::run(args, context);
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
