// What a caller's screen holds after a display file: a grid of cells (code
// page 437 character and PC attribute), 80 columns wide and as many rows as
// the file fills, since a viewer scrolls instead of losing the top. What a
// clear took off the screen is kept too, for the views that show the whole
// file (a page, plain text).
#pragma once

#include <cstdint>
#include <vector>

#include "tools/pc_colours.h"

namespace tools {

struct CallerCell {
  uint8_t ch = ' ';
  uint8_t attribute = kDefaultAttribute;
  bool operator==(const CallerCell&) const = default;
};

using CallerRows = std::vector<std::vector<CallerCell>>;

class CallerScreen {
 public:
  static constexpr int kColumns = 80;

  // Draws at the cursor in the current attribute and advances; a character
  // after the last column goes to the start of the next row, as on a
  // terminal, so a full 80-column line followed by CR LF leaves no gap.
  void put(uint8_t ch);
  void carriageReturn();
  void lineFeed();
  void backspace();
  void tab();
  // Empties the screen and homes the cursor; the attribute stays.
  void clear();

  void setAttribute(uint8_t attribute) { attribute_ = attribute; }
  uint8_t attribute() const { return attribute_; }

  // Rows from the top; each as long as its last drawn cell.
  const CallerRows& rows() const { return rows_; }
  bool wasCleared() const { return cleared_; }
  // The screens the clears took away, oldest first; a clear of a screen on
  // which nothing was drawn takes nothing away and adds none.
  const std::vector<CallerRows>& clearedScreens() const { return clearedScreens_; }

 private:
  std::vector<CallerCell>& rowAtCursor();

  CallerRows rows_;
  std::vector<CallerRows> clearedScreens_;
  int row_ = 0, col_ = 0;
  bool pendingWrap_ = false;
  bool cleared_ = false;
  uint8_t attribute_ = kDefaultAttribute;
};

}  // namespace tools
