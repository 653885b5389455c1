// The window kit: the virtual screen, the terminal it is shown on, and the
// operations that need both (the key wait, the bell, the error pop-up).
// Drawing goes to the virtual screen at once; the terminal is refreshed at
// most about 30 times a second, and always before a wait and a pop-up.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "counter/screen/text_screen.h"

namespace screen {

// BIOS timer ticks in a second.
inline constexpr double kTicksPerSecond = 18.2;

// What the kit needs from a terminal.
class KitDevice {
 public:
  virtual ~KitDevice() = default;
  // Shows the virtual screen (cells, cursor place and visibility).
  virtual void present(const TextScreen& screen) = 0;
  virtual void beep() = 0;
  // Drops keys typed before the call, then waits up to `ticks` timer ticks
  // (-1: without limit) for a key, keeping `screen` shown (a resize redraws
  // it). Returns the key, consumed, or -1 when the time ran out.
  virtual int waitKey(int ticks, const TextScreen& screen) = 0;
  // Whether a key can come at all (standard input is a terminal).
  virtual bool hasKeyboard() const { return true; }
  // Gives the terminal back as it was before the start; nothing is shown
  // after. Also done when the device is destroyed.
  virtual void close() {}
};

class WindowKit {
 public:
  WindowKit(int rows, int cols, std::unique_ptr<KitDevice> device);

  TextScreen& screen() { return screen_; }
  const TextScreen& screen() const { return screen_; }

  // Shows what changed since the last refresh and rings pending bells.
  void refresh();
  // Whether a refresh is due (the last one is about 1/30 s old). Reads a
  // coarse clock that costs no system call: cheap enough for every file entry.
  bool refreshDue() const;
  // Refreshes, then waits as KitDevice::waitKey.
  int waitKey(int ticks);
  void beep();
  KitDevice& device() { return *device_; }

  // The error pop-up: a one-line window headed "[ Error ]" near the cursor,
  // with a beep; waits for a key, closes and puts the cursor back. -1 (and
  // nothing drawn) when the pop-up does not fit on the screen, or when no
  // key could ever close it (it would only flash by).
  int errorPopup(std::string_view text);

 private:
  TextScreen screen_;
  std::unique_ptr<KitDevice> device_;
  uint64_t shownVersion_ = ~uint64_t{0};
  int64_t nextRefreshMs_ = 0;
};

}  // namespace screen
