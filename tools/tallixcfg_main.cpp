#include <iostream>
#include <string>
#include <vector>

#include "platform/program_start.h"
#include "platform/terminal.h"
#include "tools/host_files.h"
#include "tools/tallixcfg_command.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // An interrupted write removes its temporary file; the old record stays.
  platform::installTerminationHandlers(nullptr);
  platform::DosDrives host = tools::hostFileView();
  tools::TallixcfgContext context{host, platform::standardOutputIsConsole()};
  return tools::runTallixcfg(args, context, std::cout, std::cerr);
}
