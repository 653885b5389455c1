// A TALLIX.CFG made with nothing but the tallixcfg program drives a whole
// tallix run; the menu file shows the fields tallixcfg wrote.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/golden.h"
#include "tests/support/test_util.h"

using testing_util::BoardBuilder;
using testing_util::BoardConference;
using testing_util::dosText;
using testing_util::fileEntry;
using testing_util::readFile;
using testing_util::runProgram;
using testing_util::RunResult;

TEST(TallixcfgProgram, ItsRecordDrivesATallixRun) {
  testing_util::ScopedTempDir dir;
  BoardBuilder board(dir.path());
  BoardConference c = testing_util::mainConference();
  c.dirs.push_back({"C:\\PCB\\CONF0\\DIR1",
                    {"Games", dosText(fileEntry("DOOM.ZIP", 2345678, "12-10-93", "Doom") + "\n")}});
  board.conference(c).write();
  std::filesystem::remove(dir.path() + "/TALLIX.CFG");  // the builder's own record goes

  auto tallixcfg = [&](std::vector<std::string> args) {
    RunResult r = runProgram(TALLIXCFG_PATH, args, dir.path());
    EXPECT_EQ(0, r.exitCode) << r.err;
    return r;
  };
  tallixcfg({"init"});
  tallixcfg({"set", "menuTitle", "Night Owl"});
  tallixcfg({"set", "frameColour", "@X1F"});
  tallixcfg({"set", "lineEndColour", "@X07"});
  // No archiver on this machine's PATH: /NL keeps the run to menus and headers.
  RunResult r = runProgram(TALLIX_PATH, {"/NL"}, dir.path(),
                           {{"TALLIX_DRIVES", board.driveMapText()}, {"TERM", ""}}, 60);
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;

  std::string menu = readFile(board.host("C:\\PCB\\DIRMENU0"));
  // Line 1: C91, the top frame, C146; line 2: the title centred in 76
  // columns (9 bytes: 33 blanks before, 34 after) behind C96 twice.
  std::string line1 = "@X1F" + golden::kTop + "@X07\r\n";
  std::string line2 = "@X1F" + golden::kBar + "@X1F" + golden::sp(33) + "@X1F" + "Night Owl" +
                      golden::sp(34) + "@X1F" + golden::kBar + "@X07\r\n";
  ASSERT_GE(menu.size(), line1.size() + line2.size());
  EXPECT_EQ(line1, menu.substr(0, line1.size()));
  EXPECT_EQ(line2, menu.substr(line1.size(), line2.size()));
}
