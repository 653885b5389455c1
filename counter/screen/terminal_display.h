// The run's display on a terminal: both halves of counter::RunDisplay (what
// the run reports, what it asks) carried out with the window kit and the
// run's screens.
#pragma once

#include <memory>

#include "counter/display.h"
#include "counter/screen/run_screens.h"
#include "counter/screen/window_kit.h"

namespace screen {

class TerminalDisplay : public counter::RunDisplay {
 public:
  TerminalDisplay(int rows, int cols, std::unique_ptr<KitDevice> device);
  ~TerminalDisplay() override;
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  WindowKit& kit() { return kit_; }
  RunScreens& screens() { return screens_; }

  // The run's events, as the steps below.
  void startRun() override;   // hideCursor, showBanner, showProcessingWindow
  void endScan() override;    // closeWindow
  void finishRun() override;  // showCompletion, showCursor, closeAllWindows
  void setSkippedDirectories(int count) override { skippedDirectories_ = count; }
  // errorPopup, or the message printed where it cannot be placed; then
  // restoreCursorState, showCursor, closeAllWindows, the terminal given back,
  // the message printed again when the pop-up showed it (so it stays on the
  // sysop's terminal after the run), and the detail printed.
  void failRun(std::string_view message, std::string_view detail) override;
  void abandonRun(std::string_view detail) override;
  // Held back while the terminal is drawn on; written when it is given back.
  void warn(std::string_view lines) override;
  // A note in the middle of the screen, which would otherwise stay blank for
  // minutes; the next note or the run's screens replace it.
  void waitingForBoard(std::string_view pcboardDir, long holderPid, long limitSeconds) override;
  // A terminal of the archiving window's interior; none once the terminal
  // is given back.
  std::optional<platform::TerminalSize> archiverConsole() const override;
  void closeArchivingWindow() override { closeWindow(); }

  void showConference(std::string_view conferenceName) override;
  void showDirectory(int number, std::string_view description) override;
  void showFileProgress(int64_t fileCount, int64_t kbTotal) override;
  void openArchivingWindow() override;
  void consoleOutput(std::string_view bytes, bool toErrorStream) override;
  int waitKey(int ticks) override;
  // The critical-error window. Its answer, Abort too, goes back to the
  // failing call; the run gives the terminal back (abandonRun) as it unwinds.
  platform::CriticalAnswer askCriticalError(const platform::CriticalErrorInfo& info) override;

  // The steps of the run's events.
  void hideCursor();
  void showCursor();
  void restoreCursorState();
  void showBanner();
  void showProcessingWindow();
  void closeWindow();  // the active window
  void closeAllWindows();
  void showCompletion();
  // The error pop-up: shows the message and waits for a key. False when it
  // cannot be placed; the terminal is then given back at once, so that the
  // message printed instead stays readable, and nothing is drawn any more.
  bool errorPopup(std::string_view message);
  // Whether the terminal is still drawn on.
  bool hasScreen() const { return !closed_; }

 private:
  // Gives the terminal back, then writes the warnings held back.
  void closeTerminal();

  WindowKit kit_;
  RunScreens screens_{kit_};
  bool closed_ = false;
  bool noteShown_ = false;  // a note before the run's screens (waiting for the board)
  int skippedDirectories_ = 0;
  std::string heldBack_;  // warnings that came while the terminal was drawn on
};

}  // namespace screen
