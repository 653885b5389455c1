/*
 * Asks the host whether standard output is a terminal and, by an ioctl on it, how many rows and
 * columns it has.
 */
#include "platform/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

bool standardOutputIsConsole() { return ::isatty(STDOUT_FILENO) == 1; }

std::optional<TerminalSize> consoleSize() {
  struct winsize ws {};
  // A failed query or a zero row or column count gives no size, so callers never get a 0x0
  // terminal.
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0)
    return std::nullopt;
  return TerminalSize{ws.ws_row, ws.ws_col};
}

}  // namespace platform
