// The terminal the virtual screen is shown on, driven by ncursesw: the
// alternate screen (the terminal shows what it showed before once the run
// ends), code page 437 as Unicode or ASCII stand-ins, the 16 PC colours as
// colour pairs. Keys are read from standard input when it is a terminal.
#pragma once

#include <cstddef>
#include <vector>

#include "counter/screen/window_kit.h"
#include "platform/terminal.h"

namespace screen {

using platform::TerminalSize;

class CursesTerminal : public KitDevice {
 public:
  enum class Probe { Usable, NotUsable };

  // Looks up the terminal of standard output and its size, drawing nothing.
  static Probe probe(TerminalSize& size);

  CursesTerminal() = default;
  ~CursesTerminal() override;
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  // Takes the terminal: alternate screen, no echo, keys one by one (Ctrl-C
  // still interrupts). False when curses cannot start.
  bool start();

  void present(const TextScreen& screen) override;
  void beep() override;
  int waitKey(int ticks, const TextScreen& screen) override;
  bool hasKeyboard() const override { return keyboard_; }
  void close() override;

 private:
  void setUpColours();
  void setUpGlyphs();
  // Writes the rows that differ from what was last shown (all of them after
  // a resize) and places the cursor.
  void paint(const TextScreen& screen, bool all);

  bool started_ = false;
  bool keyboard_ = false;
  void* screen_ = nullptr;  // curses' SCREEN
  wchar_t glyphs_[256] = {};
  unsigned attrs_[256] = {};
  short pairs_[256] = {};
  std::vector<Cell> shown_;  // what the terminal shows, as virtual-screen cells
  int shownRows_ = -1, shownCols_ = -1;
  int cursorVisibility_ = -1;
};

// Puts the terminal back from a signal handler (attributes, cursor, keypad
// mode, the normal screen, the terminal's modes) with sequences prepared at
// start. Async-signal-safe; nothing while curses does not hold the terminal.
void restoreTerminalAfterSignal();

}  // namespace screen
