// The board lock: a second run waits for the first, gives up after its
// limit (exit 75) or follows; a failing first run puts in what it finished
// before it lets go, so a second run's outputs are all its own.
#include "platform/board_lock.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/program_runs.h"
#include "tests/support/test_util.h"

using testing_util::BoardBuilder;
using testing_util::BoardConference;
using testing_util::Child;
using testing_util::HeldDir;
using testing_util::readFile;
using testing_util::temporaryFiles;

namespace {

constexpr size_t kHdrSize = 832;  // the 822-byte block with CR LF line ends

std::string entries(int count) { return testing_util::fileEntries(count); }

BoardConference conference(int number, int dirs, int entryCount) {
  return testing_util::numberedConference(number, dirs, entryCount);
}

using TwoRuns = testing_util::BoardRuns;

TEST_F(TwoRuns, SecondTallixWaitsThenGivesUpOrFollows) {
  board.conference(conference(0, 2, 3)).write();
  HeldDir held(board.host("C:\\PCB\\CONF0\\DIR2"), entries(3));
  std::optional<Child> first;
  ASSERT_TRUE(testing_util::createdAfter(board.host("C:\\PCB\\CONF0"), ".~DIR1.HDR.",
                                         [&] { first.emplace(TALLIX_PATH, dir.path(), env()); }));
  const pid_t firstPid = first->pid();

  auto busy = testing_util::runProgram(TALLIX_PATH, {}, dir.path(), envMap("0"), 60);
  EXPECT_EQ(platform::kBoardBusyExitCode, busy.exitCode);
  EXPECT_NE(std::string::npos,
            busy.err.find("another run on C:\\PCB (pid " + std::to_string(firstPid) + ")"))
      << busy.err;
  EXPECT_EQ("", busy.out);

  // Given time, the second run waits (saying so once) and then does the work.
  Child second(TALLIX_PATH, dir.path(),
               {{"TALLIX_DRIVES", board.driveMapText()}, {"TALLIX_LOCK_WAIT", "60"}}, true);
  ASSERT_TRUE(second.readErrUntil("to finish, up to 60 s\n"));
  held.release();
  EXPECT_EQ(0, first->wait());
  EXPECT_EQ(0, second.wait());
  std::string err = second.errToEnd();
  EXPECT_EQ("tallix: waiting for another run on C:\\PCB (pid " + std::to_string(firstPid) +
                ") to finish, up to 60 s\n",
            err.substr(0, err.find('\n') + 1));
  EXPECT_EQ(kHdrSize, file("C:\\PCB\\CONF0\\DIR2.HDR").size());
}

TEST_F(TwoRuns, SecondPrepixWaitsAndEveryCompanionIsItsOwn) {
  // The first run is held at an extra directory, which the second then
  // reads as an empty pipe.
  BoardConference c1 = conference(1, 3, 2), c2 = conference(2, 3, 2);
  c1.dirs.push_back({"C:\\PCB\\CONF1\\HELD", {"Held", ""}});
  board.conference(c1).conference(c2).write();
  HeldDir held(board.host("C:\\PCB\\CONF1\\HELD"), entries(2));
  // It has the board once it writes its first companion through $_$.$$$.
  std::optional<Child> first;
  ASSERT_TRUE(testing_util::createdAfter(board.host("C:\\PCB"), "$_$",
                                         [&] { first.emplace(PREPIX_PATH, dir.path(), env()); }));

  auto busy = testing_util::runProgram(PREPIX_PATH, {}, dir.path(), envMap("0"), 60);
  EXPECT_EQ(platform::kBoardBusyExitCode, busy.exitCode);
  EXPECT_NE(std::string::npos, busy.err.find("prepix: another run on C:\\PCB")) << busy.err;

  Child second(PREPIX_PATH, dir.path(),
               {{"TALLIX_DRIVES", board.driveMapText()}, {"TALLIX_LOCK_WAIT", "60"}}, true);
  ASSERT_TRUE(second.readErrUntil("to finish, up to 60 s\n"));
  held.release();
  EXPECT_EQ(0, first->wait());
  EXPECT_EQ(0, second.wait());
  for (int n : {1, 2})
    for (int d = 1; d <= 3; ++d) {
      std::string dirPath = "C:\\PCB\\CONF" + std::to_string(n) + "\\DIR" + std::to_string(d);
      EXPECT_EQ("%" + dirPath + ".HDR\r\n" + entries(2), file(dirPath + ".TLX")) << dirPath;
    }
  EXPECT_EQ("%C:\\PCB\\CONF1\\HELD.HDR\r\n", file("C:\\PCB\\CONF1\\HELD.TLX"));
  EXPECT_FALSE(testing_util::fileExists(board.host("C:\\PCB\\$_$.$$$")));
}

// A run that fails while a second waits for the board puts in what it
// finished before it lets go, and nothing after: every output of the second
// run is its own. DIR3 lies on drive D:, which only the second run maps, so
// the first ends there with error 14, after DIR2, a pipe that holds it until
// the second is waiting. The first reads three entries from DIR2, the second
// an empty pipe.
TEST_F(TwoRuns, FailingRunPutsNothingInAfterLettingGo) {
  BoardConference c = conference(0, 2, 3);
  c.dirs.push_back({"D:\\D\\DIR3", {"On drive D", entries(5)}});
  board.conference(c).write();
  for (const char* o : {"C:\\PCB\\DIRMENU0", "C:\\PCB\\ALLFILES.LST", "C:\\PCB\\CONF0\\DIR1.HDR",
                        "C:\\PCB\\CONF0\\DIR2.HDR", "D:\\D\\DIR3.HDR"})
    board.writeDos(o, "old");
  HeldDir held(board.host("C:\\PCB\\CONF0\\DIR2"), entries(3));
  std::optional<Child> first;
  ASSERT_TRUE(testing_util::createdAfter(board.host("C:\\PCB\\CONF0"), ".~DIR1.HDR.",
                                         [&] { first.emplace(TALLIX_PATH, dir.path(), env()); }));
  Child second(
      TALLIX_PATH, dir.path(),
      {{"TALLIX_DRIVES", board.driveMapText() + ";D=" + dir.path()}, {"TALLIX_LOCK_WAIT", "60"}},
      true);
  ASSERT_TRUE(second.readErrUntil("waiting for another run"));
  held.release();
  EXPECT_EQ(14, first->wait());
  EXPECT_EQ(0, second.wait());
  EXPECT_NE(std::string::npos, file("C:\\PCB\\CONF0\\DIR2.HDR").find("0 Files using 0 Kbytes"));
  EXPECT_NE(std::string::npos, file("D:\\D\\DIR3.HDR").find("5 Files using "));
  EXPECT_NE(std::string::npos, file("C:\\PCB\\DIRMENU0").find("Conference Totals:"));
  EXPECT_EQ(std::vector<std::string>{}, temporaryFiles(dir.path()));
}

}  // namespace
