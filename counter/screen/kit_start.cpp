/*
 * Chooses the display a run gets. When standard output is not a terminal, when TERM is unset,
 * empty or "dumb", when the curses probe fails, or when the device will not start, the run gets a
 * plain display. A terminal narrower than 80 columns, or a failed allocation, ends the run with a
 * message on standard error and an exit code. Otherwise a TerminalDisplay is built over a
 * CursesTerminal, and the device is started only after the display owns it.
 */
#include "counter/screen/kit_start.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "counter/plain_display.h"
#include "counter/screen/curses_terminal.h"
#include "counter/screen/terminal_display.h"
#include "platform/critical_error.h"
#include "platform/terminal.h"

namespace screen {
namespace {

constexpr int kMinimumColumns = 80;

// A terminal is assumed only when TERM names a type other than "dumb".
bool terminalNamed() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

// Flushes the message at once and returns no display, so the caller ends with exitCode.
DisplayStart failedStart(const char* message, int exitCode) {
  std::fputs(message, stderr);
  std::fflush(stderr);
  return {nullptr, exitCode};
}

DisplayStart plainDisplay() {
  // LC_CTYPE may already follow the user's locale when the curses probe or start fails, so the
  // plain path puts the character type back to C.
  std::setlocale(LC_CTYPE, "C");
  return {std::make_unique<counter::PlainDisplay>()};
}

}  // namespace

DisplayStart startDisplay() {
  // Pushed before any return, so every path, plain ones included, answers critical errors with
  // Cancel.
  platform::pushCriticalErrorHandler(
      [](const platform::CriticalErrorInfo&) { return platform::CriticalAnswer::Cancel; });
  if (!platform::standardOutputIsConsole() || !terminalNamed()) return plainDisplay();

  // Only the character type follows the user's locale (for Unicode output);
  // dates and numbers stay English and C-formatted.
  std::setlocale(LC_CTYPE, "");
  TerminalSize size;
  if (CursesTerminal::probe(size) != CursesTerminal::Probe::Usable) return plainDisplay();
  if (size.cols < kMinimumColumns)
    return failedStart("\nUnsupported 40-column video mode -- exiting!\a\n", 255);

  try {
    auto terminal = std::make_unique<CursesTerminal>();
    // The reference is kept because the unique_ptr is moved into the display on the next line;
    // start() then runs on the device the display owns.
    CursesTerminal& device = *terminal;
    auto display = std::make_unique<TerminalDisplay>(size.rows, size.cols, std::move(terminal));
    if (!device.start()) return plainDisplay();
    return {std::move(display)};
  } catch (const std::bad_alloc&) {
    return failedStart("\nInsufficient memory for program -- exiting!\a\n", 254);
  }
}

}  // namespace screen
