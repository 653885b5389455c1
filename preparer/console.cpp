#include "preparer/console.h"

#include <cstdio>

#include "platform/terminal.h"

namespace preparer {

void StdConsole::out(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  // On a terminal the progress line ends in CR, not LF: show it now.
  std::fflush(stdout);
}

void StdConsole::err(std::string_view text) {
  // Keep the order in which the texts were written when both streams
  // reach the same terminal.
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void StdConsole::clearScreen() {
  if (platform::standardOutputIsConsole()) out("\x1b[2J\x1b[H");
}

bool StdConsole::rewritesLines() const { return platform::standardOutputIsConsole(); }

}  // namespace preparer
