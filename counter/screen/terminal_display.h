// The run's display on a terminal: counter::RunDisplay carried out with the
// window kit and the run's screens.
#pragma once

#include "platform/critical_error.h"

#include <memory>

#include "counter/display.h"
#include "counter/screen/run_screens.h"
#include "counter/screen/window_kit.h"

namespace screen {

// Exit code of a run ended by Abort in the critical-error window.
inline constexpr int kAbortExitCode = platform::kCriticalAbortExitCode;

class TerminalDisplay : public counter::RunDisplay {
 public:
  TerminalDisplay(int rows, int cols, std::unique_ptr<KitDevice> device);
  ~TerminalDisplay() override;
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  WindowKit& kit() { return kit_; }
  RunScreens& screens() { return screens_; }

  void showConference(std::string_view conferenceName) override;
  void showDirectory(int number, std::string_view description) override;
  void showFileProgress(int64_t fileCount, int64_t kbTotal) override;
  void hideCursor() override;
  void showCursor() override;
  void restoreCursorState() override;
  void showBanner() override;
  void showProcessingWindow() override;
  void closeWindow() override;
  void closeAllWindows() override;
  void showCompletion() override;
  // A pop-up that cannot be placed gives the terminal back at once, so that
  // the message the caller then prints stays readable; the display draws
  // nothing from then on.
  bool errorPopup(std::string_view message) override;
  void openArchivingWindow() override;
  void consoleOutput(std::string_view bytes, bool toErrorStream) override;
  int waitKey(int ticks) override;
  bool hasScreen() const override { return !closed_; }
  // Abort gives the terminal back, removes the files being written and ends
  // the process with kAbortExitCode.
  platform::CriticalAnswer criticalErrorWindow(const platform::CriticalErrorInfo& info) override;

 private:
  void closeTerminal();

  WindowKit kit_;
  RunScreens screens_{kit_};
  bool closed_ = false;
};

}  // namespace screen
