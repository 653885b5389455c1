// The display of a run without a terminal: nothing is drawn, nothing waits,
// a run-ending error's message is printed on standard output, the archiver
// writes to standard output and standard error itself (so does console
// output), and a critical error fails the operation.
#pragma once

#include <string>

#include "counter/display.h"

namespace counter {

class PlainDisplay : public RunDisplay {
 public:
  void showConference(std::string_view) override {}
  void showDirectory(int, std::string_view) override {}
  void showFileProgress(int64_t, int64_t) override {}
  void startRun() override {}
  void endScan() override {}
  // Says how many directories were skipped, when any were.
  void finishRun() override;
  void setSkippedDirectories(int count) override { skippedDirectories_ = count; }
  void failRun(std::string_view message, std::string_view detail) override;
  void abandonRun(std::string_view detail) override;
  void warn(std::string_view lines) override;  // at once
  // printBoardWait
  void waitingForBoard(std::string_view pcboardDir, long holderPid, long limitSeconds) override;
  std::optional<platform::TerminalSize> archiverConsole() const override { return std::nullopt; }
  void openArchivingWindow() override {}
  void consoleOutput(std::string_view bytes, bool toErrorStream) override;
  void closeArchivingWindow() override {}
  platform::CriticalAnswer askCriticalError(const platform::CriticalErrorInfo&) override {
    return platform::CriticalAnswer::Cancel;
  }
  int waitKey(int) override { return -1; }

 private:
  int skippedDirectories_ = 0;
};

// A run-ending error's message as printed where no pop-up shows it.
void printRunError(std::string_view message);
// A run-ending error's detail on standard error, once the screen is given
// back: its lines as they are (each naming the program); nothing when empty.
void printRunErrorDetail(std::string_view detail);
// "waiting for another run on C:\PCB (pid 4711) to finish, up to 600 s";
// without "(pid N)" when the holder is not known (0).
std::string boardWaitText(std::string_view pcboardDir, long holderPid, long limitSeconds);
// The same as a line on standard error, naming the program as scripts that
// watch for it expect: "tallix: waiting for another run on ...\n".
void printBoardWait(std::string_view pcboardDir, long holderPid, long limitSeconds);
// Console output where no window draws it: standard output or error, at once.
void writeConsoleOutput(std::string_view bytes, bool toErrorStream);

}  // namespace counter
