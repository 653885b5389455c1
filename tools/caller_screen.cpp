#include "tools/caller_screen.h"

#include <algorithm>
#include <utility>

namespace tools {

std::vector<CallerCell>& CallerScreen::rowAtCursor() {
  if (rows_.size() <= static_cast<size_t>(row_)) rows_.resize(row_ + 1);
  return rows_[row_];
}

void CallerScreen::put(uint8_t ch) {
  if (pendingWrap_) {
    pendingWrap_ = false;
    col_ = 0;
    ++row_;
  }
  std::vector<CallerCell>& row = rowAtCursor();
  if (row.size() <= static_cast<size_t>(col_)) row.resize(col_ + 1);
  row[col_] = CallerCell{ch, attribute_};
  if (col_ == kColumns - 1)
    pendingWrap_ = true;
  else
    ++col_;
}

void CallerScreen::carriageReturn() {
  pendingWrap_ = false;
  col_ = 0;
}

void CallerScreen::lineFeed() {
  // Rows come into being when something is drawn on them, so empty lines at
  // the end of a file add nothing.
  pendingWrap_ = false;
  ++row_;
}

void CallerScreen::backspace() {
  pendingWrap_ = false;
  if (col_ > 0) --col_;
}

void CallerScreen::tab() {
  // Moves without drawing, as a terminal's tab does.
  if (pendingWrap_) return;
  col_ = std::min((col_ / 8 + 1) * 8, kColumns - 1);
}

void CallerScreen::clear() {
  if (!rows_.empty()) clearedScreens_.push_back(std::move(rows_));
  rows_.clear();
  row_ = col_ = 0;
  pendingWrap_ = false;
  cleared_ = true;
}

}  // namespace tools
