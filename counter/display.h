// What a run shows. The screen kit (counter/screen/) draws it in a terminal;
// PlainDisplay stands in when there is none (cron), and tests record it.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/critical_error.h"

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
  // The run's screens, in the order the run calls them.
  virtual void hideCursor() = 0;
  virtual void showCursor() = 0;
  virtual void restoreCursorState() = 0;
  virtual void showBanner() = 0;
  virtual void showProcessingWindow() = 0;
  virtual void closeWindow() = 0;  // the active window
  virtual void closeAllWindows() = 0;
  virtual void showCompletion() = 0;

  // The error pop-up: shows the message and waits for a key. False when it
  // cannot be placed (or there is no screen); the caller then prints it.
  virtual bool errorPopup(std::string_view message) = 0;

  // The archiving window; while it is open, console output (the program's and
  // the archiver's) goes to consoleOutput, drawn as a DOS console would.
  virtual void openArchivingWindow() = 0;
  virtual void consoleOutput(std::string_view bytes, bool toErrorStream) = 0;
  // Waits for a key or `ticks` timer ticks (18.2 a second); -1: no limit.
  virtual int waitKey(int ticks) = 0;

  // Whether a real screen is drawn (child output then goes through a
  // pseudo-terminal into the window).
  virtual bool hasScreen() const = 0;

  // The critical-error window: Abort, Retry, Ignore or Cancel.
  virtual platform::CriticalAnswer criticalErrorWindow(const platform::CriticalErrorInfo& info) = 0;
};

}  // namespace counter
