// An archiver's console output, taken from its terminal, drawn into the
// archiving window of the virtual screen by the teletype rules: CR, TAB, BS,
// wrapping after the last column, and scrolling once the window is full.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "counter/archiver.h"
#include "counter/screen/text_screen.h"
#include "tests/test_util.h"

using testing_util::makeDirs;
using testing_util::ScopedTempDir;
using testing_util::writeFile;

namespace {

// Opens the archiving window on a TextScreen as the run's screen does and
// draws console output into it; the window is left open to be looked at.
class WindowDisplay : public counter::RunDisplay {
 public:
  explicit WindowDisplay(screen::TextScreen& s) : screen_(s) {}
  int waits = 0;
  int closes = 0;

  void openArchivingWindow() override {
    screen_.openCentredWindow(screen::kCentreBoth, 9, 3, screen_.rows() - 3, screen_.cols() - 2,
                              screen::kBorderDoubleAcross, 0x1E, 0x70);
    screen_.addShadow(1, 0x08);
    screen_.setTitle("[ Archiving File List ]", 2, 0x1E);
  }
  void consoleOutput(std::string_view bytes, bool) override { screen_.writeText(bytes); }
  int waitKey(int) override {
    ++waits;
    return -1;
  }
  void closeWindow() override { ++closes; }
  bool hasScreen() const override { return true; }

  void showConference(std::string_view) override {}
  void showDirectory(int, std::string_view) override {}
  void showFileProgress(int64_t, int64_t) override {}
  void hideCursor() override {}
  void showCursor() override {}
  void restoreCursorState() override {}
  void showBanner() override {}
  void showProcessingWindow() override {}
  void closeAllWindows() override {}
  void showCompletion() override {}
  bool errorPopup(std::string_view) override { return false; }
  platform::CriticalAnswer criticalErrorWindow(const platform::CriticalErrorInfo&) override {
    return platform::CriticalAnswer::Cancel;
  }

 private:
  screen::TextScreen& screen_;
};

// The text of screen row `row` from column `col` on, `width` cells.
std::string rowText(const screen::TextScreen& s, int row, int col, int width) {
  std::string text;
  for (int c = col; c < col + width; ++c) text += static_cast<char>(s.at(row, c).ch);
  return text;
}

std::string padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

class ArchiverWindow : public ::testing::Test {
 protected:
  ScopedTempDir dir;
  std::string bin = dir.path() + "/bin";
  std::string savedPath;

  void SetUp() override {
    makeDirs(bin);
    writeFile(dir.path() + "/c/PCB/ALLFILES.LST", "list\r\n");
    if (const char* path = std::getenv("PATH")) savedPath = path;
    ::setenv("PATH", bin.c_str(), 1);
  }
  void TearDown() override { ::setenv("PATH", savedPath.c_str(), 1); }

  void archiver(const std::string& body) {
    writeFile(bin + "/PKZIP", "#!/bin/sh\n" + body + "\n");
    ::chmod((bin + "/PKZIP").c_str(), 0755);
  }
  void run(WindowDisplay& display) {
    auto drives = platform::DosDrives::fromSpec("C=" + dir.path() + "/c", dir.path() + "/c/PCB");
    counter::ArchiveJob job{counter::selectArchiver("PKZIP.EXE"), "C:\\PCB\\ALLFILES.ZIP",
                            "C:\\PCB\\ALLFILES.LST"};
    counter::runArchiver(job, display, drives);
  }
};

// On 80 x 25 the window covers rows 5 to 18 and columns 2 to 77; its
// interior is 12 rows of 74 columns from row 6, column 3.
constexpr int kTop = 6, kLeft = 3, kRows = 12, kCols = 74;

}  // namespace

TEST_F(ArchiverWindow, OutputScrollsWrapsAndKeepsItsLastLine) {
  // Fifteen rows of output: the first three scroll out of the window.
  archiver(
      "for i in 1 2 3 4 5 6 7 8 9; do echo \"line $i\"; done\n"
      "printf '%s\\n' " + std::string(80, 'w') + "\n"
      "printf 'one\\ttab\\n'\n"
      "printf 'abc\\bX\\n'\n"
      "printf 'progress  10%%\\rprogress 100%%\\n'\n"
      "printf 'last'");
  screen::TextScreen s(25, 80);
  WindowDisplay display(s);
  run(display);

  const std::string expected[kRows] = {
      "line 4", "line 5", "line 6", "line 7",   "line 8",        "line 9",
      std::string(74, 'w'), "wwwwww", "one     tab", "abX", "progress 100%", "last",
  };
  for (int r = 0; r < kRows; ++r) {
    EXPECT_EQ(padded(expected[r], kCols), rowText(s, kTop + r, kLeft, kCols)) << "row " << r;
    for (int c = 0; c < kCols; ++c) ASSERT_EQ(0x70, s.at(kTop + r, kLeft + c).attr) << r << "," << c;
  }
  EXPECT_EQ((screen::Position{kTop + 11, kLeft + 4}), s.cursor());
  EXPECT_EQ("[ Archiving File List ]", rowText(s, 5, 29, 23));
  EXPECT_EQ(0, display.waits);
  EXPECT_EQ(1, display.closes);
}

TEST_F(ArchiverWindow, FailureTextsFollowTheArchiversLinesInTheWindow) {
  archiver(
      "for i in 1 2 3 4 5 6 7 8 9 10; do echo \"Adding file $i\"; done\n"
      "echo 'PKZIP: disk full' >&2; exit 1");
  screen::TextScreen s(25, 80);
  WindowDisplay display(s);
  run(display);

  // The archiver's lines, then the error line, two blank lines, the advice
  // and a blank line, with the window scrolled to show the end.
  const std::string expected[kRows] = {
      "Adding file 5",
      "Adding file 6",
      "Adding file 7",
      "Adding file 8",
      "Adding file 9",
      "Adding file 10",
      "PKZIP: disk full",
      "Archiver Error! : exit code 1",
      "",
      "",
      "Please check your configuration.",
      "",
  };
  for (int r = 0; r < kRows; ++r)
    EXPECT_EQ(padded(expected[r], kCols), rowText(s, kTop + r, kLeft, kCols)) << "row " << r;
  EXPECT_EQ(1, display.waits);
  EXPECT_EQ(1, display.closes);
}
