// Starting the kit: the display a run gets, with or without a terminal.
#pragma once

#include <memory>

#include "counter/display.h"

namespace screen {

// The run's display, or, when the terminal cannot carry one, the exit code
// the program ends with (its message already on standard error).
struct DisplayStart {
  std::unique_ptr<counter::RunDisplay> display;
  int exitCode = 0;
};

// Starts the kit and returns the run's display. Installs the plain
// critical-error handler (Cancel) under whatever the run pushes.
// - No terminal (standard output not one, TERM unset, empty or "dumb", or a
//   terminal type curses does not know): nothing is drawn, waits return at
//   once, the error pop-up is never placed, console output goes to standard
//   output and standard error, critical errors are answered Cancel.
// - A terminal narrower than 80 columns: "Unsupported 40-column video mode"
//   on standard error, exit code 255.
// - No memory for the screen: "Insufficient memory for program", exit 254.
DisplayStart startDisplay();

}  // namespace screen
