// The display of a run without a terminal: nothing is drawn, nothing waits,
// the error pop-up cannot be placed (so the error exit prints the message),
// console output goes straight to standard output and standard error, and a
// critical error fails the operation.
#pragma once

#include "counter/display.h"

namespace counter {

class PlainDisplay : public RunDisplay {
 public:
  void showConference(std::string_view) override {}
  void showDirectory(int, std::string_view) override {}
  void showFileProgress(int64_t, int64_t) override {}
  void hideCursor() override {}
  void showCursor() override {}
  void restoreCursorState() override {}
  void showBanner() override {}
  void showProcessingWindow() override {}
  void closeWindow() override {}
  void closeAllWindows() override {}
  void showCompletion() override {}
  bool errorPopup(std::string_view) override { return false; }
  void openArchivingWindow() override {}
  void consoleOutput(std::string_view bytes, bool toErrorStream) override;
  int waitKey(int) override { return -1; }
  bool hasScreen() const override { return false; }
  platform::CriticalAnswer criticalErrorWindow(const platform::CriticalErrorInfo&) override {
    return platform::CriticalAnswer::Cancel;
  }
};

}  // namespace counter
