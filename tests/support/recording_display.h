// The run's display and the scan's progress for the tests, once: every event
// recorded, the critical-error question answered as a test says and counted,
// and hooks a test can set to act in the middle of a run.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "counter/display.h"
#include "counter/plain_display.h"

namespace testing_util {

// The scan's progress, remembered.
class RecordingProgress : public counter::Progress {
 public:
  std::vector<std::string> conferences;  // every showConference, in order
  std::vector<int> directories;          // every showDirectory's number
  int64_t lastFileCount = 0;             // the last showFileProgress's count
  int64_t fileProgressCalls = 0;

  void showConference(std::string_view name) override { conferences.emplace_back(name); }
  void showDirectory(int number, std::string_view) override { directories.push_back(number); }
  void showFileProgress(int64_t fileCount, int64_t) override {
    lastFileCount = fileCount;
    ++fileProgressCalls;
  }
};

// Both halves of a run's display. What the run prints goes out as
// PlainDisplay prints it (the error message on standard output, its detail
// and the warnings on standard error), so that tests read it where a cron
// run's sysop would; `print = false` keeps it to `events`.
class RecordingDisplay : public counter::PlainDisplay {
 public:
  // Every event but the per-file progress, in order: "startRun",
  // "showDirectory 2", "failRun <message>", "wait 180", ... Console output is
  // joined per stream as long as the stream does not change: "out:..." and
  // "err:...".
  std::vector<std::string> events;
  bool print = true;
  // The archiver's console: none (the archiver writes to standard output and
  // error itself), or a pseudo-terminal of this size.
  std::optional<platform::TerminalSize> console;
  // The critical-error question: `onCritical` when set, else `answer`.
  platform::CriticalAnswer answer = platform::CriticalAnswer::Cancel;
  std::function<platform::CriticalAnswer(const platform::CriticalErrorInfo&)> onCritical;
  int criticalQuestions = 0;
  // Called with each event as it is recorded (console output: each piece,
  // before it is joined), so that a test can act in the middle of a run.
  std::function<void(const std::string&)> onEvent;
  int64_t lastFileCount = 0;

  // How many events are `name` or begin with `name` and a blank.
  int count(std::string_view name) const {
    int n = 0;
    for (const auto& e : events)
      if (e == name || (e.starts_with(name) && e.size() > name.size() && e[name.size()] == ' '))
        ++n;
    return n;
  }

  void record(std::string event) {
    events.push_back(std::move(event));
    if (onEvent) onEvent(events.back());
  }

  void showConference(std::string_view name) override {
    record("showConference " + std::string(name));
  }
  void showDirectory(int number, std::string_view) override {
    record("showDirectory " + std::to_string(number));
  }
  void showFileProgress(int64_t fileCount, int64_t) override { lastFileCount = fileCount; }
  void startRun() override { record("startRun"); }
  void endScan() override { record("endScan"); }
  void finishRun() override {
    record("finishRun");
    if (print) PlainDisplay::finishRun();
  }
  void failRun(std::string_view message, std::string_view detail) override {
    record("failRun " + std::string(message));
    if (print) PlainDisplay::failRun(message, detail);
  }
  void abandonRun(std::string_view detail) override {
    record("abandonRun");
    if (print) PlainDisplay::abandonRun(detail);
  }
  void warn(std::string_view lines) override {
    record("warn");
    if (print) PlainDisplay::warn(lines);
  }
  void waitingForBoard(std::string_view pcboardDir, long holderPid, long limitSeconds) override {
    record("waitingForBoard " + std::string(pcboardDir) + " " + std::to_string(holderPid) + " " +
           std::to_string(limitSeconds));
    if (print) PlainDisplay::waitingForBoard(pcboardDir, holderPid, limitSeconds);
  }
  std::optional<platform::TerminalSize> archiverConsole() const override { return console; }
  void openArchivingWindow() override { record("open"); }
  void consoleOutput(std::string_view bytes, bool toErrorStream) override {
    std::string tag = toErrorStream ? "err:" : "out:";
    if (onEvent) onEvent(tag + std::string(bytes));
    if (!events.empty() && events.back().starts_with(tag))
      events.back() += bytes;
    else
      events.push_back(tag + std::string(bytes));
    if (print) PlainDisplay::consoleOutput(bytes, toErrorStream);
  }
  void closeArchivingWindow() override { record("close"); }

  platform::CriticalAnswer askCriticalError(const platform::CriticalErrorInfo& info) override {
    record("askCriticalError " + info.operation + " " + info.dosPath);
    ++criticalQuestions;
    return onCritical ? onCritical(info) : answer;
  }
  int waitKey(int ticks) override {
    record("wait " + std::to_string(ticks));
    return -1;
  }
};

}  // namespace testing_util
