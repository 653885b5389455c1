// What a run reports as it goes: its events, not windows. The screen kit
// (counter/screen/) draws them in a terminal; PlainDisplay stands in when
// there is none (cron), and tests record them.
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

class RunDisplay : public Progress {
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

  // Archiving the list. The archiver's console: a pseudo-terminal of this
  // size whose output comes back through consoleOutput, or none, and the
  // archiver writes to this process's standard output and error itself.
  virtual std::optional<platform::TerminalSize> archiverConsole() const = 0;
  virtual void openArchivingWindow() = 0;
  virtual void consoleOutput(std::string_view bytes, bool toErrorStream) = 0;
  // Waits for a key or `ticks` timer ticks (18.2 a second); -1: no limit.
  virtual int waitKey(int ticks) = 0;
  virtual void closeArchivingWindow() = 0;

  // The critical-error window: Abort, Retry, Ignore or Cancel.
  virtual platform::CriticalAnswer criticalErrorWindow(const platform::CriticalErrorInfo& info) = 0;
};

}  // namespace counter
