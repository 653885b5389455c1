// What the host tells about the terminal this process writes to: whether
// standard output is one, and its size. Drawing on it is counter/screen/'s job.
#pragma once

#include <optional>

namespace platform {

// A terminal's size in character cells.
struct TerminalSize {
  int rows = 25;
  int cols = 80;
};

// Whether standard output goes to the console (a terminal) rather than to a
// file or pipe, as DOS's device-information call tells a program.
bool standardOutputIsConsole();

// The size of the terminal this process's standard output is on, if it is one.
std::optional<TerminalSize> consoleSize();

}  // namespace platform
