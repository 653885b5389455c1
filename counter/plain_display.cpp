/*
 * Implements the terminal-less display by sending each report to the standard streams through the
 * free functions declared alongside it; progress and window calls do nothing. Every write is
 * flushed at once. Error details flush standard output before writing standard error, so the two
 * keep their order when they share a destination.
 */
#include "counter/plain_display.h"

#include <cstdio>
#include <string>

namespace counter {

void PlainDisplay::failRun(std::string_view message, std::string_view detail) {
  printRunError(message);
  printRunErrorDetail(detail);
}

void PlainDisplay::finishRun() {
  // Example: a count of 1 prints "1 directory skipped: ...", 3 prints "3 directories skipped:
  // ...", and zero prints nothing.
  if (skippedDirectories_ == 0) return;
  std::string line = std::to_string(skippedDirectories_) +
                     (skippedDirectories_ == 1 ? " directory" : " directories") +
                     " skipped: DIR file not readable (unreadable-dir-files = skip)\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void PlainDisplay::abandonRun(std::string_view detail) { printRunErrorDetail(detail); }

void PlainDisplay::warn(std::string_view lines) { printRunErrorDetail(lines); }

void PlainDisplay::waitingForBoard(std::string_view pcboardDir, long holderPid, long limitSeconds) {
  printBoardWait(pcboardDir, holderPid, limitSeconds);
}

void PlainDisplay::consoleOutput(std::string_view bytes, bool toErrorStream) {
  writeConsoleOutput(bytes, toErrorStream);
}

void printRunErrorDetail(std::string_view detail) {
  if (detail.empty()) return;
  std::fflush(stdout);
  std::fwrite(detail.data(), 1, detail.size(), stderr);
  // A newline is added only when the detail lacks one, so multi-line details print unchanged.
  if (detail.back() != '\n') std::fputc('\n', stderr);
  std::fflush(stderr);
}

std::string boardWaitText(std::string_view pcboardDir, long holderPid, long limitSeconds) {
  // A pid of 0 or below leaves out the holder part.
  std::string holder = holderPid > 0 ? " (pid " + std::to_string(holderPid) + ")" : "";
  return "waiting for another run on " + std::string(pcboardDir) + holder + " to finish, up to " +
         std::to_string(limitSeconds) + " s";
}

void printBoardWait(std::string_view pcboardDir, long holderPid, long limitSeconds) {
  writeConsoleOutput("tallix: " + boardWaitText(pcboardDir, holderPid, limitSeconds) + "\n", true);
}

void writeConsoleOutput(std::string_view bytes, bool toErrorStream) {
  std::FILE* stream = toErrorStream ? stderr : stdout;
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::fflush(stream);
}

void printRunError(std::string_view message) {
  // The message goes on a line of its own, after an empty one.
  std::printf("\n%s\n", std::string(message).c_str());
  std::fflush(stdout);
}

}  // namespace counter
