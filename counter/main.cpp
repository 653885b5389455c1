#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "counter/board_check.h"
#include "counter/run_driver.h"
#include "counter/screen/curses_terminal.h"
#include "counter/screen/kit_start.h"
#include "counter/usage.h"
#include "platform/program_start.h"
#include "platform/program_version.h"

namespace {

std::string programName(const char* argv0) {
  std::string name = argv0 ? argv0 : "tallix";
  size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string program = programName(argc > 0 ? argv[0] : nullptr);
  counter::CommandLine line = counter::parseCommandLine(args);
  if (line.help) {
    counter::printUsage();
    return 0;
  }
  if (line.version) {
    std::fputs(platform::versionText(program).c_str(), stdout);
    return 0;
  }
  for (const std::string& arg : line.ignored)
    std::fputs(counter::ignoredArgumentText(program, arg).c_str(), stderr);
  platform::DosDrives drives = platform::startDosLayer(program.c_str());
  if (line.check) {
    counter::CheckReport report = counter::checkBoard(drives, !counter::listSwitchOff(args));
    report.print(program, stdout, stderr);
    return report.exitCode();
  }
  platform::installTerminationHandlers(screen::restoreTerminalAfterSignal);
  std::unique_ptr<counter::RunDisplay> display = screen::startDisplay(program);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  counter::RunContext context{drives, *display, local, program};
  int code = counter::run(args, context);
  display.reset();  // the terminal given back
  context.printAfterScreen();
  return code;
}
