// The decisions of tallix --watch, apart from the board and the host: what a
// file event leads to and when. Events come from an EventSource (the kernel's
// folder events, a poll of the files, or a test's script), time from a
// WatchClock, and what is done goes to WatchActions (the board's full run and
// its one-directory update, or a test's record).
//
// A DIR file that changed is counted again once it has been quiet for the
// settle time; a change to any other file of the board (DIR.LST, CNAMES,
// PCBOARD.DAT, TALLIX.CFG, TALLIX.INI), once settled, lost events or SIGHUP
// lead to a full run. The lists, which only a full run writes, follow the
// updates at most once every list-every (never when it is 0): a full run is
// due that long after the last one while updates have come since. Nothing
// is pending, nothing wakes the loop: the source waits without a deadline.
#pragma once

#include <chrono>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace counter {

using WatchTime = std::chrono::milliseconds;  // on a clock that never goes back

struct WatchEvent {
  enum class Kind {
    Changed,   // the file at `hostPath` was written, replaced or removed
    Overflow,  // events were lost: anything may have changed
    Hangup,    // SIGHUP: the sysop asks for a full run
    Stop,      // SIGTERM or SIGINT
  };
  Kind kind = Kind::Changed;
  std::string hostPath;
};

class EventSource {
 public:
  virtual ~EventSource() = default;
  // The events that came, once at least one has, or none at `until`; with
  // no `until` it waits for as long as it takes.
  virtual std::vector<WatchEvent> wait(std::optional<WatchTime> until) = 0;
};

class WatchClock {
 public:
  virtual ~WatchClock() = default;
  virtual WatchTime now() = 0;
  virtual std::tm localTime() = 0;  // for the outputs' "Last Update"
};

// What a file is to the watch.
enum class FileRole { Other, DirFile, BoardFile };

struct WatchTimes {
  WatchTime settle{2000};
  WatchTime listEvery{15 * 60 * 1000};  // 0: the lists are left to the nightly run
};

class WatchActions {
 public:
  virtual ~WatchActions() = default;
  virtual FileRole roleOf(const std::string& hostPath) = 0;
  // A full run at `at`; `why` for the journal. False when it failed (said).
  virtual bool fullRun(const std::tm& at, const std::string& why) = 0;
  // The directory of the DIR file at `hostPath` counted again and what
  // depends on it put in place. False when it failed (said): the next
  // change tries again.
  virtual bool update(const std::string& hostPath, const std::tm& at) = 0;
  // The times in force, read again after every full run (TALLIX.INI).
  virtual WatchTimes times() = 0;
};

class WatchLoop {
 public:
  WatchLoop(EventSource& source, WatchClock& clock, WatchActions& actions)
      : source_(source), clock_(clock), actions_(actions) {}
  // Follows the board from a full run just made until Stop.
  void run();

 private:
  std::optional<WatchTime> nextDeadline() const;
  void take(const WatchEvent& event, WatchTime now);
  void act(WatchTime now);
  void fullRun(WatchTime now, const std::string& why);

  EventSource& source_;
  WatchClock& clock_;
  WatchActions& actions_;
  WatchTimes times_;
  std::map<std::string, WatchTime> dirFilesDue_;  // host path -> when it has settled
  std::optional<WatchTime> boardFilesDue_;
  std::string boardFileWhy_;
  std::optional<std::string> fullRunNow_;  // why
  WatchTime lastFullRun_{0};
  bool listsBehind_ = false;  // updates came since the last full run
};

}  // namespace counter
