/*
 * Starts pcbview: builds the host view, starts the DOS drive map unless help was asked for, and
 * returns runPcbview's status as the exit code.
 */
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/program_start.h"
#include "platform/terminal.h"
#include "tools/host_files.h"
#include "tools/pcbview_command.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool help = false;
  for (const std::string& arg : args) help = help || arg == "-h" || arg == "--help";
  // Help needs no drive map, so a wrong TALLIX_DRIVES does not hide it.
  platform::DosDrives host = tools::hostFileView();
  std::optional<platform::DosDrives> board = help ? host : platform::startDosLayer("pcbview");
  // A drive map that cannot be started ends the run before any file is read.
  if (!board) return platform::kDriveMapExitCode;
  tools::PcbviewContext context{*board, host, platform::standardOutputIsConsole()};
  return tools::runPcbview(args, context, std::cout, std::cerr);
}
