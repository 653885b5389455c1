#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "counter/archiver.h"
#include "counter/run_driver.h"
#include "counter/screen/curses_terminal.h"
#include "counter/screen/kit_start.h"
#include "counter/usage.h"
#include "platform/program_start.h"

int main(int argc, char** argv) {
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
