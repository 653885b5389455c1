#include "counter/screen/curses_terminal.h"

// curses names its opaque screen type `struct screen`, which would clash
// with this folder's namespace; only the pointer is ever used, so the tag is
// renamed while the headers are read.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#define screen curses_screen_tag
#include <curses.h>
#include <term.h>
#undef screen
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstring>
#include <cwchar>
#include <string>

#include "common/cp437.h"
#include "counter/screen/cp437.h"

namespace screen {
namespace {

// What the signal handler writes and sets, prepared while it is safe to.
char gRestoreBytes[512];
size_t gRestoreLength = 0;
termios gShellModes;
bool gHaveShellModes = false;
volatile sig_atomic_t gRestoreArmed = 0;

std::string capability(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

// From the terminal description now current: reset attributes, show the
// cursor, leave keypad mode and the alternate screen. CAN first, so that a
// sequence cut short by the signal cannot swallow ours.
void prepareRestore() {
  std::string bytes = "\x18";
  for (const char* name : {"sgr0", "cnorm", "rmkx"}) bytes += capability(name);
  std::string leave = capability("rmcup");
  bytes += leave.empty() ? "\r\n" : leave;
  if (bytes.size() > sizeof gRestoreBytes) bytes = "\x18\r\n";
  std::memcpy(gRestoreBytes, bytes.data(), bytes.size());
  gRestoreLength = bytes.size();
}

// The PC's colour order (blue before red) in the ANSI order curses uses.
constexpr short kAnsiOfPc[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

bool localeIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

constexpr int kWaitSliceMs = 200;  // how often a wait looks at the screen size

}  // namespace

CursesTerminal::Probe CursesTerminal::probe(TerminalSize& size) {
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return Probe::NotUsable;
  // Outside curses the size comes from the terminal itself (the window
  // size, or LINES and COLUMNS), as curses would take it.
  int rows = tigetnum(const_cast<char*>("lines"));
  int cols = tigetnum(const_cast<char*>("cols"));
  del_curterm(cur_term);
  size.rows = rows > 0 ? rows : 25;
  size.cols = cols > 0 ? cols : 80;
  return Probe::Usable;
}

CursesTerminal::~CursesTerminal() { close(); }

bool CursesTerminal::start() {
  if (started_) return true;
  gHaveShellModes = tcgetattr(STDOUT_FILENO, &gShellModes) == 0;
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) return false;
  screen_ = screen;
  started_ = true;
  keyboard_ = isatty(STDIN_FILENO) == 1;
  prepareRestore();
  gRestoreArmed = 1;

  cbreak();  // not raw: Ctrl-C still ends the run through its signal
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  leaveok(stdscr, FALSE);
  setUpColours();
  setUpGlyphs();
  return true;
}

void CursesTerminal::setUpColours() {
  for (int a = 0; a < 256; ++a) attrs_[a] = A_NORMAL, pairs_[a] = 0;
  int fgCount = 0;
  if (has_colors() && start_color() == OK) {
    if (COLORS >= 16 && COLOR_PAIRS >= 16 * 8)
      fgCount = 16;
    else if (COLORS >= 8 && COLOR_PAIRS >= 8 * 8)
      fgCount = 8;
  }
  if (fgCount > 0) {
    // Pair number bg * fgCount + fg; pair 0 is then black on black, which
    // curses fixes as the default colours, so make those black on black.
    assume_default_colors(COLOR_BLACK, COLOR_BLACK);
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < fgCount; ++fg) {
        int pair = bg * fgCount + fg;
        short ansiFg = static_cast<short>(kAnsiOfPc[fg & 7] + (fg & 8));
        if (pair != 0) init_pair(static_cast<short>(pair), ansiFg, kAnsiOfPc[bg]);
      }
  }
  for (int a = 0; a < 256; ++a) {
    int fg = a & 0x0F, bg = (a >> 4) & 0x07;
    unsigned attrs = (a & 0x80) ? A_BLINK : A_NORMAL;
    if (fgCount == 16) {
      pairs_[a] = static_cast<short>(bg * 16 + fg);
    } else if (fgCount == 8) {
      // Eight colours: the bright half of the foregrounds by bold.
      pairs_[a] = static_cast<short>(bg * 8 + (fg & 7));
      if (fg & 8) attrs |= A_BOLD;
    } else {
      if (bg != 0) attrs |= A_REVERSE;
      if (fg & 8) attrs |= A_BOLD;
    }
    attrs_[a] = attrs;
  }
}

void CursesTerminal::setUpGlyphs() {
  bool unicode = localeIsUtf8();
  for (int b = 0; b < 256; ++b) {
    wchar_t wide = static_cast<wchar_t>(common::cp437CellToUnicode(static_cast<uint8_t>(b)));
    // A glyph the locale cannot show in one cell would shift the row.
    bool fits = unicode && wcwidth(wide) == 1;
    glyphs_[b] = fits ? wide : static_cast<wchar_t>(cp437ToAscii(static_cast<uint8_t>(b)));
  }
}

void CursesTerminal::paint(const TextScreen& screen, bool all) {
  size_t cells = static_cast<size_t>(screen.rows()) * screen.cols();
  if (shown_.size() != cells) all = true;
  if (all) {
    shown_.assign(cells, Cell{});
    shownRows_ = LINES;
    shownCols_ = COLS;
    werase(stdscr);
    clearok(curscr, TRUE);
  }
  int rows = std::min(screen.rows(), LINES), cols = std::min(screen.cols(), COLS);
  std::vector<cchar_t> line(static_cast<size_t>(std::max(cols, 0)) + 1);
  for (int r = 0; r < rows; ++r) {
    const Cell* cellRow = screen.row(r);
    Cell* shownRow = &shown_[static_cast<size_t>(r) * screen.cols()];
    if (!all && std::equal(cellRow, cellRow + screen.cols(), shownRow)) continue;
    for (int c = 0; c < cols; ++c) {
      wchar_t text[2] = {glyphs_[cellRow[c].ch], L'\0'};
      setcchar(&line[c], text, attrs_[cellRow[c].attr], pairs_[cellRow[c].attr], nullptr);
    }
    mvwadd_wchnstr(stdscr, r, 0, line.data(), cols);
    std::copy(cellRow, cellRow + screen.cols(), shownRow);
  }

  Position at = screen.cursor();
  bool inside = at.row >= 0 && at.row < LINES && at.col >= 0 && at.col < COLS;
  int visibility = screen.cursorVisible() && inside ? 1 : 0;
  if (visibility != cursorVisibility_) {
    curs_set(visibility);
    cursorVisibility_ = visibility;
  }
  if (inside) wmove(stdscr, at.row, at.col);
  wnoutrefresh(stdscr);
}

void CursesTerminal::present(const TextScreen& screen) {
  if (!started_) return;
  paint(screen, LINES != shownRows_ || COLS != shownCols_);
  doupdate();
  // curses takes a new terminal size while it updates; then draw it all
  // again on the new size.
  if (LINES != shownRows_ || COLS != shownCols_) {
    paint(screen, true);
    doupdate();
  }
}

void CursesTerminal::beep() {
  if (started_) ::beep();
}

int CursesTerminal::waitKey(int ticks, const TextScreen& screen) {
  if (!started_) return -1;
  present(screen);
  flushinp();
  int64_t limitMs = ticks < 0 ? -1 : static_cast<int64_t>(ticks * 1000.0 / kTicksPerSecond + 0.5);
  if (!keyboard_) {
    // No keyboard: a timed wait still lets the screen be read.
    if (limitMs > 0) napms(static_cast<int>(limitMs));
    return -1;
  }
  int64_t deadline = nowMs() + limitMs;
  int earlyEnds = 0;
  for (;;) {
    int slice = kWaitSliceMs;
    if (limitMs >= 0) {
      int64_t left = deadline - nowMs();
      if (left <= 0) return -1;
      slice = static_cast<int>(std::min<int64_t>(left, slice));
    }
    wtimeout(stdscr, slice);
    wint_t key = 0;
    int64_t asked = nowMs();
    int got = wget_wch(stdscr, &key);
    if (got == KEY_CODE_YES && key == KEY_RESIZE) {
      present(screen);
      continue;
    }
    if (got == OK || got == KEY_CODE_YES) return static_cast<int>(key);
    // Reads that fail at once again and again mean the keyboard is gone
    // (a closed input): stop waiting on it rather than spin.
    if (slice >= 20 && nowMs() - asked < slice / 4) {
      if (++earlyEnds >= 5) {
        keyboard_ = false;
        return -1;
      }
    } else {
      earlyEnds = 0;
    }
    present(screen);  // a resize seen by the last update
  }
}

void CursesTerminal::close() {
  if (!started_) return;
  gRestoreArmed = 0;
  started_ = false;
  endwin();
  delscreen(static_cast<SCREEN*>(screen_));
  screen_ = nullptr;
}

void restoreTerminalAfterSignal() {
  if (!gRestoreArmed) return;
  gRestoreArmed = 0;
  size_t done = 0;
  while (done < gRestoreLength) {
    ssize_t n = ::write(STDOUT_FILENO, gRestoreBytes + done, gRestoreLength - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (gHaveShellModes) tcsetattr(STDOUT_FILENO, TCSANOW, &gShellModes);
}

}  // namespace screen
