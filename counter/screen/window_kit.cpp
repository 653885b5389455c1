#include "counter/screen/window_kit.h"

#include <ctime>
#include <string>

namespace screen {
namespace {

constexpr int64_t kRefreshIntervalMs = 33;

// The coarse clock is read from memory the kernel maps into the process: no
// system call, a few nanoseconds, a resolution of a few milliseconds.
int64_t coarseNowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

constexpr uint8_t kPopupAttr = 0x4F;      // white on red: frame, interior, title
constexpr uint8_t kPopupTextAttr = 0x4E;  // yellow on red: the message

}  // namespace

WindowKit::WindowKit(int rows, int cols, std::unique_ptr<KitDevice> device)
    : screen_(rows, cols), device_(std::move(device)) {}

void WindowKit::refresh() {
  nextRefreshMs_ = coarseNowMs() + kRefreshIntervalMs;
  if (screen_.version() != shownVersion_) {
    device_->present(screen_);
    shownVersion_ = screen_.version();
  }
  if (screen_.takeBells() > 0) device_->beep();
}

bool WindowKit::refreshDue() const { return coarseNowMs() >= nextRefreshMs_; }

int WindowKit::waitKey(int ticks) {
  refresh();
  int key = device_->waitKey(ticks, screen_);
  shownVersion_ = screen_.version();
  return key;
}

void WindowKit::beep() { screen_.ringBell(); }

int WindowKit::errorPopup(std::string_view text) {
  Position at = screen_.cursor();
  int n = static_cast<int>(text.size());
  int top = at.row <= 20 ? at.row + 2 : at.row - 4;
  int left = at.col;
  if (at.col + n + 3 >= screen_.cols()) left = screen_.cols() - 1 - (n + 3);
  // Beyond the rule for the columns: a pop-up that would lie off a short
  // screen is not shown either, rather than wait for a key unseen.
  if (left < 0 || top < 0 || top + 2 >= screen_.rows()) return -1;
  if (!device_->hasKeyboard()) return -1;

  screen_.saveCursorState();
  if (screen_.openWindow(top, left, top + 2, left + n + 3, kBorderSingle, kPopupAttr, kPopupAttr) <
      0) {
    screen_.restoreCursorState();
    return -1;
  }
  screen_.setTitle("[ Error ]", 2, kPopupAttr);
  screen_.setTextAttr(kPopupTextAttr);
  std::string line = " ";
  line += text;
  screen_.writeText(line);
  beep();
  waitKey(-1);
  screen_.closeWindow();
  screen_.restoreCursorState();
  return 0;
}

}  // namespace screen
