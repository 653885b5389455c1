#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/program_start.h"
#include "preparer/console.h"
#include "preparer/prepix_failures.h"
#include "preparer/prepix_run.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::optional<platform::DosDrives> drives = platform::startDosLayer("prepix");
  if (!drives) return platform::kDriveMapExitCode;
  platform::installTerminationHandlers(nullptr);
  preparer::StdConsole console;
  try {
    preparer::runPrepix(args, *drives, console);
    return 0;
  } catch (const preparer::PrepixExit& exit) {
    // The one place a failed run ends: its texts, then its exit code.
    if (!exit.errorText.empty()) console.err(exit.errorText);
    console.out(exit.text);
    return exit.code;
  } catch (const std::bad_alloc&) {
    // Only a DIR line of absurd length gets here; say so as for any allocation.
    console.out("Memory Allocation Error!");
    return preparer::kExitAllocation;
  }
}
