/*
 * Builds the critical-error window. problemText and criticalErrorText turn the host errno and the
 * operation into DOS wording. criticalErrorWindow draws the window, then loops on keys until
 * answerForKey maps one to a choice. The cursor state is saved before drawing and restored after
 * closing.
 */
#include "counter/screen/critical_window.h"

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

namespace screen {
namespace {

constexpr uint8_t kWindowAttr = 0x4F;  // white on red
constexpr uint8_t kHotAttr = 0x4E;     // yellow on red: the path and the answer letters
constexpr int kEscape = 27;

struct Choice {
  const char* word;
  platform::CriticalAnswer answer;
};
// The order here is both the drawing order and the first-letter match order, so each word needs
// its own first letter.
constexpr Choice kChoices[] = {
    {"Abort", platform::CriticalAnswer::Abort},
    {"Retry", platform::CriticalAnswer::Retry},
    {"Ignore", platform::CriticalAnswer::Ignore},
    {"Cancel", platform::CriticalAnswer::Cancel},
};
constexpr int kChoiceGap = 4;
constexpr int kInteriorWidth = 60;

// The errno decides first; only an unlisted errno falls back on the operation word. For example,
// EIO while "reading" gives "Read fault".
const char* problemText(const platform::CriticalErrorInfo& info) {
  switch (info.hostErrno) {
    case EROFS:
      return "Write-protect error";
    case ENOSPC:
    case EDQUOT:
      return "Disk full";
    case EFBIG:
      return "File too large";
    case ENXIO:
      return "Drive not ready";
    default:
      if (info.operation == "reading") return "Read fault";
      if (info.operation == "writing") return "Write fault";
      return "General failure";
  }
}

// Esc is checked before the range test. Lower case is folded, so 'r' becomes 'R' and gives Retry;
// any code above 0x7F gives nothing.
std::optional<platform::CriticalAnswer> answerForKey(int key) {
  if (key == kEscape) return platform::CriticalAnswer::Cancel;
  if (key < 0 || key > 0x7F) return std::nullopt;
  char upper = static_cast<char>(key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key);
  for (const Choice& choice : kChoices)
    if (choice.word[0] == upper) return choice.answer;
  return std::nullopt;
}

}  // namespace

// ENOSPC while "writing" gives "Disk full while writing"; an empty operation leaves the problem
// alone.
std::string criticalErrorText(const platform::CriticalErrorInfo& info) {
  std::string text = problemText(info);
  if (!info.operation.empty()) {
    text += " while ";
    text += info.operation;
  }
  return text;
}

platform::CriticalAnswer criticalErrorWindow(WindowKit& kit,
                                             const platform::CriticalErrorInfo& info) {
  if (!kit.device().hasKeyboard()) return platform::CriticalAnswer::Cancel;
  TextScreen& s = kit.screen();
  s.saveCursorState();
  s.hideCursor();
  s.openCentredWindow(kCentreBoth, 0, 0, 7, kInteriorWidth + 1, kBorderSingle, kWindowAttr,
                      kWindowAttr);
  s.setTitle("[Critical Error Information]", 2, kWindowAttr);
  s.addShadow(1, 0x08);
  s.printAt(0, 1, kWindowAttr, criticalErrorText(info));
  s.printAt(1, 1, kWindowAttr, "File:");
  // The DOS path is shown when known; the host path gets its own row only when it differs.
  s.printAt(1, 7, kHotAttr, info.dosPath.empty() ? info.hostPath : info.dosPath);
  if (!info.dosPath.empty() && info.hostPath != info.dosPath)
    s.printAt(2, 7, kWindowAttr, info.hostPath);

  // Starting at minus one gap leaves out the gap after the last word: 5+5+6+6 letters plus 3 gaps
  // of 4 makes 34, so col = (60-1-34)/2 = 12.
  int width = -kChoiceGap;
  for (const Choice& choice : kChoices)
    width += static_cast<int>(std::string_view(choice.word).size()) + kChoiceGap;
  int col = (kInteriorWidth - 1 - width) / 2;
  for (const Choice& choice : kChoices) {
    std::string_view word = choice.word;
    s.printAt(4, col, kHotAttr, word.substr(0, 1));
    s.printAt(4, col + 1, kWindowAttr, word.substr(1));
    col += static_cast<int>(word.size()) + kChoiceGap;
  }

  platform::CriticalAnswer answer = platform::CriticalAnswer::Cancel;
  for (;;) {
    int key = kit.waitKey(-1);
    if (key < 0) break;  // no keyboard: fail the operation
    if (auto chosen = answerForKey(key)) {
      answer = *chosen;
      break;
    }
    // Any other key beeps and the wait goes on.
    kit.beep();
  }
  s.closeWindow();
  s.restoreCursorState();
  kit.refresh();
  return answer;
}

}  // namespace screen
