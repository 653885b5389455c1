/*
 * Lays out and draws the run's screens in the kit's TextScreen. Each method opens or writes into
 * the frontmost window, using coordinates inside that window. File progress is only noted per
 * entry. flushProgress writes it, either when the clock says a refresh is due or before anything
 * else draws, so late values never land in a window opened later.
 */
#include "counter/screen/run_screens.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "counter/outputs/status_text.h"

namespace screen {
namespace {

constexpr uint8_t kLightShade = 0xB0;
constexpr uint8_t kLowerHalfBlock = 0xDC;
constexpr int kCompletionTicks = 37;  // about two seconds

}  // namespace

void RunScreens::showBanner() {
  TextScreen& s = kit_.screen();
  int lastRow = s.rows() - 1, lastCol = s.cols() - 1;
  // openWindow fills new cells with the fill character set at that moment, so it is changed before
  // each openWindow, not after.
  s.setFillChar(kLightShade);
  s.openWindow(0, 0, lastRow, lastCol, kBorderNone, 0x00, kBannerAttr);
  s.setFillChar(0x20);
  s.openWindow(0, 0, 0, lastCol, kBorderNone, kBarAttr, kBarAttr);
  char title[32];
  // The version is padded to 6 characters; snprintf cuts anything past the 32-byte buffer.
  std::snprintf(title, sizeof title, "Tallix %-6s", counter::kVersionText);
  s.writeCentred(title);
  s.openWindow(lastRow, 0, lastRow, lastCol, kBorderNone, kBarAttr, kBarAttr);
  s.writeCentred(kNoticeLine);
}

void RunScreens::showProcessingWindow() {
  TextScreen& s = kit_.screen();
  // With kCentreBoth only the spans count, 9 rows and 70 columns: on 25x80, rows 7 to 16 and
  // columns 4 to 74.
  s.openCentredWindow(kCentreBoth, 9, 0, 18, 70, kBorderDoubleAcross, kFrameAttr, kInteriorAttr);
  s.setTitle("[ Processing Directories ]", 2, kFrameAttr);
  s.addShadow(1, kShadowAttr);
  s.printAt(1, 15, kInteriorAttr, "Processing Conference :");
  s.printAt(3, 5, kInteriorAttr, "File Area Number  : -");
  s.printAt(5, 5, kInteriorAttr, "Number of Files   :       Accumulated File Sizes:         Kb");
}

void RunScreens::showConference(std::string_view conferenceName) {
  flushProgress();
  // Left-justified to 14 columns, so a shorter name overwrites a longer one left from the previous
  // conference.
  kit_.screen().printfAt(1, 39, kValueAttr, "%-14s", std::string(conferenceName).c_str());
}

void RunScreens::showDirectory(int number, std::string_view description) {
  flushProgress();
  TextScreen& s = kit_.screen();
  s.printfAt(3, 25, kValueAttr, "%3d", number);
  s.printfAt(3, 31, kValueAttr, "%-35s", std::string(description).c_str());
  if (kit_.refreshDue()) kit_.refresh();
}

void RunScreens::showFileProgress(int64_t fileCount, int64_t kbTotal) {
  // Drawn one after another, a value that grows from a non-negative start
  // is never narrower than the last one and so covers all it left: such a
  // run may be folded into its last value. Anything else draws what is
  // noted first.
  if (fileCount < noted_[0] || kbTotal < noted_[1] || noted_[0] < 0 || noted_[1] < 0)
    flushProgress();
  noted_[0] = fileCount;
  noted_[1] = kbTotal;
  progressPending_ = true;
  // Even the coarse clock is a cost at millions of entries a second; a few
  // entries more or less between two looks at it are never seen.
  if (--entriesUntilClock_ > 0) return;
  entriesUntilClock_ = kEntriesPerClockLook;
  if (kit_.refreshDue()) {
    flushProgress();
    kit_.refresh();
  }
}

void RunScreens::flushProgress() {
  if (!progressPending_) return;
  progressPending_ = false;
  TextScreen& s = kit_.screen();
  s.printfAt(5, 25, kValueAttr, "%3lld", static_cast<long long>(noted_[0]));
  s.printfAt(5, 55, kValueAttr, "%7lld", static_cast<long long>(noted_[1]));
}

void RunScreens::showCompletion(int skippedDirectories) {
  flushProgress();
  TextScreen& s = kit_.screen();
  s.hideCursor();
  // Only the columns are centred; the rows stay 9 to 18. A span of 35 on 80 columns gives columns
  // 22 to 57.
  int completion = s.openCentredWindow(kCentreAcross, 9, 0, 18, 35, kBorderDoubleAcross, kFrameAttr,
                                       kInteriorAttr);
  s.addShadow(1, kShadowAttr);
  s.moveTo(1, 3);
  s.writeText("Tallix Processing Complete!");
  if (skippedDirectories > 0) {
    s.moveTo(2, 3);
    s.writeText(std::to_string(skippedDirectories) +
                (skippedDirectories == 1 ? " directory skipped" : " directories skipped"));
  }
  s.moveTo(5, 3);
  s.writeText("Press a key to exit, or wait");
  s.moveTo(6, 3);
  s.writeCentred(" 2 seconds for auto timeout");

  // The OK box is a one-row window of span 5, which is columns 37 to 42 on 80 columns.
  int okBox = s.openCentredWindow(kCentreAcross, 13, 0, 13, 5, kBorderNone, kOkAttr, kOkAttr);
  s.writeText("  OK");
  // The completion window is made frontmost again, so the half blocks drawn under and beside the
  // OK box go into its cells. Then the OK box is brought back to the front.
  s.activateWindow(completion);
  s.printfAt(3, 20, kInteriorAttr, "%c", kLowerHalfBlock);
  for (int col = 16; col <= 20; ++col) s.printfAt(4, col, kOkShadowAttr, "%c", kLowerHalfBlock);
  s.activateWindow(okBox);

  // The key pressed, or the timeout, is not used; either way both windows close.
  kit_.waitKey(kCompletionTicks);
  // After the reactivation the OK box is on top, so the first close removes it and the second
  // removes the completion window.
  s.closeWindow();
  s.closeWindow();
  s.showCursor();
}

void RunScreens::showNote(std::string_view text) {
  TextScreen& s = kit_.screen();
  // Lines are at most cols - 10 wide, but never under 20, even on a narrow screen.
  const size_t width = static_cast<size_t>(std::max(20, s.cols() - 10));
  std::vector<std::string> lines;
  while (!text.empty()) {
    // Breaks at the last blank within width. For width 20, a text of 25 letters with no blank has
    // none, so the next line cuts it hard into 20 and 5.
    size_t cut = text.size() <= width ? text.size() : text.rfind(' ', width);
    if (cut == std::string_view::npos || cut == 0) cut = std::min(width, text.size());
    lines.emplace_back(text.substr(0, cut));
    text.remove_prefix(cut);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  size_t widest = 0;
  for (const auto& line : lines) widest = std::max(widest, line.size());
  // The window spans height + 1 rows and widest + 4 columns, frame included. Each line is printed
  // from column 1, which leaves one column beside the text.
  int height = static_cast<int>(lines.size()) + 1;
  s.hideCursor();
  s.openCentredWindow(kCentreBoth, 0, 0, height, static_cast<int>(widest) + 3, kBorderDoubleAcross,
                      kFrameAttr, kInteriorAttr);
  s.addShadow(1, kShadowAttr);
  for (size_t i = 0; i < lines.size(); ++i)
    s.printAt(static_cast<int>(i), 1, kInteriorAttr, lines[i]);
}

void RunScreens::openArchivingWindow() {
  flushProgress();
  TextScreen& s = kit_.screen();
  // Centred both ways with spans rows - 12 and cols - 5, both taken from the current screen size.
  s.openCentredWindow(kCentreBoth, 9, 3, s.rows() - 3, s.cols() - 2, kBorderDoubleAcross,
                      kFrameAttr, kInteriorAttr);
  s.addShadow(1, kShadowAttr);
  s.setTitle("[ Archiving File List ]", 2, kFrameAttr);
}

platform::TerminalSize RunScreens::archivingInterior() const {
  const TextScreen& s = kit_.screen();
  // Clamped to 1 so a tiny screen still reports a usable size: 25x80 gives 12 rows by 74 columns.
  return {std::max(1, s.rows() - 13), std::max(1, s.cols() - 6)};
}

}  // namespace screen
