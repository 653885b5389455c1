#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/diagnostic.h"
#include "platform/dos_file.h"
#include "platform/out_of_memory.h"
#include "platform/program_start.h"
#include "platform/program_version.h"
#include "platform/temp_files.h"
#include "platform/terminal.h"
#include "preparer/console.h"
#include "preparer/prepix_failures.h"
#include "preparer/prepix_run.h"

int main(int argc, char** argv) {
  platform::installOutOfMemoryExit("prepix", "Memory Allocation Error!", preparer::kExitAllocation,
                                   nullptr);
  // A file being made when an allocation failed may have had no owner to
  // remove it; no temporary file outlives the run, however it ends.
  struct TempFileSweep {
    ~TempFileSweep() { platform::removeTempFilesNow(); }
  } sweep;
  std::vector<std::string> args(argv + 1, argv + argc);
  preparer::StdConsole console;
  if (preparer::wantsHelp(args)) {
    console.out(preparer::helpText());
    return 0;
  }
  if (platform::wantsVersion(argc, argv)) {
    console.out(platform::versionText("prepix"));
    return 0;
  }
  bool install = preparer::takeInstallOption(args);
  for (size_t i = 1; i < args.size(); ++i)
    console.err("prepix: ignoring argument '" + args[i] +
                "'; only the configuration file is read (see prepix --help)\n");
  std::optional<platform::DosDrives> drives = platform::startDosLayer("prepix");
  if (!drives) return platform::kDriveMapExitCode;
  platform::installTerminationHandlers(nullptr);
  try {
    preparer::runPrepix(args, *drives, console, install);
    return 0;
  } catch (const preparer::PrepixExit& exit) {
    // The one place a failed run ends: its texts, then its exit code.
    if (!exit.errorText.empty()) console.err(exit.errorText);
    console.out(exit.text);
    // On a terminal the prompt must not follow a text without a line end.
    if (!exit.text.empty() && exit.text.back() != '\n' && platform::standardOutputIsConsole())
      console.out("\n");
    if (!exit.diagnostic().operation.empty())
      console.err(platform::diagnosticText("prepix", exit.diagnostic()));
    return exit.exitCode();
  } catch (const std::bad_alloc& failure) {
    // Only a DIR line of absurd length gets here; say so as for any allocation.
    console.err(std::string("prepix: a memory allocation failed (") + failure.what() + ")\n");
    console.out("Memory Allocation Error!");
    return preparer::kExitAllocation;
  }
}
