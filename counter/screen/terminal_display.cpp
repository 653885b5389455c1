/*
 * Carries out the run's display on a terminal by forwarding each event to RunScreens and the
 * WindowKit. Once closed_ is set, every drawing step does nothing, and reports go instead to
 * counter's print functions on the normal streams. Warnings that come while the terminal is drawn
 * on wait in heldBack_; closeTerminal writes them after the device is closed. noteShown_ marks a
 * waiting note window, which the next note or startRun closes.
 */
#include "counter/screen/terminal_display.h"

#include <string>
#include <utility>

#include "counter/plain_display.h"
#include "counter/screen/critical_window.h"

namespace screen {

TerminalDisplay::TerminalDisplay(int rows, int cols, std::unique_ptr<KitDevice> device)
    : kit_(rows, cols, std::move(device)) {}

TerminalDisplay::~TerminalDisplay() { closeTerminal(); }

void TerminalDisplay::startRun() {
  // The waiting note is the only window open then; it is closed so the banner does not stack above
  // it.
  if (noteShown_ && !closed_) kit_.screen().closeWindow();
  noteShown_ = false;
  hideCursor();
  showBanner();
  showProcessingWindow();
}

void TerminalDisplay::endScan() { closeWindow(); }

void TerminalDisplay::finishRun() {
  showCompletion();
  showCursor();
  closeAllWindows();
}

void TerminalDisplay::failRun(std::string_view message, std::string_view detail) {
  // The warnings go out with the detail, after the message.
  std::string held = std::exchange(heldBack_, {});
  bool shown = errorPopup(message);
  // A pop-up that cannot be placed has already given the terminal back, so this prints on the
  // normal screen.
  if (!shown) counter::printRunError(message);
  restoreCursorState();
  showCursor();
  closeAllWindows();
  closeTerminal();
  // Printed again after the terminal is given back, so the message stays on the normal screen.
  if (shown) counter::printRunError(message);
  counter::printRunErrorDetail(held.append(detail));
}

void TerminalDisplay::abandonRun(std::string_view detail) {
  std::string held = std::exchange(heldBack_, {});
  restoreCursorState();
  showCursor();
  closeAllWindows();
  closeTerminal();
  counter::printRunErrorDetail(held.append(detail));
}

void TerminalDisplay::warn(std::string_view lines) {
  if (closed_)
    counter::printRunErrorDetail(lines);
  else
    heldBack_ += lines;
}

void TerminalDisplay::waitingForBoard(std::string_view pcboardDir, long holderPid,
                                      long limitSeconds) {
  if (closed_) {
    counter::printBoardWait(pcboardDir, holderPid, limitSeconds);
    return;
  }
  // A new note replaces the last one, so notes never pile up.
  if (noteShown_) kit_.screen().closeWindow();
  screens_.showNote(counter::boardWaitText(pcboardDir, holderPid, limitSeconds));
  noteShown_ = true;
  // Refreshed at once, since the run may then wait for a long time with nothing else drawn.
  kit_.refresh();
}

std::optional<platform::TerminalSize> TerminalDisplay::archiverConsole() const {
  if (closed_) return std::nullopt;
  return screens_.archivingInterior();
}

void TerminalDisplay::closeTerminal() {
  if (closed_) return;
  // Set before the device closes, so any call from then on takes the closed path. A second call
  // returns at once.
  closed_ = true;
  kit_.device().close();
  counter::printRunErrorDetail(std::exchange(heldBack_, {}));
}

void TerminalDisplay::showConference(std::string_view conferenceName) {
  if (!closed_) screens_.showConference(conferenceName);
}

void TerminalDisplay::showDirectory(int number, std::string_view description) {
  if (!closed_) screens_.showDirectory(number, description);
}

void TerminalDisplay::showFileProgress(int64_t fileCount, int64_t kbTotal) {
  if (!closed_) screens_.showFileProgress(fileCount, kbTotal);
}

void TerminalDisplay::hideCursor() {
  if (!closed_) kit_.screen().hideCursor();
}

void TerminalDisplay::showCursor() {
  if (!closed_) kit_.screen().showCursor();
}

void TerminalDisplay::restoreCursorState() {
  if (!closed_) kit_.screen().restoreCursorState();
}

void TerminalDisplay::showBanner() {
  if (!closed_) screens_.showBanner();
}

void TerminalDisplay::showProcessingWindow() {
  if (closed_) return;
  screens_.showProcessingWindow();
  kit_.refresh();
}

void TerminalDisplay::closeWindow() {
  if (closed_) return;
  // Pending progress is written before the window closes. Written after, it would land in
  // whichever window is then on top.
  screens_.flushProgress();
  kit_.screen().closeWindow();
  kit_.refresh();
}

void TerminalDisplay::closeAllWindows() {
  if (closed_) return;
  screens_.flushProgress();
  kit_.screen().closeAllWindows();
  kit_.refresh();
}

void TerminalDisplay::showCompletion() {
  if (!closed_) screens_.showCompletion(skippedDirectories_);
}

bool TerminalDisplay::errorPopup(std::string_view message) {
  if (closed_) return false;
  screens_.flushProgress();
  // A result of 0 from the kit means the pop-up was shown. Anything else gives the terminal back,
  // so the message printed instead stays readable.
  if (kit_.errorPopup(message) == 0) return true;
  closeTerminal();
  return false;
}

void TerminalDisplay::openArchivingWindow() {
  if (closed_) return;
  screens_.openArchivingWindow();
  kit_.refresh();
}

void TerminalDisplay::consoleOutput(std::string_view bytes, bool toErrorStream) {
  if (closed_) {
    counter::writeConsoleOutput(bytes, toErrorStream);
    return;
  }
  kit_.screen().writeText(bytes);
  // The archiver's output comes in a few pieces, and what it shows last may
  // have to stand for a long silent while: always shown at once.
  kit_.refresh();
}

int TerminalDisplay::waitKey(int ticks) {
  // -1 stands for "no key", because there is no keyboard to wait on.
  if (closed_) return -1;
  screens_.flushProgress();
  return kit_.waitKey(ticks);
}

platform::CriticalAnswer TerminalDisplay::askCriticalError(
    const platform::CriticalErrorInfo& info) {
  if (closed_) return platform::CriticalAnswer::Cancel;
  screens_.flushProgress();
  return screen::criticalErrorWindow(kit_, info);
}

}  // namespace screen
