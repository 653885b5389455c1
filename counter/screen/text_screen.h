// TextScreen is the virtual screen with its stack of windows. Coordinates
// count from 0; window-relative ones from the window's first interior cell.
// Windows may reach past the screen's edges (a short terminal): what lies
// outside is kept in the window but never shown.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace screen {

struct Cell {
  uint8_t ch = 0x20;
  uint8_t attr = 0x07;
  friend bool operator==(Cell, Cell) = default;
};

// Frame styles by number: corners, bars and sides as code page 437 bytes.
inline constexpr int kBorderSingle = 0;        // single all round
inline constexpr int kBorderDouble = 1;        // double all round
inline constexpr int kBorderDoubleDown = 2;    // single across, double down
inline constexpr int kBorderDoubleAcross = 3;  // double across, single down
inline constexpr int kBorderBlock = 4;         // solid blocks
inline constexpr int kBorderNone = 5;          // no frame: all interior

inline constexpr int kCentreAcross = 1;
inline constexpr int kCentreDown = 2;
inline constexpr int kCentreBoth = 3;

struct Position {
  int row = 0;
  int col = 0;
  friend bool operator==(Position, Position) = default;
};

class TextScreen {
 public:
  // A screen of blanks in light grey on black, cursor at the top left.
  TextScreen(int rows, int cols);

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  Cell at(int row, int col) const { return cells_[index(row, col)]; }
  const Cell* row(int r) const { return &cells_[index(r, 0)]; }

  // Grows on every change that shows (cells, cursor), so a renderer can tell
  // whether there is anything new to show.
  uint64_t version() const { return version_; }

  // The character that fills new interiors; 0x20 until set.
  void setFillChar(uint8_t ch) { fillChar_ = ch; }
  uint8_t fillChar() const { return fillChar_; }

  // Opens a window on top of the others and makes it active with its cursor
  // at (0, 0). Returns its handle, or -1 for an impossible rectangle.
  int openWindow(int sRow, int sCol, int eRow, int eCol, int border, uint8_t borderAttr,
                 uint8_t textAttr);
  // The same, first moved (same size) to the middle of the screen: across,
  // down or both (kCentre...).
  int openCentredWindow(int centre, int sRow, int sCol, int eRow, int eCol, int border,
                        uint8_t borderAttr, uint8_t textAttr);
  // A shadow right of and below the active window (placement 1, the only
  // one): the cells keep their characters and take `attr`.
  bool addShadow(int placement, uint8_t attr);
  // A title centred on the active window's top frame line (placement 2).
  bool setTitle(std::string_view title, int placement, uint8_t attr);
  // The active window's text attribute, used by writeText.
  void setTextAttr(uint8_t attr);

  // Window-relative text in `attr`, cut at the right interior edge; the
  // cursor does not move.
  void printAt(int row, int col, uint8_t attr, std::string_view text);
  // printAt of at most 159 formatted characters.
  void printfAt(int row, int col, uint8_t attr, const char* format, ...)
      __attribute__((format(printf, 5, 6)));
  // False (cursor unchanged) outside the interior.
  bool moveTo(int row, int col);
  // Teletype output at the cursor in the window's text attribute: BEL rings,
  // BS, TAB, CR and LF move, every other byte is drawn; wraps after the last
  // column and scrolls the interior when the cursor would pass the last row.
  void writeText(std::string_view text);
  // writeText on the cursor's row at column (w - 1 - n) / 2; a text longer
  // than w - 1 is not written.
  void writeCentred(std::string_view text);

  bool activateWindow(int handle);  // active and frontmost
  bool closeWindow();               // the active one; restores what it covered
  void closeAllWindows();
  int windowCount() const { return static_cast<int>(stack_.size()); }
  int activeHandle() const { return stack_.empty() ? -1 : stack_.back().handle; }

  // The hardware cursor: the active window's cursor on the screen.
  Position cursor() const;
  bool cursorVisible() const { return cursorVisible_; }
  void hideCursor();
  void showCursor();
  // Remembers the cursor's place and visibility; restoreCursorState puts
  // back a pending save and forgets it (nothing when there is none).
  void saveCursorState();
  void restoreCursorState();
  bool cursorStatePending() const { return saved_.pending; }

  // BEL characters drawn since the last call.
  int takeBells();
  void ringBell() { ++bells_; }

 private:
  struct Window {
    int handle = 0;
    int sRow = 0, sCol = 0, eRow = 0, eCol = 0;
    int frame = 1;  // cells of frame on each side: 1, or 0 for kBorderNone
    uint8_t textAttr = 0x07;
    bool shadow = false;
    uint8_t shadowAttr = 0x08;
    std::vector<Cell> cells;  // the whole rectangle, frame included
    // Interior-relative cursor; row == height() means a scroll is due
    // before the next character is drawn.
    int curRow = 0, curCol = 0;

    int width() const { return eCol - sCol + 1 - 2 * frame; }
    int height() const { return eRow - sRow + 1 - 2 * frame; }
    int top() const { return sRow + frame; }
    int left() const { return sCol + frame; }
    Cell& cell(int r, int c) { return cells[static_cast<size_t>(r) * (eCol - sCol + 1) + c]; }
  };

  size_t index(int r, int c) const { return static_cast<size_t>(r) * cols_ + c; }
  bool onScreen(int r, int c) const { return r >= 0 && r < rows_ && c >= 0 && c < cols_; }
  // Writes a cell of the active (frontmost) window, frame-relative.
  void put(Window& w, int r, int c, Cell cell);
  void putInterior(Window& w, int r, int c, Cell cell) { put(w, r + w.frame, c + w.frame, cell); }
  void scrollUp(Window& w);
  void writeByte(Window& w, uint8_t byte);
  // Rebuilds the screen from the background and the windows, bottom first.
  void compose();

  int rows_, cols_;
  std::vector<Cell> background_;  // the screen before the first window
  std::vector<Cell> cells_;
  std::vector<Window> stack_;  // back() is active and frontmost
  int nextHandle_ = 1;
  uint8_t fillChar_ = 0x20;
  Position baseCursor_;  // the cursor while no window is open
  bool cursorVisible_ = true;
  struct SavedCursor {
    bool pending = false;
    Position at;
    bool visible = true;
  } saved_;
  int bells_ = 0;
  uint64_t version_ = 0;
};

}  // namespace screen
