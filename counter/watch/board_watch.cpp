#include "counter/watch/board_watch.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "common/cp437.h"
#include "counter/error_table.h"
#include "counter/library/file_library.h"
#include "counter/plain_display.h"
#include "counter/watch/directory_update.h"
#include "platform/board_lock.h"
#include "platform/diagnostic.h"
#include "platform/folder_events.h"

namespace counter {
namespace {

using Steady = std::chrono::steady_clock;

std::string clockText(const std::tm& at) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", at.tm_year + 1900,
                at.tm_mon + 1, at.tm_mday, at.tm_hour, at.tm_min, at.tm_sec);
  return text;
}

std::string tookText(Steady::time_point since) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - since).count();
  if (ms < 10000) return std::to_string(ms) + " ms";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
  return text;
}

// "error 14 (Error Opening DIR File!): " before what the diagnostic says.
platform::Diagnostic withNumber(int number, platform::Diagnostic what) {
  what.operation = "error " + std::to_string(number) + " (" + std::string(errorMessage(number)) +
                   "): " + what.operation;
  return what;
}

int64_t dayOf(const std::tm& t) { return dayNumber(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday); }

std::string writtenText(const UpdateWritten& written) {
  std::string text;
  for (const std::string& path : written.files)
    text += (text.empty() ? "" : ", ") + common::cp437ToUtf8(path);
  if (written.webPages > 0)
    text += (text.empty() ? "" : ", ") + std::to_string(written.webPages) +
            (written.webPages == 1 ? " web page" : " web pages");
  return text.empty() ? std::string("nothing") : text;
}

}  // namespace

BoardWatch::BoardWatch(const RunContext& context, std::vector<std::string> args)
    : context_(context), args_(std::move(args)) {}

void BoardWatch::say(const std::tm& at, const std::string& text) const {
  context_.display.warn(context_.program + ": " + clockText(at) + " " + text + "\n");
}

void BoardWatch::lookAhead() {
  try {
    RunEndingFailures failures;
    BoardPlan plan = planRun(context_.drives, !listSwitchOff(args_), failures);
    readBoard(context_.drives, plan, failures);
    ahead_ = std::move(plan);
    files_ = WatchedFiles(*ahead_, context_.drives);
    ++generation_;
  } catch (const RunError&) {
    // The run at start meets it and says so.
  }
}

int BoardWatch::start(const std::tm& at) {
  // Its folders are watched now: the plan read ahead is not held beside the
  // run's own.
  files_ = {};
  ahead_.reset();
  auto started = Steady::now();
  int code = runFull(at);
  startTook_ = tookText(started);
  return code;
}

void BoardWatch::watching(const std::tm& at, const std::string& how) const {
  say(at, "full run at start: done (" + startTook_ + "); watching " + how);
}

int BoardWatch::runFull(const std::tm& at) {
  HeldBoardGathering gathering(at);
  RunContext context = context_;
  context.startTime = at;
  context.observer = &gathering;
  if (follower_) follower_->runStarting();
  int code = run(args_, context);
  std::optional<HeldBoard> board = code == 0 ? gathering.take() : std::nullopt;
  lastRunFailed_ = !board;
  if (board) {
    held_.reset();
    files_ = {};
    held_ = std::move(board);
    files_ = WatchedFiles(held_->plan(), context_.drives);
    ahead_.reset();
    ++generation_;
  }
  if (follower_) follower_->runEnded();
  return code;
}

// A TALLIX.CFG or TALLIX.INI that a run would refuse, in the line that says
// so; nullopt when both are good.
std::optional<std::string> BoardWatch::refusedSettings() const {
  try {
    RunEndingFailures failures;
    BoardPlan plan = planRun(context_.drives, !listSwitchOff(args_), failures);
    if (!plan.settingsProblem) return std::nullopt;
    RunError error = settingsError(*plan.settingsProblem);
    return platform::diagnosticText(context_.program,
                                    withNumber(error.number(), error.diagnostic()));
  } catch (const RunError& error) {
    return platform::diagnosticText(context_.program,
                                    withNumber(error.number(), error.diagnostic()));
  }
}

bool BoardWatch::fullRun(const std::tm& at, const std::string& why) {
  auto started = Steady::now();
  if (held_) {
    if (auto refused = refusedSettings()) {
      // The board goes on being followed with what the last good run read.
      context_.display.warn(*refused);
      say(at, "full run (" + why + ") not made: keeping the last good settings");
      return false;
    }
  }
  int code = runFull(at);
  say(at, "full run (" + why + "): " +
              (code == 0 ? std::string("done") : "failed with exit code " + std::to_string(code)) +
              " (" + tookText(started) + ")");
  return code == 0;
}

WatchTimes BoardWatch::times() {
  common::WatchSettings settings;
  if (held_) settings = held_->plan().settings.watch;
  return {WatchTime(int64_t{settings.settleSeconds} * 1000),
          WatchTime(int64_t{settings.listEveryMinutes} * 60 * 1000)};
}

bool BoardWatch::update(const std::string& hostPath, const std::tm& at) {
  // After a failed full run the board is read again, unless TALLIX.CFG or
  // TALLIX.INI is what is wrong: then the last good settings go on.
  if (!held_ || (lastRunFailed_ && !refusedSettings()))
    return fullRun(at, "the last full run failed");
  const BoardPlan& plan = held_->plan();
  // The new files are reckoned from the day: a new day is a full run's.
  if (plan.newFilesOn() && plan.webOn() && dayOf(at) != held_->day())
    return fullRun(at, "a new day");
  std::vector<size_t> directories = files_.directoriesAt(hostPath);
  if (directories.empty()) return true;
  auto started = Steady::now();
  std::string pcboardDir = plan.pcboardDir();
  auto limit = platform::boardLockWaitLimit();
  // A stop while another run holds the board ends the wait: nothing is
  // written yet, and the service stops in time.
  auto lock = platform::BoardLock::take(
      context_.drives, pcboardDir, limit,
      [&](long pid) {
        context_.display.waitingForBoard(pcboardDir, pid, static_cast<long>(limit.count()));
      },
      context_.giveUpWaiting);
  if (!lock && lock.error().code == ECANCELED) return false;
  for (size_t index : directories) {
    DirectoryPlace place = held_->placeOf(index);
    std::string dosPath(plan.conferences[place.conference].directory(place.directory).dirPath);
    std::string changed = common::cp437ToUtf8(dosPath) + " changed: ";
    try {
      if (!lock) {
        say(at, changed + "the board lock cannot be had: " +
                    platform::systemErrorText(lock.error().code) + "; the next change tries again");
        return false;
      }
      UpdateWritten written =
          updateDirectory(context_.drives, *held_, index, at, context_.display, context_.program);
      say(at, changed + writtenText(written) + " in place (" + tookText(started) + ")");
      if (written.libraryFailure) throw *written.libraryFailure;  // said as a failure
    } catch (const RunError& error) {
      platform::Diagnostic what = withNumber(error.number(), error.diagnostic());
      what.operation = clockText(at) + " " + changed + what.operation;
      // One line; the watch goes on, and the next change tries again.
      context_.display.warn(platform::diagnosticText(context_.program, what));
      return false;
    } catch (const std::bad_alloc&) {
      say(at, changed + "error " + std::to_string(kErrNoMemory) + " (" +
                  std::string(errorMessage(kErrNoMemory)) + "); the next change tries again");
      return false;
    }
  }
  return true;
}

WatchTime HostClock::now() {
  return std::chrono::duration_cast<WatchTime>(Steady::now().time_since_epoch());
}

std::tm HostClock::localTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace counter
