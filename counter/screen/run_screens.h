// The run's screens, drawn with the window kit: the banner, the processing
// window with its five live values, and the completion window. Layouts are
// computed from the screen's size.
#pragma once

#include <cstdint>
#include <string_view>

#include "counter/screen/window_kit.h"
#include "platform/terminal.h"

namespace screen {

// The attributes of the run's screens (background in the high nibble).
inline constexpr uint8_t kBannerAttr = 0x39;    // light blue on cyan
inline constexpr uint8_t kBarAttr = 0x1F;       // white on blue: title bar, notice line
inline constexpr uint8_t kFrameAttr = 0x1E;     // yellow on blue: frames and titles
inline constexpr uint8_t kInteriorAttr = 0x70;  // black on light grey
inline constexpr uint8_t kValueAttr = 0x0E;     // yellow on black: live values
inline constexpr uint8_t kShadowAttr = 0x08;    // dark grey on black
inline constexpr uint8_t kOkShadowAttr = 0x07;  // light grey on black
inline constexpr uint8_t kOkAttr = 0x4E;        // yellow on red

// The bottom bar's text.
inline constexpr std::string_view kNoticeLine =
    "Counting the file directories of every conference -- please wait";

class RunScreens {
 public:
  explicit RunScreens(WindowKit& kit) : kit_(kit) {}

  void showBanner();
  void showProcessingWindow();
  void showConference(std::string_view conferenceName);
  void showDirectory(int number, std::string_view description);
  // Called for every file entry, so it only notes the values; they reach
  // the cells at the next refresh or at flushProgress.
  void showFileProgress(int64_t fileCount, int64_t kbTotal);
  // Draws noted file progress into the processing window. Everything else
  // that draws or shows the screen calls it first.
  void flushProgress();
  // The completion window; `skippedDirectories` above 0 adds a line that
  // says how many directories were skipped.
  void showCompletion(int skippedDirectories = 0);
  // A note in a window of its own in the middle of the screen, before the
  // run's screens are up (waiting for another run): `text` broken at blanks
  // into lines that fit.
  void showNote(std::string_view text);
  // The archiving window: its console output is drawn with writeText.
  void openArchivingWindow();
  // Its interior on the screen: rows 5 to rows - 7 and columns 2 to
  // cols - 3, inside the frame.
  platform::TerminalSize archivingInterior() const;

 private:
  WindowKit& kit_;
  static constexpr int kEntriesPerClockLook = 16;
  bool progressPending_ = false;
  int entriesUntilClock_ = 1;
  int64_t noted_[2] = {0, 0};  // the last file count and Kb total shown or noted
};

}  // namespace screen
