#include "platform/program_start.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/child_process.h"
#include "platform/temp_files.h"

namespace platform {
namespace {
void (*volatile gRestore)() = nullptr;

// What a signal's end does before the process goes; async-signal-safe.
// The child first: it may be writing into a scratch folder of ours.
void tidyUp() {
  endRunningChildNow();
  removeTempFilesNow();
  if (auto restore = gRestore) restore();
}

// The one place a run ends without unwinding: a signal handler cannot throw
// (the signal may have come inside any call), so it tidies up with
// async-signal-safe calls only and ends the process where it stands.
extern "C" void onTerminationSignal(int sig) {
  tidyUp();
  ::_exit(128 + sig);
}
// The first item of the map whose host folder is not a whole path: it
// would mean another folder wherever the program is started (cron starts
// it in the home folder), so it is refused rather than guessed at.
std::optional<std::string> relativeItem(std::string_view map) {
  while (!map.empty()) {
    size_t end = map.find(';');
    std::string_view item = map.substr(0, end);
    map = end == std::string_view::npos ? std::string_view() : map.substr(end + 1);
    size_t eq = item.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view dir = item.substr(eq + 1);
    while (!dir.empty() && (dir.front() == ' ' || dir.front() == '\t')) dir.remove_prefix(1);
    if (!dir.empty() && dir.front() != '/') return std::string(item);
  }
  return std::nullopt;
}

}  // namespace

std::optional<DosDrives> startDosLayer(const char* programName) {
  try {
    DosDrives drives = DosDrives::fromEnvironment();
    const char* map = std::getenv("TALLIX_DRIVES");
    if (auto item = relativeItem(map ? map : "")) {
      std::fprintf(stderr,
                   "%s: TALLIX_DRIVES is malformed: the host folder in \"%s\" is relative; it "
                   "must start with / (a relative one depends on the folder the program is "
                   "started in)\n",
                   programName, item->c_str());
      std::fprintf(stderr, "%s: expected items like C=/srv/bbs/c;D=/srv/bbs/cdrom\n", programName);
      return std::nullopt;
    }
    return drives;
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
  // One tidy-up at a time: a second signal waits for the first's to end.
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, sig);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  // A file-size limit is a full disk to DOS: the write fails (EFBIG) and the
  // run reports it, instead of the process being killed mid-file.
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace platform
