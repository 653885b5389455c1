// tallix --watch on a real board: the full runs and the one-directory
// updates the watch loop asks for (WatchActions), each said in one line on
// standard error for the journal, and the host's clock and events (the
// kernel's folder events, or a look at every file's size and time where the
// kernel cannot watch).
#pragma once

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "counter/run_driver.h"
#include "counter/watch/held_board.h"
#include "counter/watch/watch_loop.h"
#include "counter/watch/watched_files.h"
#include "platform/folder_events.h"

namespace counter {

// Told of each full run: the events it causes (thousands of our own
// outputs on a big board, enough to overflow the kernel's queue) are no
// news, and what changed while it ran is found by the files' times.
class FullRunFollower {
 public:
  virtual ~FullRunFollower() = default;
  virtual void runStarting() = 0;
  virtual void runEnded() = 0;
};

class BoardWatch : public WatchActions {
 public:
  // `context` is the run's context for every full run (its start time set
  // each time); `args` the command line, for "/NL".
  BoardWatch(const RunContext& context, std::vector<std::string> args);

  // The board's files found before the full run at start, read as --check
  // reads them, so that they are followed while it runs: an upload then is
  // either in its count or an event after it.
  void lookAhead();
  // The full run at start: its exit code.
  int start(const std::tm& at);
  // Says the start's run is done and how the board is followed now.
  void watching(const std::tm& at, const std::string& how) const;

  FileRole roleOf(const std::string& hostPath) override { return files_.roleOf(hostPath); }
  bool fullRun(const std::tm& at, const std::string& why) override;
  bool update(const std::string& hostPath, const std::tm& at) override;
  WatchTimes times() override;

  // What is followed; `generation` changes whenever a full run read the
  // board again.
  const WatchedFiles& files() const { return files_; }
  const HeldBoard* held() const { return held_ ? &*held_ : nullptr; }
  int generation() const { return generation_; }
  const platform::DosDrives& drives() const { return context_.drives; }
  void setFollower(FullRunFollower* follower) { follower_ = follower; }

 private:
  int runFull(const std::tm& at);
  std::optional<std::string> refusedSettings() const;
  void say(const std::tm& at, const std::string& text) const;

  RunContext context_;
  std::vector<std::string> args_;
  std::optional<HeldBoard> held_;
  std::optional<BoardPlan> ahead_;  // lookAhead's plan, until the start's run
  WatchedFiles files_;
  bool lastRunFailed_ = false;
  int generation_ = 0;
  std::string startTook_;
  FullRunFollower* follower_ = nullptr;
};

// The host's clock: steady time for the deadlines, local time for outputs.
class HostClock : public WatchClock {
 public:
  WatchTime now() override;
  std::tm localTime() override;
};

// The kernel's folder events on what the watch follows, SIGTERM, SIGINT and
// SIGHUP; where the kernel cannot watch, a look at every file's size and
// time every `[watch] poll` seconds instead, said once on standard error.
class HostEvents : public EventSource, public FullRunFollower {
 public:
  // `lookOnly`: sizes and times from the start, as where the kernel cannot
  // watch.
  HostEvents(BoardWatch& watch, WatchClock& clock, std::string program, bool lookOnly = false);
  std::vector<WatchEvent> wait(std::optional<WatchTime> until) override;
  // Follows the watch's files as they are now (after each full run).
  void follow();
  void runStarting() override;
  // The events the run caused are dropped; a file whose time is not before
  // the run's start is a change.
  void runEnded() override;
  // "the board's N folders" or "by looking every N s".
  std::string how() const;

 private:
  void startPolling(const std::string& why);
  std::vector<WatchEvent> poll();
  BoardWatch& watch_;
  WatchClock& clock_;
  std::string program_;
  std::optional<platform::FolderEvents> events_;
  int followed_ = -1;  // the watch's generation followed
  bool polling_ = false;
  WatchTime nextPoll_{0};
  std::vector<uint64_t> stamps_;     // each file's size and times, hashed, in forEachFile order
  int64_t runStartNs_ = 0;           // wall clock, for the files' times
  std::vector<WatchEvent> pending_;  // found after a full run, for the next wait
};

// Exit code of a --watch that cannot catch its signals (no descriptor for
// them): EX_OSERR of <sysexits.h>.
inline constexpr int kWatchSignalsExitCode = 71;

// tallix --watch: the full run, then the board followed until SIGTERM or
// SIGINT (exit code 0). A failing first run ends it with its exit code.
int watchBoard(const std::vector<std::string>& args, const platform::DosDrives& drives,
               const std::string& program);

}  // namespace counter
