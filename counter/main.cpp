#include <ctime>
#include <memory>
#include <string>
#include <vector>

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
  platform::DosDrives drives = platform::startDosLayer("tallix");
  platform::installTerminationHandlers(screen::restoreTerminalAfterSignal);
  std::unique_ptr<counter::RunDisplay> display = screen::startDisplay();
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  counter::RunContext context{drives, *display, local};
  return counter::run(args, context);
}
