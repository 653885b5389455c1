// What a run tells the sysop and what it asks: its events and questions,
// not windows. The screen kit (counter/screen/) draws them in a terminal;
// PlainDisplay stands in when there is none (cron), and tests record them.
//
// The two halves are apart so that what only reports (the scan, the passes
// of --check and --audit) cannot ask, and so that the one place that asks
// (the critical-error question) is seen for what it is: an answer of Abort
// unwinds the run (platform::CriticalAbort) to run(), which rolls back.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/critical_error.h"
#include "platform/terminal.h"

namespace counter {

// Progress of the directory scan: called for every directory and file entry,
// so implementations must be cheap.
class Progress {
 public:
  virtual ~Progress() = default;
  virtual void showConference(std::string_view conferenceName) = 0;
  virtual void showDirectory(int number, std::string_view description) = 0;
  virtual void showFileProgress(int64_t fileCount, int64_t kbTotal) = 0;
};

// Progress nobody sees: for the passes over the board that draw nothing.
class NoProgress final : public Progress {
 public:
  void showConference(std::string_view) override {}
  void showDirectory(int, std::string_view) override {}
  void showFileProgress(int64_t, int64_t) override {}
};

// What a run reports: its progress, its lifecycle, its warnings, and the
// archiver's console. The console is here, not with the questions: what the
// archiver writes is shown to the sysop and never answered, and on a
// terminal it is a window of the run's screens, opened and closed between
// endScan and finishRun as the others are. The one thing the archiving step
// asks, the key wait that holds a failure on the screen, is a question.
class RunReport : public Progress {
 public:
  // The run's events, in the order the run reports them.
  virtual void startRun() = 0;   // the inputs are read; the conferences come next
  virtual void endScan() = 0;    // every conference is counted
  virtual void finishRun() = 0;  // the run ends well: the display is given back
  // Before finishRun: how many directories the run passed over because their
  // DIR files could not be read (TALLIX.INI's unreadable-dir-files = skip).
  // 0, the usual, shows nothing.
  virtual void setSkippedDirectories(int count) { (void)count; }
  // The run ends with an error: the message is shown (and waited on) or
  // printed, the display is given back, and then `detail` (what a Linux
  // sysop needs beyond the message: whole lines naming the program, file, host
  // path and reason; may be empty) goes to standard error.
  virtual void failRun(std::string_view message, std::string_view detail) = 0;
  // A warning or diagnostic for standard error (whole lines, each naming the
  // program). Written at once where nothing is drawn; a display that draws a
  // screen holds it back (the screen would draw over it) and writes it once
  // the screen is given back, before the detail of failRun or abandonRun.
  virtual void warn(std::string_view lines) = 0;
  // The run ends without a message of its own (another run holds the board,
  // or an Abort answer came back): the display is given back without a
  // pop-up to wait on, then `detail`, when not empty, goes to standard error.
  virtual void abandonRun(std::string_view detail) = 0;
  // Before startRun: another run holds the board in `pcboardDir`, and this
  // one waits up to `limitSeconds` for it. `holderPid` is the holder's
  // process, 0 when it is not known. May come more than once.
  virtual void waitingForBoard(std::string_view pcboardDir, long holderPid, long limitSeconds) = 0;

  // Archiving the list. The archiver's console: a pseudo-terminal of this
  // size whose output comes back through consoleOutput, or none, and the
  // archiver writes to this process's standard output and error itself.
  virtual std::optional<platform::TerminalSize> archiverConsole() const = 0;
  virtual void openArchivingWindow() = 0;
  virtual void consoleOutput(std::string_view bytes, bool toErrorStream) = 0;
  virtual void closeArchivingWindow() = 0;
};

// What a run asks the sysop, and waits for.
class RunQuestions {
 public:
  virtual ~RunQuestions() = default;
  // A device-level failure of a file call (platform/critical_error.h):
  // Abort, Retry, Ignore or Cancel. Only answers: an Abort is carried out by
  // the failing call, which throws platform::CriticalAbort up to run().
  virtual platform::CriticalAnswer askCriticalError(const platform::CriticalErrorInfo& info) = 0;
  // Waits for a key or `ticks` timer ticks (18.2 a second); -1: no limit.
  virtual int waitKey(int ticks) = 0;
};

// Both halves in one: what a terminal, or standard output without one, gives
// a run.
class RunDisplay : public RunReport, public RunQuestions {};

}  // namespace counter
