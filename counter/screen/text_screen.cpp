/*
 * Keeps a virtual text screen of cells: a background, a stack of windows each holding its own
 * cells, and cells_, the screen as composed. Text and frames are written into the frontmost window
 * and mirrored straight into cells_, and a new window is painted over what is there. Closing,
 * reordering or shadowing recomposes cells_ from the background, back to front. version_ grows on
 * each change that may alter what is shown, and bells_ counts bells written until takeBells.
 */
#include "counter/screen/text_screen.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <utility>

namespace screen {
namespace {

// Far more than any screen of the run needs; a guard against nonsense sizes.
constexpr int kMaxWindows = 64;
constexpr int kMaxWindowSide = 4096;

struct FrameChars {
  uint8_t topLeft, across, topRight, down, bottomLeft, bottomRight;
};

constexpr FrameChars kFrames[5] = {
    {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9},  // single
    {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC},  // double
    {0xD6, 0xC4, 0xB7, 0xBA, 0xD3, 0xBD},  // single across, double down
    {0xD5, 0xCD, 0xB8, 0xB3, 0xD4, 0xBE},  // double across, single down
    {0xDB, 0xDF, 0xDB, 0xDB, 0xDC, 0xDB},  // blocks
};

// Rounds down, not toward zero: floorHalf(7) is 3 and floorHalf(-3) is -2. A window taller or
// wider than the screen is therefore centred with its excess split, starting above or to the left.
int floorHalf(int n) { return n >= 0 ? n / 2 : -((-n + 1) / 2); }

}  // namespace

// At least one row and one column; cells_ starts as a copy of the background.
TextScreen::TextScreen(int rows, int cols)
    : rows_(std::max(rows, 1)),
      cols_(std::max(cols, 1)),
      background_(static_cast<size_t>(rows_) * cols_),
      cells_(background_) {}

int TextScreen::openWindow(int sRow, int sCol, int eRow, int eCol, int border, uint8_t borderAttr,
                           uint8_t textAttr) {
  if (border < 0 || border > kBorderNone) return -1;
  int frame = border == kBorderNone ? 0 : 1;
  // A framed window needs spans of at least 2, which is 3 rows and 3 columns; an unframed one can
  // be a single cell.
  if (eRow - sRow < 2 * frame || eCol - sCol < 2 * frame) return -1;
  if (eRow - sRow >= kMaxWindowSide || eCol - sCol >= kMaxWindowSide) return -1;
  if (static_cast<int>(stack_.size()) >= kMaxWindows) return -1;

  Window w;
  w.handle = nextHandle_++;
  w.sRow = sRow, w.sCol = sCol, w.eRow = eRow, w.eCol = eCol;
  w.frame = frame;
  w.textAttr = textAttr;
  int height = eRow - sRow + 1, width = eCol - sCol + 1;
  // Every cell, frame included, starts as the fill character current at this call.
  w.cells.assign(static_cast<size_t>(height) * width, Cell{fillChar_, textAttr});
  if (frame) {
    const FrameChars& f = kFrames[border];
    // Edges first, then the four corners overwrite their ends.
    for (int c = 1; c < width - 1; ++c) {
      w.cell(0, c) = {f.across, borderAttr};
      w.cell(height - 1, c) = {f.across, borderAttr};
    }
    for (int r = 1; r < height - 1; ++r) {
      w.cell(r, 0) = {f.down, borderAttr};
      w.cell(r, width - 1) = {f.down, borderAttr};
    }
    w.cell(0, 0) = {f.topLeft, borderAttr};
    w.cell(0, width - 1) = {f.topRight, borderAttr};
    w.cell(height - 1, 0) = {f.bottomLeft, borderAttr};
    w.cell(height - 1, width - 1) = {f.bottomRight, borderAttr};
  }
  stack_.push_back(std::move(w));
  // A new window only covers: paint it over what is there.
  Window& top = stack_.back();
  // A window may reach past the screen; only cells that are on it are painted.
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c)
      if (onScreen(sRow + r, sCol + c)) cells_[index(sRow + r, sCol + c)] = top.cell(r, c);
  ++version_;
  return top.handle;
}

int TextScreen::openCentredWindow(int centre, int sRow, int sCol, int eRow, int eCol, int border,
                                  uint8_t borderAttr, uint8_t textAttr) {
  if (centre & kCentreDown) {
    int h = eRow - sRow;
    // The row span h is kept. On 25 rows, h = 9 gives sRow = floorHalf(15) = 7 and eRow = 16.
    sRow = floorHalf(rows_ - h - 1);
    eRow = sRow + h;
  }
  if (centre & kCentreAcross) {
    int w = eCol - sCol;
    sCol = floorHalf(cols_ - w - 1);
    eCol = sCol + w;
  }
  return openWindow(sRow, sCol, eRow, eCol, border, borderAttr, textAttr);
}

bool TextScreen::addShadow(int placement, uint8_t attr) {
  if (stack_.empty() || placement != 1) return false;
  Window& w = stack_.back();
  // The shadow lives only in compose, not in the window's cells, so the screen is recomposed.
  w.shadow = true;
  w.shadowAttr = attr;
  compose();
  return true;
}

bool TextScreen::setTitle(std::string_view title, int placement, uint8_t attr) {
  if (stack_.empty() || placement != 2) return false;
  Window& w = stack_.back();
  if (!w.frame) return false;
  int width = w.width();
  int n = static_cast<int>(title.size());
  // Centred: a width of 70 and a 26-character title give start = 22, and writing begins at column
  // 23 of the frame row. A title longer than width - 2 starts at 0.
  int start = n > width - 2 ? 0 : width / 2 - n / 2;
  int count = std::min(n, width);
  for (int i = 0; i < count && start + i < width; ++i)
    put(w, 0, 1 + start + i, Cell{static_cast<uint8_t>(title[i]), attr});
  return true;
}

void TextScreen::setTextAttr(uint8_t attr) {
  if (!stack_.empty()) stack_.back().textAttr = attr;
}

void TextScreen::printAt(int row, int col, uint8_t attr, std::string_view text) {
  if (stack_.empty()) return;
  Window& w = stack_.back();
  // Rows outside the window drop the whole text; columns are clipped one by one.
  if (row < 0 || row >= w.height()) return;
  int width = w.width();
  for (size_t i = 0; i < text.size(); ++i) {
    int c = col + static_cast<int>(i);
    if (c >= width) break;
    if (c >= 0) putInterior(w, row, c, Cell{static_cast<uint8_t>(text[i]), attr});
  }
}

void TextScreen::printfAt(int row, int col, uint8_t attr, const char* format, ...) {
  // Output is cut to 159 bytes.
  char text[160];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return;
  // vsnprintf returns the untruncated length, so it is clamped to what the buffer holds.
  printAt(row, col, attr, std::string_view(text, std::min<size_t>(n, sizeof text - 1)));
}

bool TextScreen::moveTo(int row, int col) {
  if (stack_.empty()) return false;
  Window& w = stack_.back();
  if (row < 0 || row >= w.height() || col < 0 || col >= w.width()) return false;
  w.curRow = row;
  w.curCol = col;
  ++version_;
  return true;
}

void TextScreen::writeText(std::string_view text) {
  if (stack_.empty()) return;
  Window& w = stack_.back();
  for (char ch : text) writeByte(w, static_cast<uint8_t>(ch));
  ++version_;
}

void TextScreen::writeByte(Window& w, uint8_t byte) {
  int width = w.width(), height = w.height();
  switch (byte) {
    case 7:
      ++bells_;
      return;
    case 8:
      // Backspace wraps to the last column of the row above, and stops at the top-left.
      if (w.curCol > 0) {
        --w.curCol;
      } else if (w.curRow > 0) {
        --w.curRow;
        w.curCol = width - 1;
      }
      return;
    case 9:
      // Tabs move to the next multiple of 8: column 13 becomes 16. A stop at or past the width
      // wraps to the start of the next row.
      w.curCol = (w.curCol / 8 + 1) * 8;
      if (w.curCol >= width) {
        w.curCol = 0;
        if (w.curRow < height) ++w.curRow;
      }
      return;
    case 13:
      w.curCol = 0;
      return;
    case 10:
      w.curCol = 0;
      // Already below the last row: that earlier line feed's scroll happens
      // now, and this one's waits for the next character.
      if (w.curRow >= height)
        scrollUp(w);
      else
        ++w.curRow;
      return;
    default:
      break;
  }
  // The cursor is left below the last row by a wrap or a line feed; the scroll is done only now
  // that a character must be drawn.
  if (w.curRow >= height) {
    scrollUp(w);
    w.curRow = height - 1;
  }
  putInterior(w, w.curRow, w.curCol, Cell{byte, w.textAttr});
  // Wrapping may leave curRow one past the last row, and the scroll then waits for the next
  // character.
  if (++w.curCol >= width) {
    w.curCol = 0;
    ++w.curRow;
  }
}

void TextScreen::scrollUp(Window& w) {
  int width = w.width(), height = w.height();
  for (int r = 0; r + 1 < height; ++r)
    for (int c = 0; c < width; ++c) putInterior(w, r, c, w.cell(r + 1 + w.frame, c + w.frame));
  // The freed last row is blanked in the window's text attribute.
  for (int c = 0; c < width; ++c) putInterior(w, height - 1, c, Cell{0x20, w.textAttr});
}

void TextScreen::writeCentred(std::string_view text) {
  if (stack_.empty()) return;
  Window& w = stack_.back();
  int n = static_cast<int>(text.size());
  // Text needs at most width - 1 columns, otherwise nothing is written. A width of 33 and 27
  // characters start at column 2.
  if (n > w.width() - 1) return;
  w.curCol = (w.width() - 1 - n) / 2;
  writeText(text);
}

bool TextScreen::activateWindow(int handle) {
  auto it = std::find_if(stack_.begin(), stack_.end(),
                         [&](const Window& w) { return w.handle == handle; });
  if (it == stack_.end()) return false;
  if (it + 1 != stack_.end()) {
    // rotate moves the chosen window to the front and keeps the order of the others. The screen is
    // recomposed because the window may now cover them.
    std::rotate(it, it + 1, stack_.end());
    compose();
  }
  ++version_;
  return true;
}

bool TextScreen::closeWindow() {
  if (stack_.empty()) return false;
  stack_.pop_back();
  compose();
  return true;
}

void TextScreen::closeAllWindows() {
  if (stack_.empty()) return;
  stack_.clear();
  compose();
}

Position TextScreen::cursor() const {
  if (stack_.empty()) return baseCursor_;
  const Window& w = stack_.back();
  // curRow is clamped because it can rest one row below the window, after a wrap or a line feed.
  return {w.top() + std::min(w.curRow, w.height() - 1), w.left() + w.curCol};
}

void TextScreen::hideCursor() {
  cursorVisible_ = false;
  ++version_;
}

void TextScreen::showCursor() {
  cursorVisible_ = true;
  ++version_;
}

// Only one state is kept; a second save replaces the first.
void TextScreen::saveCursorState() { saved_ = {true, cursor(), cursorVisible_}; }

void TextScreen::restoreCursorState() {
  if (!saved_.pending) return;
  saved_.pending = false;
  cursorVisible_ = saved_.visible;
  Position at = saved_.at;
  if (stack_.empty()) {
    baseCursor_ = at;
  } else {
    Window& w = stack_.back();
    int r = at.row - w.top(), c = at.col - w.left();
    // The saved position is used only when it falls inside the frontmost window; otherwise that
    // window's cursor stays where it is.
    if (r >= 0 && r < w.height() && c >= 0 && c < w.width()) w.curRow = r, w.curCol = c;
  }
  ++version_;
}

int TextScreen::takeBells() { return std::exchange(bells_, 0); }

void TextScreen::put(Window& w, int r, int c, Cell cell) {
  w.cell(r, c) = cell;
  int sr = w.sRow + r, sc = w.sCol + c;
  // Only the frontmost window is ever drawn into, so nothing covers it.
  if (onScreen(sr, sc)) cells_[index(sr, sc)] = cell;
  ++version_;
}

void TextScreen::compose() {
  // Windows are painted in stack order, so later ones cover earlier ones. Each shadow changes only
  // the attribute of what lies under it, two columns to the right and one row below, offset by one
  // row and two columns, and any later window covers it.
  cells_ = background_;
  for (Window& w : stack_) {
    int width = w.eCol - w.sCol + 1;
    for (int r = std::max(w.sRow, 0); r <= std::min(w.eRow, rows_ - 1); ++r)
      for (int c = std::max(w.sCol, 0); c <= std::min(w.eCol, cols_ - 1); ++c)
        cells_[index(r, c)] = w.cells[static_cast<size_t>(r - w.sRow) * width + (c - w.sCol)];
    if (!w.shadow) continue;
    auto shade = [&](int r, int c) {
      if (onScreen(r, c)) cells_[index(r, c)].attr = w.shadowAttr;
    };
    for (int r = w.sRow + 1; r <= w.eRow; ++r) {
      shade(r, w.eCol + 1);
      shade(r, w.eCol + 2);
    }
    for (int c = w.sCol + 2; c <= w.eCol + 2; ++c) shade(w.eRow + 1, c);
  }
  ++version_;
}

}  // namespace screen
