// The board after a run, as callers' DOS software reads it: DOSBox (no
// window, no sound) mounts the board as C:, lists its folders and types a
// menu and a header file into files on a second drive. DIR must show only
// the board's own 8.3 names, nothing a run leaves behind, and TYPE must give
// the bytes tallix wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_util.h"

using testing_util::BoardBuilder;
using testing_util::dosText;
using testing_util::fileEntry;
using testing_util::readFile;
using testing_util::RunResult;

namespace {

const std::string kDosbox = "/usr/bin/dosbox";

// Every device DOSBox can do without switched off, so a machine with no
// display and no sound card runs it the same each time; the commands run
// at start and DOSBox ends after them.
std::string dosboxConfig(const std::vector<std::string>& commands) {
  std::string conf =
      "[sdl]\nfullscreen=false\noutput=surface\n"
      "[dosbox]\nmemsize=16\n"
      "[cpu]\ncore=normal\ncycles=max\n"
      "[mixer]\nnosound=true\n"
      "[midi]\nmpu401=none\nmididevice=none\n"
      "[sblaster]\nsbtype=none\n"
      "[gus]\ngus=false\n"
      "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
      "[joystick]\njoysticktype=none\n"
      "[serial]\nserial1=disabled\nserial2=disabled\nserial3=disabled\nserial4=disabled\n"
      "[dos]\nxms=false\nems=false\numb=false\nkeyboardlayout=none\n"
      "[ipx]\nipx=false\n"
      "[autoexec]\n";
  for (const std::string& command : commands) conf += command + "\n";
  return conf + "EXIT\n";
}

// The lines of a DOS text file (CR LF), sorted: DIR lists in the host's order.
std::vector<std::string> sortedLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

class DosClient : public ::testing::Test {
 protected:
  testing_util::ScopedTempDir boardDir, outDir, dosboxHome;
  BoardBuilder board{boardDir.path()};

  void SetUp() override {
    testing_util::BoardConference main = testing_util::mainConference();
    main.dirs.push_back(
        {"C:\\PCB\\CONF0\\DIR1",
         {"Games",
          dosText(fileEntry("DOOM.ZIP", 2345678, "12-10-93", "Doom") + "\n" +
                  fileEntry("QUAKE.ZIP", 1000, "06-22-96", "Quake \xB3 shareware") + "\n")}});
    main.dirs.push_back({"C:\\PCB\\CONF0\\DIR2", {"Utilities", ""}});
    board.conference(main).write();
  }

  // Runs DOSBox over the board (C:) and the output folder (D:).
  RunResult dosbox(const std::vector<std::string>& commands) {
    std::string conf = dosboxHome.path() + "/dosbox.conf";
    std::vector<std::string> all = {"MOUNT C \"" + boardDir.path() + "\"",
                                    "MOUNT D \"" + outDir.path() + "\"", "C:"};
    all.insert(all.end(), commands.begin(), commands.end());
    testing_util::writeFile(conf, dosboxConfig(all));
    return testing_util::runProgram(kDosbox, {"-conf", conf}, dosboxHome.path(),
                                    {{"SDL_VIDEODRIVER", "dummy"},
                                     {"SDL_AUDIODRIVER", "dummy"},
                                     {"HOME", dosboxHome.path()},
                                     {"TERM", ""}},
                                    60);
  }
};

}  // namespace

TEST_F(DosClient, DirShowsTheBoardsOwnNamesAndTypeGivesTallixsBytes) {
  if (auto missing = testing_util::missingClient(kDosbox, "dosbox")) GTEST_SKIP() << *missing;
  // A run as the nightly job makes it, the archiver missing (reported, and
  // the run goes on).
  RunResult run = testing_util::runProgram(
      TALLIX_PATH, {}, boardDir.path(),
      {{"TALLIX_DRIVES", board.driveMapText()}, {"TERM", ""}, {"PATH", "/nonexistent"}}, 60);
  ASSERT_EQ(0, run.exitCode) << run.out << run.err;

  RunResult dos =
      dosbox({"DIR /B C:\\ > D:\\ROOT.TXT", "DIR /B C:\\PCB > D:\\PCB.TXT",
              "DIR /B C:\\PCB\\CONF0 > D:\\CONF0.TXT", "TYPE C:\\PCB\\DIRMENU0 > D:\\MENU.TXT",
              "TYPE C:\\PCB\\CONF0\\DIR1.HDR > D:\\HDR.TXT"});
  ASSERT_FALSE(dos.timedOut) << dos.out << dos.err;
  ASSERT_EQ(0, dos.exitCode) << dos.out << dos.err;
  auto out = [this](const char* name) { return readFile(outDir.path() + "/" + name); };
  EXPECT_EQ((std::vector<std::string>{"PCB", "TALLIX.CFG"}), sortedLines(out("ROOT.TXT")));
  EXPECT_EQ(
      (std::vector<std::string>{"ALLFILES.LST", "CNAMES.@@@", "CONF0", "DIRMENU0", "PCBOARD.DAT"}),
      sortedLines(out("PCB.TXT")));
  EXPECT_EQ((std::vector<std::string>{"DIR.LST", "DIR1", "DIR1.HDR", "DIR2", "DIR2.HDR"}),
            sortedLines(out("CONF0.TXT")));
  std::string menu = readFile(board.host("C:\\PCB\\DIRMENU0"));
  ASSERT_FALSE(menu.empty());
  EXPECT_EQ(menu, out("MENU.TXT"));
  std::string header = readFile(board.host("C:\\PCB\\CONF0\\DIR1.HDR"));
  ASSERT_FALSE(header.empty());
  EXPECT_EQ(header, out("HDR.TXT"));
  // DOSBox wrote nothing on the board itself.
  EXPECT_EQ((std::vector<std::string>{"PCB/ALLFILES.LST", "PCB/CNAMES.@@@", "PCB/CONF0/DIR.LST",
                                      "PCB/CONF0/DIR1", "PCB/CONF0/DIR1.HDR", "PCB/CONF0/DIR2",
                                      "PCB/CONF0/DIR2.HDR", "PCB/DIRMENU0", "PCB/PCBOARD.DAT",
                                      "TALLIX.CFG"}),
            testing_util::treeFiles(boardDir.path()));
}
