#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/program_start.h"
#include "platform/program_version.h"
#include "platform/terminal.h"
#include "tools/host_files.h"
#include "tools/tallixcfg_command.h"

int main(int argc, char** argv) {
  if (platform::wantsVersion(argc, argv)) {
    std::cout << platform::versionText("tallixcfg");
    return 0;
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  // An interrupted write removes its temporary file; the old record stays.
  platform::installTerminationHandlers(nullptr);
  platform::DosDrives host = tools::hostFileView();
  std::optional<platform::DosDrives> board;
  try {
    board = platform::DosDrives::fromEnvironment();
  } catch (const platform::DriveMapError&) {
    // tallix and prepix say what is wrong with the map; no warnings here.
  }
  tools::TallixcfgContext context{host, platform::standardOutputIsConsole(),
                                  board ? &*board : nullptr};
  return tools::runTallixcfg(args, context, std::cout, std::cerr);
}
