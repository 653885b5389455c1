// The run's display on a terminal, over a fake terminal: the critical-error
// window and its answers (Abort carried through a whole run), the pop-up
// that cannot be placed, console output in the archiving window, the note
// of a wait for the board, and the screen always shown before a wait.
#include "counter/screen/terminal_display.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <memory>
#include <string>

#include "common/cp437.h"
#include "counter/run_driver.h"
#include "counter/screen/cp437.h"
#include "counter/screen/critical_window.h"
#include "tests/counter/screen/screen_fake_device.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/test_util.h"

using platform::CriticalAnswer;
using platform::CriticalErrorInfo;
using screen::TextScreen;
using screen_test::FakeDevice;
using screen_test::FakeLog;
using screen_test::rowText;

namespace {

struct Display {
  FakeLog log;
  screen::TerminalDisplay display;
  explicit Display(int rows = 25, int cols = 80)
      : display(rows, cols, std::make_unique<FakeDevice>(log)) {}
  TextScreen& s() { return display.kit().screen(); }
};

const CriticalErrorInfo kFullDisk{"writing", "/srv/bbs/c/pcb/dirmenu0", "C:\\PCB\\DIRMENU0",
                                  ENOSPC};

// The screen's rows joined, to look for a text anywhere on it.
std::string screenText(const TextScreen& s) {
  std::string text;
  for (int r = 0; r < s.rows(); ++r) text += rowText(s, r, 0, s.cols()) + "\n";
  return text;
}

}  // namespace

TEST(CriticalErrorWindow, KeysChooseTheAnswer) {
  struct Row {
    std::deque<int> keys;
    CriticalAnswer answer;
    int beeps;  // one for each key that is not an answer
  } rows[] = {
      {{'r'}, CriticalAnswer::Retry, 0},  {{'R'}, CriticalAnswer::Retry, 0},
      {{'i'}, CriticalAnswer::Ignore, 0}, {{'c'}, CriticalAnswer::Cancel, 0},
      {{27}, CriticalAnswer::Cancel, 0},  {{'x', '1', 'I'}, CriticalAnswer::Ignore, 2},
      {{}, CriticalAnswer::Cancel, 0},  // no key can be read
  };
  for (const Row& r : rows) {
    Display d;
    d.display.showBanner();
    d.display.showProcessingWindow();
    TextScreen before = d.s();
    d.log.keys = r.keys;
    EXPECT_EQ(r.answer, d.display.askCriticalError(kFullDisk));
    EXPECT_EQ(r.beeps, d.log.beeps);
    for (int ticks : d.log.waits) EXPECT_EQ(-1, ticks);
    ASSERT_FALSE(d.log.waitScreens.empty());
    EXPECT_EQ(4,
              d.s().windowCount());  // closed again: the banner's three and the processing window
    for (int row = 0; row < 25; ++row)
      EXPECT_EQ(rowText(before, row, 0, 80), rowText(d.s(), row, 0, 80));
  }
}

TEST(CriticalErrorWindow, NamesTheProblemAndTheFile) {
  Display d;
  d.log.keys = {'c'};
  d.display.askCriticalError(kFullDisk);
  const TextScreen& s = d.log.waitScreens.at(0);
  std::string text = screenText(s);
  EXPECT_NE(std::string::npos, text.find("[Critical Error Information]")) << text;
  EXPECT_NE(std::string::npos, text.find("Disk full while writing")) << text;
  EXPECT_NE(std::string::npos, text.find("C:\\PCB\\DIRMENU0")) << text;
  EXPECT_NE(std::string::npos, text.find("/srv/bbs/c/pcb/dirmenu0")) << text;
  EXPECT_NE(std::string::npos, text.find("Abort    Retry    Ignore    Cancel")) << text;
}

TEST(CriticalErrorWindow, DosWordsForTheProblem) {
  struct Row {
    int hostErrno;
    std::string operation, text;
  } rows[] = {
      {EROFS, "writing", "Write-protect error while writing"},
      {ENOSPC, "closing", "Disk full while closing"},
      {ENXIO, "opening", "Drive not ready while opening"},
      {EIO, "reading", "Read fault while reading"},
      {EIO, "writing", "Write fault while writing"},
      {EIO, "seeking", "General failure while seeking"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(r.text, screen::criticalErrorText({r.operation, "/x", "C:\\X", r.hostErrno}));
}

// Abort is an answer like the others: the window only asks, and the failing
// call carries it out by unwinding to the run.
TEST(CriticalErrorWindow, AbortIsAnsweredAndTheTerminalKept) {
  Display d;
  d.display.showBanner();
  d.display.showProcessingWindow();
  d.log.keys = {'a'};
  EXPECT_EQ(CriticalAnswer::Abort, d.display.askCriticalError(kFullDisk));
  EXPECT_TRUE(d.display.hasScreen());
  EXPECT_FALSE(d.log.closed);
}

// Abort at a full disk, asked in the window on the terminal: the run
// unwinds to its rollback and ends with the Abort code; the terminal is
// given back, then the line naming the failed call goes to standard error;
// no output of the run goes in (not even the header finished before) and no
// temporary file is left.
TEST(TerminalDisplay, AbortOnAFullDiskEndsTheRunThroughItsRollback) {
  testing_util::ScopedTempDir dir;
  testing_util::BoardBuilder board{dir.path()};
  testing_util::BoardConference main = testing_util::mainConference();
  main.dirs.push_back({"C:\\PCB\\CONF0\\DIR1", {"First", testing_util::fileEntries(3)}});
  main.dirs.push_back({"C:\\PCB\\CONF0\\DIR2", {"Second", testing_util::fileEntries(3)}});
  board.conference(main).write();
  const std::vector<std::string> outputs = {"C:\\PCB\\DIRMENU0", "C:\\PCB\\ALLFILES.LST",
                                            "C:\\PCB\\CONF0\\DIR1.HDR", "C:\\PCB\\CONF0\\DIR2.HDR"};
  for (const auto& output : outputs) board.writeDos(output, "old " + output);
  testing_util::FaultyFileSystem fs;
  fs.failWriteTo = "DIR2.HDR.";  // ENOSPC
  auto drives = platform::DosDrives::fromMapText(board.driveMapText(), dir.path());
  drives.useFileSystem(fs);
  Display d;
  d.log.keys = {'a'};
  counter::RunContext context{drives, d.display, d.display, std::tm{}};

  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  int code = counter::run({}, context);
  std::string out = ::testing::internal::GetCapturedStdout();
  std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(platform::kCriticalAbortExitCode, code);
  ASSERT_EQ(1u, d.log.waitScreens.size());  // the window, and no pop-up after it
  EXPECT_NE(std::string::npos, screenText(d.log.waitScreens[0]).find("Disk full while writing"));
  EXPECT_TRUE(d.log.closed);
  EXPECT_FALSE(d.display.hasScreen());
  EXPECT_EQ("", out);
  EXPECT_EQ("tallix: writing failed on C:\\PCB\\CONF0\\DIR2.HDR (host " +
                board.host("C:\\PCB\\CONF0\\DIR2.HDR") +
                "): No space left on device; answered Abort in the critical-error window\n",
            err);
  for (const auto& output : outputs)
    EXPECT_EQ("old " + output, testing_util::readFile(board.host(output))) << output;
  EXPECT_EQ(std::vector<std::string>{}, testing_util::temporaryFiles(dir.path()));
}

TEST(TerminalDisplay, APopupThatCannotBePlacedGivesTheTerminalBack) {
  Display d(25, 80);
  EXPECT_FALSE(d.display.errorPopup(std::string(77, 'm')));
  EXPECT_TRUE(d.log.closed);
  EXPECT_FALSE(d.display.hasScreen());
  EXPECT_TRUE(d.log.waits.empty());
  int presents = d.log.presents;
  d.display.restoreCursorState();
  d.display.showCursor();
  d.display.closeAllWindows();
  EXPECT_EQ(-1, d.display.waitKey(10));
  EXPECT_EQ(presents, d.log.presents);
  EXPECT_EQ(CriticalAnswer::Cancel, d.display.askCriticalError(kFullDisk));
}

// Without a keyboard nothing could close the pop-up or answer the window:
// the message is left to the error exit's print, the operation fails.
TEST(TerminalDisplay, WithoutAKeyboardNothingWaitsForAKey) {
  Display d;
  d.log.keyboard = false;
  d.display.showBanner();
  d.display.showProcessingWindow();
  EXPECT_EQ(platform::CriticalAnswer::Cancel, d.display.askCriticalError(kFullDisk));
  EXPECT_TRUE(d.log.waits.empty());
  EXPECT_TRUE(d.display.hasScreen());
  EXPECT_FALSE(d.display.errorPopup("Error Opening DIRn File!"));
  EXPECT_TRUE(d.log.waits.empty());
  EXPECT_TRUE(d.log.closed);
}

TEST(TerminalDisplay, ErrorPopupDuringTheConferenceLoop) {
  Display d;
  d.display.hideCursor();
  d.display.showBanner();
  d.display.showProcessingWindow();
  d.log.keys = {' '};
  EXPECT_TRUE(d.display.errorPopup("Error Opening DIRn File!"));
  const TextScreen& s = d.log.waitScreens.at(0);
  EXPECT_EQ("[ Error ]", rowText(s, 10, 5 + 1 + (26 / 2 - 4), 9));
  EXPECT_EQ(" Error Opening DIRn File! ", rowText(s, 11, 6, 26));
  EXPECT_EQ(1, d.log.beeps);
  EXPECT_TRUE(d.display.hasScreen());
}

TEST(TerminalDisplay, ProgressIsShownBeforeEveryWait) {
  Display d;
  d.display.showBanner();
  d.display.showProcessingWindow();
  d.display.showConference("MAIN");
  d.display.showDirectory(3, "Games");
  for (int n = 1; n <= 250; ++n) d.display.showFileProgress(n, n * 7);
  d.display.waitKey(5);
  ASSERT_EQ(std::vector<int>{5}, d.log.waits);
  EXPECT_EQ("250", rowText(d.log.waitScreens[0], 13, 30, 3));
  EXPECT_EQ("   1750", rowText(d.log.waitScreens[0], 13, 60, 7));
  ASSERT_TRUE(d.log.lastShown.has_value());
  EXPECT_EQ("250", rowText(*d.log.lastShown, 13, 30, 3));
}

// The archiver's console is the archiving window's interior: rows 5 to
// rows - 7 and columns 2 to cols - 3, inside the frame.
TEST(TerminalDisplay, ArchiverConsoleIsTheArchivingWindowsInterior) {
  struct Row {
    int rows, cols, consoleRows, consoleCols;
  } rows[] = {{25, 80, 12, 74}, {30, 100, 17, 94}, {50, 132, 37, 126}};
  for (const Row& r : rows) {
    Display d(r.rows, r.cols);
    std::optional<platform::TerminalSize> console = d.display.archiverConsole();
    ASSERT_TRUE(console.has_value());
    EXPECT_EQ(r.consoleRows, console->rows);
    EXPECT_EQ(r.consoleCols, console->cols);
  }
  Display closed;
  closed.display.errorPopup(std::string(77, 'm'));  // cannot be placed: the terminal goes
  EXPECT_FALSE(closed.display.archiverConsole().has_value());
}

TEST(TerminalDisplay, ConsoleOutputIsDrawnInTheArchivingWindowAndShown) {
  Display d;
  d.display.showBanner();
  d.display.showProcessingWindow();
  d.display.closeWindow();
  d.display.openArchivingWindow();
  d.display.consoleOutput("PKZIP (R)\r\n  Adding: LIST\a\n", false);
  d.display.consoleOutput("Archiver Error! : exit code 1\n", true);
  ASSERT_TRUE(d.log.lastShown.has_value());
  const TextScreen& shown = *d.log.lastShown;
  EXPECT_EQ("PKZIP (R) ", rowText(shown, 6, 3, 10));
  EXPECT_EQ("  Adding: LIST ", rowText(shown, 7, 3, 15));
  EXPECT_EQ("Archiver Error! : exit code 1", rowText(shown, 8, 3, 29));
  EXPECT_EQ(0x70, shown.at(8, 3).attr);
  EXPECT_EQ(1, d.log.beeps);
  d.display.waitKey(180);
  d.display.closeWindow();
  EXPECT_EQ(3, d.s().windowCount());
}

// A run waiting for another on the board says so on the screen, which
// would otherwise stay blank for minutes; the run's screens replace the note.
TEST(TerminalDisplay, WaitingForTheBoardIsShownBeforeTheRunsScreens) {
  Display d;
  d.display.waitingForBoard("C:\\PCB", 4711, 600);
  ASSERT_TRUE(d.log.lastShown.has_value());
  EXPECT_NE(std::string::npos,
            screenText(*d.log.lastShown)
                .find(" waiting for another run on C:\\PCB (pid 4711) to finish, up to 600 s "));
  EXPECT_EQ(1, d.s().windowCount());
  // A board of a long name: the note is broken at blanks to fit.
  std::string board = "C:\\" + std::string(40, 'B');  // the first line is 70 columns
  d.display.waitingForBoard(board, 4711, 600);
  EXPECT_EQ(1, d.s().windowCount());
  std::string shown = screenText(*d.log.lastShown);
  EXPECT_NE(std::string::npos, shown.find(" waiting for another run on " + board + " "));
  EXPECT_NE(std::string::npos, shown.find(" (pid 4711) to finish, up to 600 s "));
  // A holder that cannot be told is not named.
  d.display.waitingForBoard("C:\\PCB", 0, 5);
  EXPECT_NE(std::string::npos,
            screenText(*d.log.lastShown)
                .find(" waiting for another run on C:\\PCB to finish, up to 5 s "));
  d.display.startRun();
  EXPECT_EQ(std::string::npos, screenText(d.s()).find("waiting"));
  EXPECT_EQ(4, d.s().windowCount());  // the banner's three and the processing window
}

TEST(TerminalDisplay, ANormalRunEndsWithTheScreenItStartedWith) {
  Display d;
  TextScreen start = d.s();
  d.display.hideCursor();
  d.display.showBanner();
  d.display.showProcessingWindow();
  d.display.showConference("MAIN");
  d.display.showDirectory(1, "Games");
  d.display.showFileProgress(1, 2);
  d.display.closeWindow();
  d.display.showCompletion();
  d.display.showCursor();
  d.display.closeAllWindows();
  EXPECT_EQ(std::vector<int>{37}, d.log.waits);
  ASSERT_TRUE(d.log.lastShown.has_value());
  for (int row = 0; row < 25; ++row) {
    EXPECT_EQ(rowText(start, row, 0, 80), rowText(*d.log.lastShown, row, 0, 80));
    for (int c = 0; c < 80; ++c) EXPECT_EQ(0x07, d.log.lastShown->at(row, c).attr);
  }
  EXPECT_TRUE(d.log.lastShown->cursorVisible());
  EXPECT_FALSE(d.log.closed);  // the terminal is given back when the display ends
}

// Code page 437 as the chart shows it, and the stand-ins without Unicode.
TEST(Cp437, BytesMapToTheChartsCharacters) {
  struct Row {
    uint8_t byte;
    char32_t unicode;
    char ascii;
  } rows[] = {
      {0x00, U' ', ' '},      {0x01, U'\u263A', 'o'}, {0x07, U'\u2022', '.'},
      {0x0D, U'\u266A', 'd'}, {0x1A, U'\u2192', '>'}, {0x20, U' ', ' '},
      {0x41, U'A', 'A'},      {0x7E, U'~', '~'},      {0x7F, U'\u2302', '^'},
      {0x80, U'\u00C7', 'C'}, {0x81, U'\u00FC', 'u'}, {0x9B, U'\u00A2', 'c'},
      {0x9E, U'\u20A7', 'P'}, {0xA8, U'\u00BF', '?'}, {0xB0, U'\u2591', '.'},
      {0xB1, U'\u2592', ':'}, {0xB2, U'\u2593', '#'}, {0xB3, U'\u2502', '|'},
      {0xB8, U'\u2555', '+'}, {0xBA, U'\u2551', '|'}, {0xBE, U'\u255B', '+'},
      {0xBF, U'\u2510', '+'}, {0xC0, U'\u2514', '+'}, {0xC4, U'\u2500', '-'},
      {0xCD, U'\u2550', '='}, {0xD4, U'\u2558', '+'}, {0xD5, U'\u2552', '+'},
      {0xD9, U'\u2518', '+'}, {0xDA, U'\u250C', '+'}, {0xDB, U'\u2588', '#'},
      {0xDC, U'\u2584', '_'}, {0xDF, U'\u2580', '~'}, {0xE1, U'\u00DF', 'B'},
      {0xE3, U'\u03C0', 'p'}, {0xF8, U'\u00B0', 'o'}, {0xFE, U'\u25A0', '#'},
      {0xFF, U'\u00A0', ' '},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(static_cast<uint32_t>(r.unicode),
              static_cast<uint32_t>(common::cp437CellToUnicode(r.byte)))
        << std::hex << int{r.byte};
    EXPECT_EQ(r.ascii, screen::cp437ToAscii(r.byte)) << std::hex << int{r.byte};
  }
}

TEST(Cp437, EveryByteHasAPrintableStandIn) {
  for (int b = 0; b < 256; ++b) {
    char ascii = screen::cp437ToAscii(static_cast<uint8_t>(b));
    EXPECT_TRUE(ascii >= 0x20 && ascii <= 0x7E) << b;
    if (b == 0) {
      EXPECT_EQ(U' ', common::cp437CellToUnicode(0));
    } else if (b >= 0x20 && b <= 0x7E) {
      EXPECT_EQ(b, ascii);
      EXPECT_EQ(static_cast<char32_t>(b), common::cp437CellToUnicode(static_cast<uint8_t>(b)));
    } else {
      EXPECT_GE(common::cp437CellToUnicode(static_cast<uint8_t>(b)), char32_t{0xA0}) << b;
    }
  }
}

// The message stays on the sysop's terminal after the run and the detail
// follows it once, whether the pop-up showed the message or could not be
// placed.
TEST(TerminalDisplay, FailedRunPrintsMessageAndDetailOnceTheTerminalIsGivenBack) {
  struct Row {
    std::string message;
    int waits;  // the pop-up's wait for a key, when it was placed
  } rows[] = {
      {"Error Opening DIRn File!", 1},
      {std::string(77, 'm'), 0},
  };
  const std::string detail = "tallix: cannot open DIR file C:\\PCB\\DIR2 (host /x/DIR2): gone\n";
  for (const Row& r : rows) {
    Display d;
    d.display.startRun();
    d.log.keys = {' '};
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    d.display.failRun(r.message, detail);
    std::string out = ::testing::internal::GetCapturedStdout();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ("\n" + r.message + "\n", out) << r.message;
    EXPECT_EQ(detail, err) << r.message;
    EXPECT_TRUE(d.log.closed) << r.message;
    EXPECT_FALSE(d.display.hasScreen()) << r.message;
    EXPECT_EQ(r.waits, static_cast<int>(d.log.waits.size())) << r.message;
  }
}

// A warning that comes while the terminal is drawn on waits until it is
// given back, whichever way the run ends; once it is back, one goes out at
// once.
TEST(TerminalDisplay, WarningsWaitUntilTheTerminalIsGivenBack) {
  const std::string warning = "tallix: warning: C:\\PCB\\STRIPIT.CFG holds more than 20 strings\n";
  const std::string detail = "tallix: cannot open DIR file C:\\PCB\\DIR2 (host /x/DIR2): gone\n";
  struct Row {
    const char* end;
    std::string errAtEnd;  // from the run's end and the display's destruction
  } rows[] = {
      {"finishRun", warning},
      {"failRun", warning + detail},
      {"abandonRun", warning + detail},
  };
  for (const Row& r : rows) {
    std::string end = r.end;
    auto d = std::make_unique<Display>();
    d->display.startRun();
    d->log.keys = {' '};
    ::testing::internal::CaptureStderr();
    d->display.warn(warning);
    EXPECT_EQ("", ::testing::internal::GetCapturedStderr()) << end;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    if (end == "finishRun") d->display.finishRun();
    if (end == "failRun") d->display.failRun("Error Opening DIRn File!", detail);
    if (end == "abandonRun") d->display.abandonRun(detail);
    d.reset();  // main gives the terminal back
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.errAtEnd, ::testing::internal::GetCapturedStderr()) << end;
  }

  Display d;
  d.display.abandonRun("");
  ::testing::internal::CaptureStderr();
  d.display.warn(warning);
  EXPECT_EQ(warning, ::testing::internal::GetCapturedStderr());
}
