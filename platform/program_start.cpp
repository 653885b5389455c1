#include "platform/program_start.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "platform/child_process.h"
#include "platform/temp_files.h"

namespace platform {
namespace {
void (*volatile gRestore)() = nullptr;

// What every early end does before the process goes; async-signal-safe.
void tidyUp() {
  removeTempFilesNow();
  endRunningChildNow();
  if (auto restore = gRestore) restore();
}

extern "C" void onTerminationSignal(int sig) {
  tidyUp();
  ::_exit(128 + sig);
}
}  // namespace

std::optional<DosDrives> startDosLayer(const char* programName) {
  try {
    return DosDrives::fromEnvironment();
  } catch (const DriveMapError& e) {
    std::fprintf(stderr, "%s: TALLIX_DRIVES is malformed: %s\n", programName, e.what());
    std::fprintf(stderr, "%s: expected items like C=/srv/bbs/c;D=/srv/bbs/cdrom\n", programName);
    return std::nullopt;
  }
}

void installTerminationHandlers(void (*restore)()) {
  gRestore = restore;
  struct sigaction action {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  // A file-size limit is a full disk to DOS: the write fails (EFBIG) and the
  // run reports it, instead of the process being killed mid-file.
  std::signal(SIGXFSZ, SIG_IGN);
}

void endRunNow(int exitCode) {
  tidyUp();
  // Nothing buffered is written and no destructor runs: the run is cut
  // short where it stands, as by a signal.
  ::_exit(exitCode);
}

}  // namespace platform
