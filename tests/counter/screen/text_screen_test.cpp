// The virtual screen and its windows as data: frames, centring, shadows,
// titles, text output with the teletype rules, and closing that gives back
// what a window covered.
#include "counter/screen/text_screen.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/counter/screen/screen_fake_device.h"

using screen::Cell;
using screen::Position;
using screen::TextScreen;
using screen_test::rowText;

namespace {

std::vector<Cell> allCells(const TextScreen& s) {
  std::vector<Cell> cells;
  for (int r = 0; r < s.rows(); ++r)
    for (int c = 0; c < s.cols(); ++c) cells.push_back(s.at(r, c));
  return cells;
}

// A screen covered by light shade in 0x39, as the banner leaves it.
TextScreen shadedScreen(int rows, int cols) {
  TextScreen s(rows, cols);
  s.setFillChar(0xB0);
  s.openWindow(0, 0, rows - 1, cols - 1, screen::kBorderNone, 0x00, 0x39);
  s.setFillChar(0x20);
  return s;
}

}  // namespace

TEST(TextScreen, StartsBlankInLightGreyWithTheCursorHome) {
  TextScreen s(25, 80);
  EXPECT_EQ(25, s.rows());
  EXPECT_EQ(80, s.cols());
  for (const Cell& cell : allCells(s)) ASSERT_EQ((Cell{0x20, 0x07}), cell);
  EXPECT_EQ((Position{0, 0}), s.cursor());
  EXPECT_TRUE(s.cursorVisible());
}

TEST(TextScreen, FramesByBorderType) {
  struct Row {
    int border;
    uint8_t topLeft, across, topRight, down, bottomLeft, bottomRight;
  } rows[] = {
      {0, 0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9},  // single
      {3, 0xD5, 0xCD, 0xB8, 0xB3, 0xD4, 0xBE},  // double across, single down
      {1, 0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC},
      {2, 0xD6, 0xC4, 0xB7, 0xBA, 0xD3, 0xBD},
  };
  for (const Row& f : rows) {
    TextScreen s(25, 80);
    ASSERT_GE(s.openWindow(2, 3, 6, 12, f.border, 0x1E, 0x70), 0) << f.border;
    EXPECT_EQ((Cell{f.topLeft, 0x1E}), s.at(2, 3)) << f.border;
    EXPECT_EQ((Cell{f.topRight, 0x1E}), s.at(2, 12)) << f.border;
    EXPECT_EQ((Cell{f.bottomLeft, 0x1E}), s.at(6, 3)) << f.border;
    EXPECT_EQ((Cell{f.bottomRight, 0x1E}), s.at(6, 12)) << f.border;
    for (int c = 4; c <= 11; ++c) {
      EXPECT_EQ((Cell{f.across, 0x1E}), s.at(2, c)) << f.border << " col " << c;
      EXPECT_EQ((Cell{f.across, 0x1E}), s.at(6, c)) << f.border << " col " << c;
    }
    for (int r = 3; r <= 5; ++r) {
      EXPECT_EQ((Cell{f.down, 0x1E}), s.at(r, 3)) << f.border << " row " << r;
      EXPECT_EQ((Cell{f.down, 0x1E}), s.at(r, 12)) << f.border << " row " << r;
      for (int c = 4; c <= 11; ++c) EXPECT_EQ((Cell{0x20, 0x70}), s.at(r, c));
    }
    EXPECT_EQ((Cell{0x20, 0x07}), s.at(2, 2));
    EXPECT_EQ((Cell{0x20, 0x07}), s.at(7, 3));
    EXPECT_EQ((Position{3, 4}), s.cursor());  // the first interior cell
  }
}

TEST(TextScreen, NoFrameMeansAllInteriorInTheFillCharacter) {
  TextScreen s(25, 80);
  s.setFillChar(0xB0);
  ASSERT_GE(s.openWindow(2, 3, 6, 12, screen::kBorderNone, 0x00, 0x39), 0);
  for (int r = 2; r <= 6; ++r)
    for (int c = 3; c <= 12; ++c) EXPECT_EQ((Cell{0xB0, 0x39}), s.at(r, c)) << r << "," << c;
  EXPECT_EQ((Cell{0x20, 0x07}), s.at(2, 13));
  EXPECT_EQ((Position{2, 3}), s.cursor());
}

TEST(TextScreen, ImpossibleWindowsAreRefused) {
  struct Row {
    int sRow, sCol, eRow, eCol, border;
    bool opens;
  } rows[] = {
      {0, 0, 0, 79, 5, true},   // one row without a frame
      {0, 0, 2, 2, 0, true},    // one interior cell
      {0, 0, 1, 10, 0, false},  // a frame with no row inside
      {0, 0, 10, 1, 3, false},  // a frame with no column inside
      {5, 5, 4, 10, 5, false},  // upside down
      {0, 0, 5, 5, 6, false},   // no such border
  };
  for (const Row& r : rows) {
    TextScreen s(25, 80);
    int handle = s.openWindow(r.sRow, r.sCol, r.eRow, r.eCol, r.border, 0x1E, 0x70);
    EXPECT_EQ(r.opens, handle >= 0) << r.sRow << "," << r.sCol << "," << r.eRow << "," << r.eCol;
    EXPECT_EQ(r.opens ? 1 : 0, s.windowCount());
  }
}

// Centring keeps the size: start = (screen - extent - 1) / 2, rounded down.
TEST(TextScreen, CentredWindowsSitWhereTheRuleSays) {
  struct Row {
    int rows, cols, centre, sRow, sCol, eRow, eCol;
    int wantSRow, wantSCol, wantERow, wantECol;
  } rows[] = {
      {25, 80, 3, 9, 0, 18, 70, 7, 4, 16, 74},  // the processing window
      {50, 132, 3, 9, 0, 18, 70, 20, 30, 29, 100},
      {25, 80, 1, 9, 0, 18, 35, 9, 22, 18, 57},  // the completion window: across only
      {50, 132, 1, 9, 0, 18, 35, 9, 48, 18, 83},
      {25, 80, 1, 13, 0, 13, 5, 13, 37, 13, 42},  // the OK box
      {50, 132, 1, 13, 0, 13, 5, 13, 63, 13, 68},
      {25, 80, 3, 9, 3, 22, 78, 5, 2, 18, 77},  // the archiving window
      {50, 132, 3, 9, 3, 47, 130, 5, 2, 43, 129},
      {25, 80, 2, 0, 10, 4, 20, 10, 10, 14, 20},  // down only
  };
  for (const Row& r : rows) {
    TextScreen s(r.rows, r.cols);
    bool framed = r.sRow != r.eRow;
    ASSERT_GE(
        s.openCentredWindow(r.centre, r.sRow, r.sCol, r.eRow, r.eCol, framed ? 3 : 5, 0x1E, 0x4E),
        0);
    std::string where = std::to_string(r.cols) + "x" + std::to_string(r.rows) + " window " +
                        std::to_string(r.sRow) + "," + std::to_string(r.sCol);
    if (framed) {
      EXPECT_EQ(0xD5, s.at(r.wantSRow, r.wantSCol).ch) << where;
      EXPECT_EQ(0xBE, s.at(r.wantERow, r.wantECol).ch) << where;
      EXPECT_EQ(0x07, s.at(r.wantSRow, r.wantSCol - 1).attr) << where;
      EXPECT_EQ(0x07, s.at(r.wantERow, r.wantECol + 1).attr) << where;
    } else {
      EXPECT_EQ(0x4E, s.at(r.wantSRow, r.wantSCol).attr) << where;
      EXPECT_EQ(0x4E, s.at(r.wantERow, r.wantECol).attr) << where;
      EXPECT_EQ(0x07, s.at(r.wantSRow, r.wantSCol - 1).attr) << where;
      EXPECT_EQ(0x07, s.at(r.wantERow, r.wantECol + 1).attr) << where;
    }
  }
}

// Shadow: columns eCol+1 and eCol+2 of rows sRow+1 to eRow, and row eRow+1
// from sCol+2 to eCol+2, cut at the screen's edges; characters stay.
TEST(TextScreen, ShadowCellsTakeTheShadowAttributeAndKeepTheirCharacters) {
  struct Row {
    int sRow, sCol, eRow, eCol;
    std::vector<std::pair<int, std::pair<int, int>>> shaded;  // row -> columns from, to
  } rows[] = {
      {7, 4, 16, 74, {{8, {75, 76}}, {12, {75, 76}}, {16, {75, 76}}, {17, {6, 76}}}},
      // eCol + 2 is the screen's width: one column on the right.
      {2, 70, 5, 78, {{3, {79, 79}}, {4, {79, 79}}, {5, {79, 79}}, {6, {72, 79}}}},
      // eCol is the last column: nothing on the right.
      {2, 70, 5, 79, {{6, {72, 79}}}},
      // eRow is the last row: nothing below.
      {20, 10, 24, 20, {{21, {21, 22}}, {22, {21, 22}}, {23, {21, 22}}, {24, {21, 22}}}},
  };
  for (const Row& r : rows) {
    TextScreen s = shadedScreen(25, 80);
    std::vector<Cell> before = allCells(s);
    ASSERT_GE(s.openWindow(r.sRow, r.sCol, r.eRow, r.eCol, 3, 0x1E, 0x70), 0);
    ASSERT_TRUE(s.addShadow(1, 0x08));
    std::set<std::pair<int, int>> expected;
    for (const auto& [row, span] : r.shaded)
      for (int c = span.first; c <= span.second; ++c) expected.insert({row, c});
    // Rows listed once stand for every row of the right-hand strip.
    for (int row = r.sRow + 1; row <= r.eRow; ++row)
      for (int c = r.eCol + 1; c <= std::min(r.eCol + 2, 79); ++c) expected.insert({row, c});
    for (int row = 0; row < 25; ++row)
      for (int c = 0; c < 80; ++c) {
        bool inside = row >= r.sRow && row <= r.eRow && c >= r.sCol && c <= r.eCol;
        if (inside) continue;
        Cell cell = s.at(row, c);
        EXPECT_EQ(0xB0, cell.ch) << row << "," << c;
        EXPECT_EQ(expected.count({row, c}) ? 0x08 : 0x39, cell.attr)
            << "window " << r.sRow << "," << r.sCol << " cell " << row << "," << c;
      }
    s.closeWindow();
    EXPECT_EQ(before, allCells(s));
  }
}

// Title: (w / 2) - (n / 2) cells right of the first interior column; a title
// longer than w - 2 starts at the first interior column; at most w written.
TEST(TextScreen, TitlesAreCentredOnTheTopFrameLine) {
  struct Row {
    int eCol;  // the window spans columns 0 to eCol, so w = eCol - 1
    std::string title;
    int startCol;
  } rows[] = {
      {11, "[ab]", 4},                         // w 10, n 4: 5 - 2 = 3
      {12, "[abc]", 4},                        // w 11, n 5: 5 - 2 = 3
      {11, "[abcdefg]", 1},                    // n 9 > w - 2
      {11, "[abcdefghijkl]", 1},               // n 14 > w: ten written
      {70, "[ Processing Directories ]", 22},  // w 69, n 26: 34 - 13 = 21
  };
  for (const Row& r : rows) {
    TextScreen s(25, 80);
    ASSERT_GE(s.openWindow(3, 0, 7, r.eCol, 3, 0x1E, 0x70), 0);
    ASSERT_TRUE(s.setTitle(r.title, 2, 0x4F));
    int w = r.eCol - 1;
    int written = std::min(static_cast<int>(r.title.size()), w);
    EXPECT_EQ(r.title.substr(0, written), rowText(s, 3, r.startCol, written)) << r.title;
    for (int c = r.startCol; c < r.startCol + written; ++c)
      EXPECT_EQ(0x4F, s.at(3, c).attr) << r.title;
    for (int c = 1; c < r.startCol; ++c) EXPECT_EQ((Cell{0xCD, 0x1E}), s.at(3, c)) << r.title;
    for (int c = r.startCol + written; c < r.eCol; ++c)
      EXPECT_EQ((Cell{0xCD, 0x1E}), s.at(3, c)) << r.title;
    EXPECT_EQ((Cell{0xD5, 0x1E}), s.at(3, 0));
    EXPECT_EQ((Cell{0xB8, 0x1E}), s.at(3, r.eCol));
  }
}

TEST(TextScreen, PrintAtIsCutAtTheRightEdgeAndLeavesTheCursor) {
  TextScreen s(25, 80);
  s.openWindow(0, 0, 4, 11, 0, 0x1E, 0x70);  // interior 3 rows of 10 columns
  s.printAt(1, 7, 0x0E, "ABCDEF");
  EXPECT_EQ("ABC", rowText(s, 2, 8, 3));
  EXPECT_EQ((Cell{0xB3, 0x1E}), s.at(2, 11));
  EXPECT_EQ((Cell{0x20, 0x07}), s.at(2, 12));
  EXPECT_EQ(0x0E, s.at(2, 8).attr);
  EXPECT_EQ((Position{1, 1}), s.cursor());
  s.printfAt(2, 0, 0x0E, "%-4s|%3d", "ab", 7);
  EXPECT_EQ("ab  |  7  ", rowText(s, 3, 1, 10));
  s.printAt(3, 0, 0x0E, "below the interior");
  EXPECT_EQ((Cell{0xC4, 0x1E}), s.at(4, 1));
}

TEST(TextScreen, PrintfAtFormatsAtMost159Characters) {
  TextScreen s(25, 400);
  s.openWindow(0, 0, 0, 399, 5, 0x07, 0x07);
  s.printfAt(0, 0, 0x07, "%s", std::string(300, 'x').c_str());
  EXPECT_EQ(std::string(159, 'x') + " ", rowText(s, 0, 0, 160));
}

// writeText in a window of 3 rows by 10 columns.
TEST(TextScreen, WriteTextFollowsTheTeletypeRules) {
  struct Row {
    std::string text;
    std::string lines[3];
    Position cursor;  // window-relative
    int bells;
  } rows[] = {
      {"abc", {"abc", "", ""}, {0, 3}, 0},
      {"abc\rX", {"Xbc", "", ""}, {0, 1}, 0},
      {"ab\ncd", {"ab", "cd", ""}, {1, 2}, 0},
      {"a\tb", {"a       b", "", ""}, {0, 9}, 0},
      {"abcdefghi\tX", {"abcdefghi", "X", ""}, {1, 1}, 0},  // a tab past the edge wraps
      {"abcdefghij", {"abcdefghij", "", ""}, {1, 0}, 0},    // the last column wraps at once
      {"abcdefghijk", {"abcdefghij", "k", ""}, {1, 1}, 0},
      {"ab\bX", {"aX", "", ""}, {0, 2}, 0},
      {"ab\n\bX", {"ab       X", "", ""}, {1, 0}, 0},  // BS from the first column
      {"\bX", {"X", "", ""}, {0, 1}, 0},               // BS at the first cell stays
      {"a\ab\a", {"ab", "", ""}, {0, 2}, 2},
      {"\x0b\x0c\x1b", {"\x0b\x0c\x1b", "", ""}, {0, 3}, 0},  // drawn as characters
      {"1\n2\n3\n4", {"2", "3", "4"}, {2, 1}, 0},
      {"1\n2\n3\n", {"1", "2", "3"}, {2, 0}, 0},  // the scroll waits for the next character
      {"1\n2\n3\n\n4", {"3", "", "4"}, {2, 1}, 0},
      {"1\n2\nabcdefghijk", {"2", "abcdefghij", "k"}, {2, 1}, 0},  // wrapping scrolls too
  };
  for (const Row& r : rows) {
    TextScreen s(25, 80);
    s.openWindow(0, 0, 4, 11, 0, 0x1E, 0x70);
    s.writeText(r.text);
    for (int line = 0; line < 3; ++line) {
      std::string want = r.lines[line];
      want.resize(10, ' ');
      EXPECT_EQ(want, rowText(s, 1 + line, 1, 10))
          << "text " << testing::PrintToString(r.text) << " row " << line;
      for (int c = 1; c <= 10; ++c) EXPECT_EQ(0x70, s.at(1 + line, c).attr);
    }
    EXPECT_EQ((Position{1 + r.cursor.row, 1 + r.cursor.col}), s.cursor())
        << testing::PrintToString(r.text);
    EXPECT_EQ(r.bells, s.takeBells()) << testing::PrintToString(r.text);
    EXPECT_EQ(0xB3, s.at(2, 11).ch) << "the frame is never written over";
  }
}

TEST(TextScreen, WriteTextUsesTheWindowsTextAttribute) {
  TextScreen s(25, 80);
  s.openWindow(0, 0, 4, 11, 0, 0x4F, 0x4F);
  s.setTextAttr(0x4E);
  s.writeText(" Hi");
  EXPECT_EQ((Cell{0x20, 0x4E}), s.at(1, 1));
  EXPECT_EQ((Cell{'H', 0x4E}), s.at(1, 2));
  EXPECT_EQ((Cell{0x20, 0x4F}), s.at(1, 4));
}

// Centred text: column (w - 1 - n) / 2 on the cursor's row; longer than
// w - 1 is not written.
TEST(TextScreen, WriteCentredPlacesOrDropsTheText) {
  struct Row {
    std::string text;
    int col;  // -1: not written
  } rows[] = {{"abc", 3}, {"ab", 3}, {"abcdefghi", 0}, {"abcdefghij", -1}, {"", 4}};
  for (const Row& r : rows) {
    TextScreen s(25, 80);
    s.openWindow(0, 0, 4, 11, 0, 0x1E, 0x70);  // w 10
    s.moveTo(1, 0);
    s.writeCentred(r.text);
    if (r.col < 0) {
      EXPECT_EQ(std::string(10, ' '), rowText(s, 2, 1, 10)) << r.text;
      EXPECT_EQ((Position{2, 1}), s.cursor()) << r.text;
    } else {
      EXPECT_EQ(r.text, rowText(s, 2, 1 + r.col, static_cast<int>(r.text.size()))) << r.text;
      EXPECT_EQ((Position{2, 1 + r.col + static_cast<int>(r.text.size())}), s.cursor()) << r.text;
    }
  }
}

TEST(TextScreen, MoveToStaysInsideTheInterior) {
  TextScreen s(25, 80);
  s.openWindow(0, 0, 4, 11, 0, 0x1E, 0x70);
  EXPECT_TRUE(s.moveTo(2, 9));
  EXPECT_EQ((Position{3, 10}), s.cursor());
  EXPECT_FALSE(s.moveTo(3, 0));
  EXPECT_FALSE(s.moveTo(0, 10));
  EXPECT_FALSE(s.moveTo(-1, 0));
  EXPECT_EQ((Position{3, 10}), s.cursor());
}

TEST(TextScreen, ClosingGivesBackWhatEachWindowCovered) {
  TextScreen s = shadedScreen(25, 80);
  s.printAt(3, 3, 0x4E, "drawn on the banner");
  std::vector<Cell> banner = allCells(s);
  s.openWindow(2, 2, 12, 40, 0, 0x1E, 0x70);
  s.addShadow(1, 0x08);
  s.setTitle("[ one ]", 2, 0x1E);
  s.writeText("some text\nmore");
  std::vector<Cell> withOne = allCells(s);
  s.openWindow(8, 30, 20, 70, 3, 0x1F, 0x4E);
  s.addShadow(1, 0x08);
  s.writeText("over the first");
  s.closeWindow();
  EXPECT_EQ(withOne, allCells(s));
  s.closeWindow();
  EXPECT_EQ(banner, allCells(s));

  s.openWindow(2, 2, 12, 40, 0, 0x1E, 0x70);
  s.openWindow(8, 30, 20, 70, 3, 0x1F, 0x4E);
  s.addShadow(1, 0x08);
  s.closeAllWindows();
  EXPECT_EQ(0, s.windowCount());
  EXPECT_EQ((Cell{0x20, 0x07}), s.at(3, 3))
      << "closing all gives back the screen before the first window";
  EXPECT_FALSE(s.closeWindow());
}

TEST(TextScreen, ActivatingBringsAWindowToTheFront) {
  TextScreen s(25, 80);
  int a = s.openWindow(0, 0, 4, 11, 0, 0x1E, 0x70);
  s.writeText("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
  int b = s.openWindow(2, 5, 6, 16, 0, 0x1F, 0x4E);
  EXPECT_EQ(0xDA, s.at(2, 5).ch);
  EXPECT_EQ(b, s.activeHandle());

  ASSERT_TRUE(s.activateWindow(a));
  EXPECT_EQ(a, s.activeHandle());
  EXPECT_EQ((Cell{'a', 0x70}), s.at(2, 5));   // a's interior is in front again
  EXPECT_EQ((Cell{0xC4, 0x1F}), s.at(6, 6));  // b still shows where a is not
  s.printAt(1, 4, 0x0E, "X");
  EXPECT_EQ((Cell{'X', 0x0E}), s.at(2, 5));

  ASSERT_TRUE(s.activateWindow(b));
  EXPECT_EQ((Cell{0xDA, 0x1F}), s.at(2, 5));
  s.closeWindow();
  EXPECT_EQ((Cell{'X', 0x0E}), s.at(2, 5));  // a kept what was drawn into it
  EXPECT_EQ(a, s.activeHandle());
  EXPECT_FALSE(s.activateWindow(b));
}

TEST(TextScreen, WindowsPastAShortScreenAreCutAtItsEdges) {
  TextScreen s(5, 80);
  std::vector<Cell> before = allCells(s);
  // The processing window on a 5-row screen starts at row -3.
  ASSERT_GE(s.openCentredWindow(3, 9, 0, 18, 70, 3, 0x1E, 0x70), 0);
  s.addShadow(1, 0x08);
  s.setTitle("[ Processing Directories ]", 2, 0x1E);
  s.printAt(5, 5, 0x70, "Number of Files");  // row 5 of the interior: screen row 3
  EXPECT_EQ((Cell{0xB3, 0x1E}), s.at(0, 4));
  EXPECT_EQ((Cell{0xB3, 0x1E}), s.at(4, 74));
  EXPECT_EQ("Number of Files", rowText(s, 3, 10, 15));
  EXPECT_EQ(0x08, s.at(4, 75).attr);
  s.writeText(std::string(2000, 'z'));
  s.closeWindow();
  EXPECT_EQ(before, allCells(s));
}

TEST(TextScreen, CursorStateIsSavedAndRestoredOnce) {
  TextScreen s(25, 80);
  s.openWindow(0, 0, 4, 11, 0, 0x1E, 0x70);
  s.moveTo(1, 2);
  s.hideCursor();
  s.saveCursorState();
  EXPECT_TRUE(s.cursorStatePending());
  s.showCursor();
  s.moveTo(2, 5);
  s.restoreCursorState();
  EXPECT_FALSE(s.cursorVisible());
  EXPECT_EQ((Position{2, 3}), s.cursor());
  EXPECT_FALSE(s.cursorStatePending());
  s.showCursor();
  s.restoreCursorState();  // nothing pending: nothing changes
  EXPECT_TRUE(s.cursorVisible());
}
