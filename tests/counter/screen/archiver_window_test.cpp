// An archiver's console output, taken from its terminal, drawn into the
// archiving window of the virtual screen by the teletype rules: CR, TAB, BS,
// wrapping after the last column, and scrolling once the window is full.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "counter/outputs/archiver.h"
#include "counter/screen/terminal_display.h"
#include "counter/screen/text_screen.h"
#include "tests/support/test_util.h"

using testing_util::makeDirs;
using testing_util::ScopedTempDir;
using testing_util::writeFile;

namespace {

// The terminal stand-in: keeps a copy of the screen whenever it is shown
// while the archiving window is open, and of the screen a wait shows.
class SnapshotDevice : public screen::KitDevice {
 public:
  struct Seen {
    std::optional<screen::TextScreen> lastShown;  // with the archiving window open
    std::optional<screen::TextScreen> duringWait;
    std::vector<int> waits;
  };
  explicit SnapshotDevice(Seen& seen) : seen_(seen) {}
  void present(const screen::TextScreen& s) override {
    if (s.windowCount() > 0) seen_.lastShown = s;
  }
  void beep() override {}
  int waitKey(int ticks, const screen::TextScreen& s) override {
    seen_.waits.push_back(ticks);
    seen_.duringWait = s;
    return -1;
  }

 private:
  Seen& seen_;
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
  // A run's archiving step on an 80 x 25 terminal display.
  SnapshotDevice::Seen run() {
    SnapshotDevice::Seen seen;
    screen::TerminalDisplay display(25, 80, std::make_unique<SnapshotDevice>(seen));
    auto drives = platform::DosDrives::fromMapText("C=" + dir.path() + "/c", dir.path() + "/c/PCB");
    counter::ArchiveJob job{counter::selectArchiver("PKZIP.EXE"), "C:\\PCB\\ALLFILES.ZIP",
                            "C:\\PCB\\ALLFILES.LST"};
    counter::runArchiver(job, display, display, drives);
    EXPECT_EQ(0, display.kit().screen().windowCount());  // closed again
    return seen;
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
      "printf '%s\\n' " +
      std::string(80, 'w') +
      "\n"
      "printf 'one\\ttab\\n'\n"
      "printf 'abc\\bX\\n'\n"
      "printf 'progress  10%%\\rprogress 100%%\\n'\n"
      "printf 'last'");
  SnapshotDevice::Seen seen = run();

  const std::string expected[kRows] = {
      "line 4", "line 5",      "line 6", "line 7",        "line 8", "line 9", std::string(74, 'w'),
      "wwwwww", "one     tab", "abX",    "progress 100%", "last",
  };
  ASSERT_TRUE(seen.lastShown);
  const screen::TextScreen& s = *seen.lastShown;
  for (int r = 0; r < kRows; ++r) {
    EXPECT_EQ(padded(expected[r], kCols), rowText(s, kTop + r, kLeft, kCols)) << "row " << r;
    for (int c = 0; c < kCols; ++c)
      ASSERT_EQ(0x70, s.at(kTop + r, kLeft + c).attr) << r << "," << c;
  }
  EXPECT_EQ((screen::Position{kTop + 11, kLeft + 4}), s.cursor());
  EXPECT_EQ("[ Archiving File List ]", rowText(s, 5, 29, 23));
  EXPECT_TRUE(seen.waits.empty());
}

TEST_F(ArchiverWindow, FailureTextsFollowTheArchiversLinesInTheWindow) {
  archiver(
      "for i in 1 2 3 4 5 6 7 8 9 10; do echo \"Adding file $i\"; done\n"
      "echo 'PKZIP: disk full' >&2; exit 1");
  SnapshotDevice::Seen seen = run();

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
  // What the sysop has about ten seconds to read.
  EXPECT_EQ(std::vector<int>{180}, seen.waits);
  ASSERT_TRUE(seen.duringWait);
  const screen::TextScreen& s = *seen.duringWait;
  for (int r = 0; r < kRows; ++r)
    EXPECT_EQ(padded(expected[r], kCols), rowText(s, kTop + r, kLeft, kCols)) << "row " << r;
  EXPECT_EQ("[ Archiving File List ]", rowText(s, 5, 29, 23));
}
