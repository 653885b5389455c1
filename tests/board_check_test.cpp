// tallix --check: every problem of a board reported with the error number a
// run would end with, a summary of what a run would do, and nothing written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "tests/test_util.h"

using testing_util::BoardBuilder;
using testing_util::BoardConference;
using testing_util::RunResult;
using testing_util::smallConference;

namespace {

// Every file and folder under `root` with its bytes and modification time.
std::map<std::string, std::string> snapshot(const std::string& root) {
  // Keys are paths with the root cut off, so snapshots of the same folder compare entry by entry
  // and an added or removed entry shows as a changed key set.
  std::map<std::string, std::string> tree;
  for (auto& e : std::filesystem::recursive_directory_iterator(root)) {
    // lstat describes a symbolic link itself rather than what it points to.
    struct stat st;
    ::lstat(e.path().c_str(), &st);
    // The modification time to the nanosecond catches a file rewritten with the same bytes, and a
    // folder whose entries changed.
    std::string state =
        std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    // Only regular files add their contents; folders and links carry their time alone.
    if (e.is_regular_file()) state += ":" + testing_util::readFile(e.path().string());
    tree[e.path().string().substr(root.size())] = state;
  }
  return tree;
}

class Check : public ::testing::Test {
 protected:
  testing_util::ScopedTempDir dir;
  // bin is searched first on PATH, so a test can place its own PKZIP there.
  testing_util::ScopedTempDir bin;
  BoardBuilder board{dir.path()};

  RunResult tallix(std::vector<std::string> args) {
    // Each run gets the drive map of the built board, an empty TERM, and a PATH that starts with
    // bin.
    return testing_util::runProgram(TALLIX_PATH, args, dir.path(),
                                    {{"TALLIX_DRIVES", board.driveMapText()},
                                     {"TERM", ""},
                                     {"PATH", bin.path() + ":/usr/bin:/bin"}},
                                    60);
  }
  // Gives the host path of a DOS path on the board, for building expected messages.
  std::string root(const std::string& dosPath) { return board.host(dosPath); }
};

TEST_F(Check, SoundBoardPassesAndNothingIsWritten) {
  // An executable PKZIP that exits 0 lets the check find an archiver on PATH, so no archiver
  // warning appears.
  testing_util::writeFile(bin.path() + "/PKZIP", "#!/bin/sh\nexit 0\n");
  ::chmod((bin.path() + "/PKZIP").c_str(), 0755);
  board.conference(smallConference()).write();
  ASSERT_EQ(0, tallix({}).exitCode);  // the files a run writes are there to be replaced

  auto before = snapshot(dir.path());
  RunResult r = tallix({"--check"});
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ("", r.err);
  // The earlier run created each output, so all 4 are counted as replaced and none as new; the
  // whole output is compared exactly.
  EXPECT_EQ(
      "conferences: 1, directories: 2, file entries: 1, Kb: 2,345\n"
      "a run would write 0 new files and replace 4\n"
      "archiver: " +
          bin.path() + "/PKZIP -a " + root("C:\\PCB\\ALLFILES.ZIP") + " " +
          root("C:\\PCB\\ALLFILES.LST") + "\n" +
          "check: no problems found; a run would end with exit code 0\n",
      r.out);
  // Equal snapshots show that no file or folder was added, removed, rewritten or touched.
  EXPECT_EQ(before, snapshot(dir.path()));
}

TEST_F(Check, EveryProblemIsReportedAndTheFirstGivesTheExitCode) {
  BoardConference first = smallConference();
  first.menuFile = "C:\\PCB\\MENUS\\DIRMENU0";  // a folder that is not there
  board.conference(first);
  board.conference({"Second",
                    "C:\\PCB\\DIRMENU1",
                    "C:\\PCB\\CONF1\\DIR.LST",
                    {{"C:\\PCB\\CONF1\\DIR1", {"More", ""}}}});
  board.write();
  // Removed after writing, to add two more problems: a DIR file named in record 2 of conference
  // 0's DIR.LST, and the second conference's own DIR.LST.
  std::filesystem::remove(root("C:\\PCB\\CONF0\\DIR2"));
  std::filesystem::remove(root("C:\\PCB\\CONF1\\DIR.LST"));

  auto before = snapshot(dir.path());
  // /NL turns off the combined list and archiving, so no archiver is looked for and no warning
  // joins the errors.
  RunResult r = tallix({"/NL", "--check"});
  // The exit code is the first problem's number, 2, though errors 14 and 13 follow; all of Main
  // Board's problems are reported before Second's.
  EXPECT_EQ(2, r.exitCode);
  EXPECT_EQ(
      "tallix: error 2 (Error Opening Config File!): cannot write menu file "
      "C:\\PCB\\MENUS\\DIRMENU0 (no folder C:\\PCB\\MENUS on the host, nothing like it in " +
          dir.path() +
          "/PCB): No such file or directory; named in the conference file for conference "
          "'Main Board'\n"
          "tallix: error 14 (Error Opening DIRn File!): cannot open DIR file "
          "C:\\PCB\\CONF0\\DIR2 (host " +
          root("C:\\PCB\\CONF0\\DIR2") +
          "): No such file or directory; named in C:\\PCB\\CONF0\\DIR.LST record 2\n"
          "tallix: error 13 (Error Opening DIR.LST File!): cannot open DIR.LST "
          "C:\\PCB\\CONF1\\DIR.LST (host " +
          root("C:\\PCB\\CONF1\\DIR.LST") +
          "): No such file or directory; named in the conference file for conference "
          "'Second'\n",
      r.err);
  // Nothing has run before on this board, so nothing exists yet to replace.
  EXPECT_EQ(
      "conferences: 2, directories: 2, file entries: 1, Kb: 2,345\n"
      "a run would write 2 new files and replace 0\n"
      "no combined list and no archiving (/NL)\n"
      "check: 3 problems found; a run would end with error 2\n",
      r.out);
  EXPECT_EQ(before, snapshot(dir.path()));
  // The run itself meets the first of them.
  EXPECT_EQ(2, tallix({"/NL"}).exitCode);
}

TEST_F(Check, MissingConfigurationEndsTheCheckAtOnce) {
  RunResult r = tallix({"--check"});
  EXPECT_EQ(2, r.exitCode);
  EXPECT_EQ(
      "tallix: error 2 (Error Opening Config File!): cannot open configuration file "
      "TALLIX.CFG (host " +
          dir.path() + "/TALLIX.CFG): No such file or directory\n",
      r.err);
  EXPECT_EQ("check: 1 problem found; a run would end with error 2\n", r.out);
  // The check created nothing, not even an empty output file.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(Check, MissingArchiverIsAWarningOnly) {
  board.conference(smallConference()).write();
  RunResult r = tallix({"--check"});
  // A missing archiver alone leaves exit code 0.
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ(
      "tallix: warning: archiver 'PKZIP' (archiver name of TALLIX.CFG) is not in the "
      "current folder nor on PATH; a run would write the list but not archive it\n",
      r.err);
}

}  // namespace

namespace {

TEST_F(Check, SettingsAreCheckedAsTheRunReadsThem) {
  board.conference(smallConference());
  board.settings("[lists]\r\nexclude-conference = 2\r\n").write();
  RunResult r = tallix({"/NL", "--check"});
  // A misspelt setting in TALLIX.INI stops the check with the run's error 17.
  EXPECT_EQ(17, r.exitCode);
  EXPECT_EQ(
      "tallix: error 17 (Error in TALLIX.INI!): TALLIX.INI line 2: unknown setting "
      "\"exclude-conference\" in [lists]\n",
      r.err);
}

// The [audit] section as the others: its report is an output a run must be
// able to replace, and the summary shows it.
TEST_F(Check, AuditReportIsAnOutputToCheck) {
  // out and err are matched as substrings, so the empty err of the first case matches any standard
  // error.
  struct Case {
    const char* report;
    int exitCode;
    const char* out;  // part of standard output
    const char* err;  // part of standard error
  };
  const Case cases[] = {
      {"C:\\PCB\\AUDIT.TXT", 0, "TALLIX.INI: [audit] report = C:\\PCB\\AUDIT.TXT\n", ""},
      {"C:\\NOWHERE\\AUDIT.TXT", 2, "check: 1 problem found; a run would end with error 2",
       "error 2 (Error Opening Config File!): cannot write audit report C:\\NOWHERE\\AUDIT.TXT"},
  };
  board.conference(smallConference());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    // Each case rewrites the settings of the same board before checking it.
    board.settings(std::string("[audit]\r\nreport = ") + c.report + "\r\n").write();
    RunResult r = tallix({"/NL", "--check"});
    EXPECT_EQ(c.exitCode, r.exitCode) << r.err;
    EXPECT_NE(std::string::npos, r.out.find(c.out)) << r.out;
    EXPECT_NE(std::string::npos, r.err.find(c.err)) << r.err;
  }
}

}  // namespace
