/*
 * Builds the warnings tallix --check gives for the [watch] section, and none when that section is
 * absent. Both warnings about the kernel's events end with the same note that --watch would poll
 * every file instead. One warning is given when the board's folders outnumber the host's watch
 * limit, one for the first folder on a network file system, and one for a settle time of zero.
 */
#include "counter/watch/watch_check.h"

#include "counter/watch/watched_files.h"
#include "platform/folder_events.h"

namespace counter {

std::vector<std::string> watchWarnings(const BoardPlan& plan, const platform::DosDrives& drives) {
  std::vector<std::string> warnings;
  const common::WatchSettings& watch = plan.settings.watch;
  if (!watch.given) return warnings;
  std::string polling = "; --watch would look at every file every " +
                        std::to_string(watch.pollSeconds) + " s ([watch] poll) instead";
  WatchedFiles files(plan, drives);
  size_t folders = files.folders().size();
  long limit = platform::folderWatchLimit();
  // A limit of zero or less is not compared. Example: 9,000 folders against a limit of 8,192
  // warns.
  if (limit > 0 && folders > static_cast<size_t>(limit))
    warnings.push_back("[watch]: the board's files are in " + std::to_string(folders) +
                       " folders, more than the host lets one user watch (" +
                       std::to_string(limit) + ", fs.inotify.max_user_watches)" + polling);
  for (const std::string& folder : files.folders())
    if (!platform::folderReportsChanges(folder)) {
      warnings.push_back("[watch]: " + folder +
                         " is on a network file system, whose changes the kernel does not "
                         "report" +
                         polling);
      // One such folder is enough, since --watch falls back to polling the whole board at the
      // first one it meets.
      break;
    }
  if (watch.settleSeconds == 0)
    warnings.push_back(
        "[watch] settle = 0: a DIR file is counted at its first write, perhaps before the "
        "board has written all of an upload's lines (the next write counts it again)");
  return warnings;
}

}  // namespace counter
