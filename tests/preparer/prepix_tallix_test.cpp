// The companions prepix writes, renamed over the DIR files, leave tallix's
// counts as they were: the include line is no file entry to tallix, and the
// header lines prepix drops are ones tallix never counted.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_util.h"

namespace {

using testing_util::BoardBuilder;
using testing_util::BoardConference;
using testing_util::RunResult;
using testing_util::ScopedTempDir;

//                          0         1         2         3
//                          0123456789012345678901234567890123
const std::string kEntry1 = "GAME1.ZIP       12345  01-02-93  A game";
const std::string kEntry2 = "TOOLS.ARC       99999  11-25-91  Some tools";
const std::string kEntry3 = "DOOM.ZIP      2345678  12-10-93  Shareware";
const std::string kMore = std::string(31, ' ') + "| second line";

// The menu file without its "Last Update" line, which holds the time of the run.
std::vector<std::string> menuLinesWithoutStatus(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find("Last Update:") == std::string::npos) lines.push_back(line);
  return lines;
}

// True when some row of the menu file shows directory `number` with `count`
// files: C121 code and the number in four columns, C131 code and the count.
bool hasRow(const std::string& menu, int number, int count) {
  char head[16], files[16];
  std::snprintf(head, sizeof head, "@X0F%4d   ", number);
  std::snprintf(files, sizeof files, "@X0E%4d ", count);
  for (const auto& line : menuLinesWithoutStatus(menu))
    if (line.rfind(head, 0) == 0 && line.find(files) != std::string::npos) return true;
  return false;
}

TEST(PrepixThenTallix, CountsStayTheSame) {
  ScopedTempDir root;
  BoardBuilder board(root.path());
  BoardConference main{"MAIN", "C:\\PCB\\MENU1", "C:\\PCB\\DIR.LST", {}};
  main.dirs.push_back({"C:\\PCB\\DIR1",
                       {"Games", "  Welcome to the Sample BBS\r\n*** Games ***\r\n\r\n" + kEntry1 +
                                     "\r\n" + kMore + "\r\n" + kEntry2 + "\r\n"}});
  main.dirs.push_back(
      {"C:\\PCB\\DIR2", {"Tools", "%C:\\PCB\\OLD.HDR\r\n==== Tools ====\r\n" + kEntry2 + "\r\n"}});
  BoardConference second{"SECOND", "C:\\PCB\\MENU2", "C:\\PCB\\DIR2.LST", {}};
  second.dirs.push_back({"C:\\PCB\\DIR3", {"Empty", "  Nothing here yet\r\n"}});
  second.dirs.push_back(
      {"C:\\PCB\\DIR4", {"Shareware", kEntry3 + "\r\n" + kEntry1 + "\r\n" + kEntry2 + "\r\n"}});
  board.conference(main).conference(second);
  board.write();
  const std::map<std::string, std::string> env{{"TALLIX_DRIVES", board.driveMapText()}};
  auto runTallix = [&] {
    return testing_util::runProgram(TALLIX_PATH, {"/NL"}, board.root(), env);
  };
  auto menus = [&] {
    return std::vector<std::string>{testing_util::readFile(board.host("C:\\PCB\\MENU1")),
                                    testing_util::readFile(board.host("C:\\PCB\\MENU2"))};
  };

  RunResult r = runTallix();
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  std::vector<std::string> before = menus();
  // Counted by hand: entries only, continuation and header lines not.
  EXPECT_TRUE(hasRow(before[0], 1, 2));
  EXPECT_TRUE(hasRow(before[0], 2, 1));
  EXPECT_TRUE(hasRow(before[1], 1, 0));
  EXPECT_TRUE(hasRow(before[1], 2, 3));

  r = testing_util::runProgram(PREPIX_PATH, {}, board.root(), env);
  ASSERT_EQ(0, r.exitCode) << r.out;
  for (const char* dir : {"C:\\PCB\\DIR1", "C:\\PCB\\DIR2", "C:\\PCB\\DIR3", "C:\\PCB\\DIR4"}) {
    std::filesystem::rename(board.host(std::string(dir) + ".TLX"), board.host(dir));
    EXPECT_EQ(0u,
              testing_util::readFile(board.host(dir)).rfind("%" + std::string(dir) + ".HDR\r\n", 0))
        << dir;
  }

  r = runTallix();
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  std::vector<std::string> after = menus();
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(menuLinesWithoutStatus(before[i]), menuLinesWithoutStatus(after[i]))
        << "menu " << i + 1;
}

}  // namespace
