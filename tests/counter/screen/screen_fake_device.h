// A terminal for the kit's tests: remembers what it was shown, answers waits
// at once with scripted keys, and counts beeps.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "counter/screen/text_screen.h"
#include "counter/screen/window_kit.h"

namespace screen_test {

struct FakeLog {
  int presents = 0;
  int beeps = 0;
  bool closed = false;
  std::vector<int> waits;                       // the ticks of every wait
  std::vector<screen::TextScreen> waitScreens;  // the screen as each wait showed it
  std::deque<int> keys;                         // answers to waits; -1 once empty
  std::optional<screen::TextScreen> lastShown;
  bool keyboard = true;
};

class FakeDevice : public screen::KitDevice {
 public:
  explicit FakeDevice(FakeLog& log) : log_(log) {}
  void present(const screen::TextScreen& s) override {
    ++log_.presents;
    log_.lastShown = s;
  }
  void beep() override { ++log_.beeps; }
  int waitKey(int ticks, const screen::TextScreen& s) override {
    log_.waits.push_back(ticks);
    log_.waitScreens.push_back(s);
    if (log_.keys.empty()) return -1;
    int key = log_.keys.front();
    log_.keys.pop_front();
    return key;
  }
  void close() override { log_.closed = true; }
  bool hasKeyboard() const override { return log_.keyboard; }

 private:
  FakeLog& log_;
};

// The characters of `width` cells of a row, from `col` on.
inline std::string rowText(const screen::TextScreen& s, int row, int col, int width) {
  std::string text;
  for (int c = col; c < col + width; ++c) text += static_cast<char>(s.at(row, c).ch);
  return text;
}

}  // namespace screen_test
