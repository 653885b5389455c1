// The run's screens cell by cell: the banner, the processing window and its
// live values, the completion window with its OK box, and the error pop-up,
// on 80 x 25 and on 132 x 50.
#include "counter/screen/run_screens.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/counter/screen/screen_fake_device.h"

using screen::Cell;
using screen::Position;
using screen::TextScreen;
using screen_test::FakeDevice;
using screen_test::FakeLog;
using screen_test::rowText;

namespace {

// Members are built in declaration order, and that order is needed: `log` exists before `kit`
// hands its reference to the FakeDevice, and `kit` is built before `screens` is bound to it.
struct Screens {
  FakeLog log;
  screen::WindowKit kit;
  screen::RunScreens screens{kit};
  Screens(int rows, int cols) : kit(rows, cols, std::make_unique<FakeDevice>(log)) {}
  // Returns the kit's live screen, so reads after a call see the current state. What a wait showed
  // has to be read from `log.waitScreens`, which holds copies.
  TextScreen& s() { return kit.screen(); }
};

// A run of cells: the text at (row, col), all in one attribute.
struct Span {
  int row, col;
  std::string text;
  // The attribute every cell of the span must carry; it is checked cell by cell, not just once per
  // span.
  uint8_t attr;
};

// Checks each span twice: first its characters, over `text.size()` cells, then each cell's
// attribute. Every failure names the layout and the cell, so with two screen sizes per test the
// failing one can be told apart. A span with empty text checks nothing.
void expectSpans(const TextScreen& s, const std::vector<Span>& spans, const std::string& where) {
  for (const Span& span : spans) {
    EXPECT_EQ(span.text, rowText(s, span.row, span.col, static_cast<int>(span.text.size())))
        << where << " at " << span.row << "," << span.col;
    for (int i = 0; i < static_cast<int>(span.text.size()); ++i)
      EXPECT_EQ(span.attr, s.at(span.row, span.col + i).attr)
          << where << " attribute at " << span.row << "," << span.col + i;
  }
}

std::string repeat(int n, char ch) { return std::string(n, ch); }
const char kShade = static_cast<char>(0xB0);
const char kDouble = static_cast<char>(0xCD);
const char kSingle = static_cast<char>(0xB3);
const char kHalf = static_cast<char>(0xDC);

// Where the processing window and its neighbours lie for a screen size.
struct Layout {
  // `rows` and `cols` are the screen size the kit is built with.
  int rows, cols;
  int top, left;    // the processing window's top-left corner
  int titleBarCol;  // where "Tallix v1.03 " starts
};

// With a 10 x 71 window, the corners follow (size − window) / 2 rounded down: (25 − 10) / 2 = 7
// and (80 − 71) / 2 = 4, or 20 and 30 on 132 x 50. The title bar column is (80 − 13) / 2 = 33 or
// (132 − 13) / 2 = 59, 13 being the length of "Tallix v1.03 ".
const Layout kLayouts[] = {
    {25, 80, 7, 4, 33},
    {50, 132, 20, 30, 59},
};

}  // namespace

TEST(RunScreens, BannerAndProcessingWindow) {
  for (const Layout& l : kLayouts) {
    // A fresh Screens for each layout, so nothing drawn for one size is left on the next.
    Screens t(l.rows, l.cols);
    t.screens.showBanner();
    t.screens.showProcessingWindow();
    const TextScreen& s = t.s();
    std::string where = std::to_string(l.cols) + "x" + std::to_string(l.rows);
    // The window spans rows top to top + 9 and columns left to left + 70; on 80 x 25 that gives
    // bottom 16 and right 74.
    int bottom = l.top + 9, right = l.left + 70;
    // The notice is centred over cols − 1 cells; for example, a 41-character notice on 80 columns
    // would start at (79 − 41) / 2 = 19.
    int noticeCol = (l.cols - 1 - static_cast<int>(screen::kNoticeLine.size())) / 2;

    // The frame's top row adds up to 71 cells: corner plus 21 rules, the 26-character title at
    // left + 22, then 22 rules plus corner. The shadow sits one row down and two columns right, so
    // the shadow's first row and its first two bottom cells keep the background attribute.
    expectSpans(s,
                {
                    // The title bar and the notice line.
                    {0, 0, repeat(l.titleBarCol, ' '), 0x1F},
                    {0, l.titleBarCol, "Tallix v1.03 ", 0x1F},
                    {0, l.titleBarCol + 13, repeat(l.cols - l.titleBarCol - 13, ' '), 0x1F},
                    {l.rows - 1, noticeCol, std::string(screen::kNoticeLine), 0x1F},
                    {l.rows - 1, 0, repeat(noticeCol, ' '), 0x1F},
                    // The shaded background around the window.
                    {1, 0, repeat(l.cols, kShade), 0x39},
                    {l.rows - 2, 0, repeat(l.cols, kShade), 0x39},
                    {l.top, 0, repeat(l.left, kShade), 0x39},
                    // The frame and its title.
                    {l.top, l.left, "\xD5" + repeat(21, kDouble), 0x1E},
                    {l.top, l.left + 22, "[ Processing Directories ]", 0x1E},
                    {l.top, l.left + 48, repeat(22, kDouble) + "\xB8", 0x1E},
                    {bottom, l.left, "\xD4" + repeat(69, kDouble) + "\xBE", 0x1E},
                    {l.top + 1, l.left, std::string(1, kSingle), 0x1E},
                    {l.top + 8, right, std::string(1, kSingle), 0x1E},
                    // The interior and its labels.
                    {l.top + 1, l.left + 1, repeat(69, ' '), 0x70},
                    {l.top + 2, l.left + 1,
                     repeat(15, ' ') + "Processing Conference :" + repeat(31, ' '), 0x70},
                    {l.top + 4, l.left + 6, "File Area Number  : -", 0x70},
                    {l.top + 6, l.left + 6,
                     "Number of Files   :       Accumulated File Sizes:         Kb", 0x70},
                    {l.top + 8, l.left + 1, repeat(69, ' '), 0x70},
                    // The shadow: two columns on the right, one row below.
                    {l.top, right + 1, repeat(2, kShade), 0x39},
                    {l.top + 1, right + 1, repeat(2, kShade), 0x08},
                    {bottom, right + 1, repeat(2, kShade), 0x08},
                    {bottom + 1, l.left, repeat(2, kShade), 0x39},
                    {bottom + 1, l.left + 2, repeat(71, kShade), 0x08},
                    {bottom + 1, right + 3, std::string(1, kShade), 0x39},
                },
                where);
    // The cursor stays on the first interior cell.
    EXPECT_EQ((Position{l.top + 1, l.left + 1}), s.cursor()) << where;
  }
}

TEST(RunScreens, TitleBarAndWindowTitleOn80Columns) {
  Screens t(25, 80);
  t.screens.showBanner();
  t.screens.showProcessingWindow();
  // Absolute columns pin the arithmetic that the loop above only checks relatively: 4 + 22 = 26
  // for the title, with rules at 25 and 52 beside it.
  EXPECT_EQ("Tallix v1.03 ", rowText(t.s(), 0, 33, 13));               // columns 33 to 45
  EXPECT_EQ("[ Processing Directories ]", rowText(t.s(), 7, 26, 26));  // columns 26 to 51
  EXPECT_EQ(kDouble, static_cast<char>(t.s().at(7, 25).ch));
  EXPECT_EQ(kDouble, static_cast<char>(t.s().at(7, 52).ch));
}

TEST(RunScreens, LiveValuesLandInTheirFields) {
  for (const Layout& l : kLayouts) {
    Screens t(l.rows, l.cols);
    t.screens.showBanner();
    t.screens.showProcessingWindow();
    t.screens.showConference("MAIN BOARD");
    t.screens.showDirectory(7, "Games");
    t.screens.showFileProgress(12, 345);
    // The counts given to showFileProgress are only read back after flushProgress.
    t.screens.flushProgress();
    // The fields sit at fixed offsets from this cell: the conference at x + 39, padded to 14
    // cells; the area number right-aligned in 3 cells at x + 25 and its name at x + 31, padded to
    // 35; the file count 3 wide at x + 25; and the size 7 wide at x + 55.
    int x = l.left + 1, y = l.top + 1;  // the first interior cell
    expectSpans(t.s(),
                {
                    {y + 1, x + 15, "Processing Conference :", 0x70},
                    {y + 1, x + 38, " ", 0x70},
                    {y + 1, x + 39, "MAIN BOARD    ", 0x0E},
                    {y + 3, x + 5, "File Area Number  : ", 0x70},  // the "-" is covered
                    {y + 3, x + 25, "  7", 0x0E},
                    {y + 3, x + 28, "   ", 0x70},
                    {y + 3, x + 31, "Games" + repeat(30, ' '), 0x0E},
                    {y + 3, x + 66, "   ", 0x70},
                    {y + 5, x + 25, " 12", 0x0E},
                    {y + 5, x + 28, "   Accumulated File Sizes: ", 0x70},
                    {y + 5, x + 55, "    345", 0x0E},
                    {y + 5, x + 62, " Kb", 0x70},
                },
                std::to_string(l.cols) + " columns");
  }
}

TEST(RunScreens, LiveValueCellsOn80By25) {
  Screens t(25, 80);
  t.screens.showBanner();
  t.screens.showProcessingWindow();
  t.screens.showConference("MAIN BOARD");
  t.screens.showDirectory(7, "Games");
  t.screens.showFileProgress(12, 345);
  t.screens.flushProgress();
  // With x = 5 and y = 8 on 80 x 25, the offsets above become row 9, column 44 for the conference,
  // columns 30 and 36 on row 11, and columns 30 and 60 on row 13.
  expectSpans(t.s(),
              {{9, 44, "MAIN BOARD    ", 0x0E},
               {11, 30, "  7", 0x0E},
               {11, 36, "Games", 0x0E},
               {13, 30, " 12", 0x0E},
               {13, 60, "    345", 0x0E}},
              "80x25");
}

// Wider values run on to the right; narrower ones later leave the extra
// characters; nothing clears the counts when a directory starts.
TEST(RunScreens, LiveValuesWidenAndLeaveWhatTheyDoNotCover) {
  Screens t(25, 80);
  t.screens.showBanner();
  t.screens.showProcessingWindow();
  t.screens.showConference("CONF 1");
  t.screens.showDirectory(1, "Empty directory");
  t.screens.flushProgress();
  // Columns 30 to 32 are still the label's blanks, because no file count has been drawn.
  EXPECT_EQ("Number of Files   :       Accumulated", rowText(t.s(), 13, 10, 37));  // no counts yet

  t.screens.showDirectory(2, "Big directory");
  // The last call shows 1000 and 12345678: four digits in a 3-wide field reach column 33, and
  // eight digits in a 7-wide field reach column 67.
  for (int n = 1; n <= 1000; ++n) t.screens.showFileProgress(n, 12345678 - 1000 + n);
  t.screens.showConference("CONF 2");
  t.screens.showDirectory(3, "Small");
  t.screens.showFileProgress(5, 10);
  t.screens.flushProgress();
  // 5 and 10 are redrawn right-aligned in 3 and 7 cells, so the overflow at 33 and 67 stays. The 8
  // at 67 covers the space before "Kb", which is why that span starts at 68.
  expectSpans(t.s(),
              {{13, 30, "  5", 0x0E},
               {13, 33, "0", 0x0E},  // left by 1000
               {13, 34, "  Accumulated File Sizes: ", 0x70},
               {13, 60, "     10", 0x0E},
               {13, 67, "8", 0x0E},  // left by 12345678
               {13, 68, "Kb", 0x70},
               {11, 36, "Small" + repeat(30, ' '), 0x0E},
               {9, 44, "CONF 2        ", 0x0E}},
              "after a wide directory");

  // A later directory without entries leaves the last values on screen.
  t.screens.showDirectory(4, "No files");
  t.screens.flushProgress();
  // "  5" from the earlier count plus the leftover "0" at column 33 reads "  50": directory 4
  // neither cleared nor redrew the count.
  EXPECT_EQ("  50", rowText(t.s(), 13, 30, 4));
}

TEST(RunScreens, ValuesNoteOnlyOnceButShrinkingOnesAreDrawnInOrder) {
  Screens t(25, 80);
  t.screens.showBanner();
  t.screens.showProcessingWindow();
  t.screens.showDirectory(1, "Odd sizes");
  // Nine digits fill columns 60 to 68. The later 7, drawn 7 wide, overwrites only 60 to 66, so the
  // expected text is split where the leftover "89" begins.
  t.screens.showFileProgress(1, 123456789);  // nine digits
  t.screens.showFileProgress(2, -5);         // a negative size brought it down
  t.screens.showFileProgress(3, 7);
  t.screens.flushProgress();
  EXPECT_EQ(
      "      7"
      "89",
      rowText(t.s(), 13, 60, 9));
}

TEST(RunScreens, LongNamesAreCutAtTheWindowsEdge) {
  Screens t(25, 80);
  t.screens.showBanner();
  t.screens.showProcessingWindow();
  t.screens.showConference("ABCDEFGHIJKLMN");  // exactly 14
  // Exactly 14 characters fill the field, and column 58 keeps its blank.
  EXPECT_EQ("ABCDEFGHIJKLMN ", rowText(t.s(), 9, 44, 15));
  t.screens.showConference(repeat(40, 'N'));
  // Forty characters are cut to 30, ending at column 73; column 74 is the frame's right edge (4 +
  // 70) and keeps its frame cell.
  EXPECT_EQ(repeat(30, 'N'), rowText(t.s(), 9, 44, 30));
  EXPECT_EQ((Cell{0xB3, 0x1E}), t.s().at(9, 74));
  t.screens.showDirectory(1, repeat(35, 'D'));  // exactly 35
  // A 35-character name fills columns 36 to 70, and the three cells up to the edge stay blank.
  EXPECT_EQ(repeat(35, 'D') + "   ", rowText(t.s(), 11, 36, 38));
  const std::string high = "\x80\xE1 bytes above 0x7F stay";
  t.screens.showDirectory(1, high);
  EXPECT_EQ(high + repeat(35 - static_cast<int>(high.size()), ' '), rowText(t.s(), 11, 36, 35));
}

TEST(RunScreens, CompletionWindowWithItsOkBoxWaits37Ticks) {
  struct Case {
    int rows, cols, left;  // the completion window's first column
  } cases[] = {{25, 80, 22}, {50, 132, 48}};
  for (const Case& c : cases) {
    Screens t(c.rows, c.cols);
    t.screens.showBanner();
    t.screens.showProcessingWindow();
    // Closing the processing window first makes `before` the screen that showCompletion must give
    // back once it is done.
    t.s().closeWindow();
    std::vector<Cell> before;
    for (int r = 0; r < c.rows; ++r)
      for (int col = 0; col < c.cols; ++col) before.push_back(t.s().at(r, col));
    // The one scripted key answers the first wait at once; with no keys left, FakeDevice answers
    // −1.
    t.log.keys = {'x'};
    t.screens.showCompletion();

    ASSERT_EQ(std::vector<int>{37}, t.log.waits);
    // Read from the wait's copy, because by the time showCompletion returns, its window is gone
    // from the live screen.
    const TextScreen& s = t.log.waitScreens.at(0);
    std::string where = std::to_string(c.cols) + "x" + std::to_string(c.rows);
    // On 80 columns the box's "  OK  " takes 37 to 42, with its half block at 43. On the row
    // below, blanks run from x up to ok + 1, then five half blocks from ok + 2, then 13 blanks to
    // the interior's last column at l + 34.
    int l = c.left, x = l + 1, ok = l + 15;  // the OK box starts 15 columns in
    EXPECT_FALSE(s.cursorVisible()) << where;
    expectSpans(s,
                {
                    {9, l, "\xD5" + repeat(34, kDouble) + "\xB8", 0x1E},
                    {18, l, "\xD4" + repeat(34, kDouble) + "\xBE", 0x1E},
                    {10, l, std::string(1, kSingle), 0x1E},
                    {17, l + 35, std::string(1, kSingle), 0x1E},
                    {10, x, repeat(34, ' '), 0x70},
                    {11, x, "   Tallix Processing Complete!    ", 0x70},
                    {12, x, repeat(34, ' '), 0x70},
                    {13, x, repeat(14, ' '), 0x70},
                    {13, ok, "  OK  ", 0x4E},
                    {13, ok + 6, std::string(1, kHalf), 0x70},
                    {13, ok + 7, repeat(13, ' '), 0x70},
                    {14, x, repeat(16, ' '), 0x70},
                    {14, ok + 2, repeat(5, kHalf), 0x07},
                    {14, ok + 7, repeat(13, ' '), 0x70},
                    {15, x, "   Press a key to exit, or wait   ", 0x70},
                    {16, x, "    2 seconds for auto timeout    ", 0x70},
                    {17, x, repeat(34, ' '), 0x70},
                    // The completion window's shadow.
                    {9, l + 36, repeat(2, kShade), 0x39},
                    {10, l + 36, repeat(2, kShade), 0x08},
                    {18, l + 36, repeat(2, kShade), 0x08},
                    {19, l + 2, repeat(36, kShade), 0x08},
                    {19, l + 1, std::string(1, kShade), 0x39},
                },
                where);

    // Both windows closed again, the cursor shown: the screen as before.
    std::vector<Cell> after;
    for (int r = 0; r < c.rows; ++r)
      for (int col = 0; col < c.cols; ++col) after.push_back(t.s().at(r, col));
    // Cell-by-cell equality with the snapshot shows that nothing was left behind, including the
    // shadow drawn outside both windows.
    EXPECT_EQ(before, after) << where;
    EXPECT_TRUE(t.s().cursorVisible()) << where;
  }
}

// The frame runs over columns 2 to 77 and rows 5 to 18: corner plus 26 rules (2 to 28), the
// 23-character title (29 to 51), then 25 rules plus corner (52 to 77). Its shadow takes columns 78
// and 79 and row 19 from column 4.
TEST(RunScreens, ArchivingWindowOn80By25) {
  Screens t(25, 80);
  t.screens.showBanner();
  t.screens.openArchivingWindow();
  expectSpans(t.s(),
              {{5, 2, "\xD5" + repeat(26, kDouble), 0x1E},
               {5, 29, "[ Archiving File List ]", 0x1E},
               {5, 52, repeat(25, kDouble) + "\xB8", 0x1E},
               {18, 2, "\xD4" + repeat(74, kDouble) + "\xBE", 0x1E},
               {6, 3, repeat(74, ' '), 0x70},
               {17, 3, repeat(74, ' '), 0x70},
               {6, 78, repeat(2, kShade), 0x08},
               {19, 4, repeat(76, kShade), 0x08}},
              "archiving window");
  // The cursor starts at the interior's top-left, where the archiver's output begins.
  EXPECT_EQ((Position{6, 3}), t.s().cursor());
}

// The pop-up: 3 rows, n + 4 columns; top r + 2 (r - 4 below row 20); left c,
// or moved left to end on the last column; -1 when it cannot be placed.
TEST(ErrorPopup, PlacedNearTheCursor) {
  const std::string config = "Error Opening Config File!";  // 26 characters
  struct Row {
    int rows;
    Position cursor;
    std::string message;
    // When top is −1, left is not compared.
    int top, left;  // top -1: not placed
  } rows[] = {
      {25, {8, 5}, config, 10, 5},  // in the conference loop
      {25, {0, 0}, config, 2, 0},
      {25, {20, 0}, config, 22, 0},
      {25, {21, 7}, config, 17, 7},
      {25, {24, 7}, config, 20, 7},
      {25, {8, 50}, config, 10, 50},  // 50 + 29 is 79: still fits
      {25, {8, 51}, config, 10, 50},
      {25, {8, 79}, config, 10, 50},
      {25, {3, 0}, repeat(76, 'm'), 5, 0},
      {25, {3, 0}, repeat(77, 'm'), -1, 0},  // wider than the screen
      {10, {8, 0}, config, -1, 0},           // below a short screen
  };
  for (const Row& r : rows) {
    Screens t(r.rows, 80);
    // The borderless full-screen base window lets the test check that the pop-up closes only its
    // own window, leaving a count of 1. The moved, hidden cursor must come back unchanged and
    // still hidden.
    t.s().openWindow(0, 0, r.rows - 1, 79, screen::kBorderNone, 0x07, 0x07);
    t.s().moveTo(r.cursor.row, r.cursor.col);
    t.s().hideCursor();
    // Returns 0 when the pop-up was shown and −1 when it could not be placed. In the −1 case there
    // is neither a wait nor a beep.
    int result = t.kit.errorPopup(r.message);
    std::string where =
        "cursor " + std::to_string(r.cursor.row) + "," + std::to_string(r.cursor.col);
    EXPECT_EQ(t.s().cursor(), r.cursor) << where;
    EXPECT_EQ(1, t.s().windowCount()) << where;
    if (r.top < 0) {
      EXPECT_EQ(-1, result) << where;
      EXPECT_TRUE(t.log.waits.empty()) << where;
      EXPECT_EQ(0, t.log.beeps) << where;
      continue;
    }
    EXPECT_EQ(0, result) << where;
    // One wait with −1 ticks and one beep for each pop-up shown.
    ASSERT_EQ(std::vector<int>{-1}, t.log.waits) << where;
    EXPECT_EQ(1, t.log.beeps) << where;
    const TextScreen& s = t.log.waitScreens.at(0);
    // w is the message plus one blank each side. For `config` at left 5: n = 26, w = 28, so
    // titleCol = 5 + 1 + 10 = 16 and "[ Error ]" takes 16 to 24. Rules then run 25 to 33, and the
    // right corner lands at 34, giving 30 = n + 4 columns.
    int n = static_cast<int>(r.message.size()), w = n + 2;
    int titleCol = r.left + 1 + (w / 2 - 4);
    char across = static_cast<char>(0xC4);
    expectSpans(
        s,
        {
            {r.top, r.left, "\xDA" + repeat(titleCol - r.left - 1, across), 0x4F},
            {r.top, titleCol, "[ Error ]", 0x4F},
            {r.top, titleCol + 9, repeat(r.left + n + 3 - titleCol - 9, across) + "\xBF", 0x4F},
            {r.top + 1, r.left, std::string(1, kSingle), 0x4F},
            {r.top + 1, r.left + 1, " " + r.message, 0x4E},
            {r.top + 1, r.left + n + 2, " " + std::string(1, kSingle), 0x4F},
            {r.top + 2, r.left, "\xC0" + repeat(n + 2, across) + "\xD9", 0x4F},
        },
        where);
    // The cell just past the pop-up's right edge must still be the base window's blank, since the
    // pop-up draws no shadow. The check is skipped when that column is off the screen, as with
    // left 50 and n 26, where it would be column 80.
    if (r.left + n + 4 < 80) {
      EXPECT_EQ((Cell{0x20, 0x07}), s.at(r.top + 1, r.left + n + 4)) << where;
    }
    // After the call, the live screen shows the base window's cell again where the message was.
    EXPECT_EQ(0x20, t.s().at(r.top + 1, r.left + 1).ch) << where << ": closed again";
    EXPECT_EQ(0x07, t.s().at(r.top + 1, r.left + 1).attr) << where << ": closed again";
    EXPECT_FALSE(t.s().cursorVisible()) << where;
  }
}
