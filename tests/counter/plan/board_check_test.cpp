// tallix --check: every problem of a board reported with the error number a
// run would end with, a summary of what a run would do, and nothing written.
#include "counter/plan/board_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "tests/support/faulty_file_system.h"
#include "tests/support/test_util.h"

using testing_util::BoardBuilder;
using testing_util::BoardConference;
using testing_util::RunResult;
using testing_util::smallConference;

namespace {

// Every file and folder under `root` with its bytes and modification time.
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (auto& e : std::filesystem::recursive_directory_iterator(root)) {
    struct stat st;
    ::lstat(e.path().c_str(), &st);
    std::string state =
        std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    if (e.is_regular_file()) state += ":" + testing_util::readFile(e.path().string());
    tree[e.path().string().substr(root.size())] = state;
  }
  return tree;
}

class Check : public ::testing::Test {
 protected:
  testing_util::ScopedTempDir dir;
  testing_util::ScopedTempDir bin;
  BoardBuilder board{dir.path()};

  RunResult tallix(std::vector<std::string> args) {
    return testing_util::runProgram(TALLIX_PATH, args, dir.path(),
                                    {{"TALLIX_DRIVES", board.driveMapText()},
                                     {"TERM", ""},
                                     {"PATH", bin.path() + ":/usr/bin:/bin"}},
                                    60);
  }
  std::string root(const std::string& dosPath) { return board.host(dosPath); }
};

TEST_F(Check, SoundBoardPassesAndNothingIsWritten) {
  testing_util::writeFile(bin.path() + "/PKZIP", "#!/bin/sh\nexit 0\n");
  ::chmod((bin.path() + "/PKZIP").c_str(), 0755);
  board.conference(smallConference()).write();
  ASSERT_EQ(0, tallix({}).exitCode);  // the files a run writes are there to be replaced

  auto before = snapshot(dir.path());
  RunResult r = tallix({"--check"});
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ("", r.err);
  EXPECT_EQ(
      "conferences: 1, directories: 2, file entries: 1, Kb: 2,345\n"
      "a run would write 1 new file and replace 4 (1 menu file, 2 header files, 1 combined list "
      "file, 1 archive)\n"
      "archiver: " +
          bin.path() + "/PKZIP -a " + root("C:\\PCB\\ALLFILES.ZIP") + " " +
          root("C:\\PCB\\ALLFILES.LST") + "\n" +
          "check: no problems found; a run would end with exit code 0\n",
      r.out);
  EXPECT_EQ(before, snapshot(dir.path()));
}

// Every output a run writes is counted, by kind: the archive, the new-files
// list, the audit report, the web folder and each of its pages too. The
// count of new files is what the run then adds to the board.
TEST_F(Check, CountsEveryOutputARunWritesByKind) {
  // Makes the archive it is asked for, as PKZIP does.
  testing_util::writeFile(bin.path() + "/PKZIP", "#!/bin/sh\n: > \"$2\"\nexit 0\n");
  ::chmod((bin.path() + "/PKZIP").c_str(), 0755);
  board.conference(smallConference())
      .settings(
          "[new-files]\r\ndays = 3\r\nlist = C:\\PCB\\NEWFILES.LST\r\n"
          "[web]\r\nfolder = C:\\PCB\\WEB\r\n"
          "[audit]\r\nreport = C:\\PCB\\AUDIT.TXT\r\n")
      .write();
  const std::string kinds =
      "1 menu file, 2 header files, 1 combined list file, 1 archive, 1 new-files list, "
      "1 audit report";
  // The pages: index.html, tallix.css, conf0.html, new.html and new.xml.
  RunResult fresh = tallix({"--check"});
  EXPECT_EQ(0, fresh.exitCode) << fresh.err;
  EXPECT_NE(std::string::npos, fresh.out.find("a run would write 13 new files and replace 0 (" +
                                              kinds + ", 1 web folder, 5 web pages)\n"))
      << fresh.out;

  auto before = snapshot(dir.path());
  ASSERT_EQ(0, tallix({}).exitCode);
  auto after = snapshot(dir.path());
  size_t added = 0;
  for (const auto& [path, state] : after) added += before.count(path) == 0;
  EXPECT_EQ(13u, added);

  RunResult again = tallix({"--check"});
  EXPECT_NE(std::string::npos, again.out.find("a run would write 0 new files and replace 12 (" +
                                              kinds + ", 5 web pages)\n"))
      << again.out;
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
  std::filesystem::remove(root("C:\\PCB\\CONF0\\DIR2"));
  std::filesystem::remove(root("C:\\PCB\\CONF1\\DIR.LST"));

  auto before = snapshot(dir.path());
  RunResult r = tallix({"/NL", "--check"});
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
  EXPECT_EQ(
      "conferences: 2, directories: 2, file entries: 1, Kb: 2,345\n"
      "a run would write 2 new files and replace 0 (1 menu file, 1 header file)\n"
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
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(Check, MissingArchiverIsAWarningOnly) {
  board.conference(smallConference()).write();
  RunResult r = tallix({"--check"});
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
  EXPECT_EQ(17, r.exitCode);
  EXPECT_EQ(
      "tallix: error 17 (Error in TALLIX.INI!): TALLIX.INI line 2: unknown setting "
      "\"exclude-conference\" in [lists]\n",
      r.err);
}

// The [audit] section as the others: its report is an output a run must be
// able to replace, and the summary shows it.
TEST_F(Check, AuditReportIsAnOutputToCheck) {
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
    board.settings(std::string("[audit]\r\nreport = ") + c.report + "\r\n").write();
    RunResult r = tallix({"/NL", "--check"});
    EXPECT_EQ(c.exitCode, r.exitCode) << r.err;
    EXPECT_NE(std::string::npos, r.out.find(c.out)) << r.out;
    EXPECT_NE(std::string::npos, r.err.find(c.err)) << r.err;
  }
}

}  // namespace

namespace {

// One board with every fault a run would meet beyond its inputs: a web
// folder that is a file, archive paths the drive map cannot resolve (a
// missing folder, an unmapped drive), two host files for one DIR file, two
// header files that cannot be replaced in one folder (one line for both),
// and a missing DIR file that a run told to skip would skip.
TEST_F(Check, EveryOutputARunWouldTouchIsLookedAt) {
  common::ConfigRecord config = testing_util::sampleConfig();
  ASSERT_TRUE(config.setField(common::kArchivePath, "C:\\PCB\\NODIR\\ALLFILES.ZIP"));
  BoardConference c{"Main Board", "C:\\PCB\\DIRMENU0", "C:\\PCB\\CONF0\\DIR.LST", {}};
  for (const char* n : {"1", "2", "3", "4"})
    c.dirs.push_back({std::string("C:\\PCB\\CONF0\\DIR") + n, {"Dir", ""}});
  board.config(config).conference(c);
  board.settings(
      "[new-files]\r\ndays = 7\r\nlist = C:\\PCB\\NEWFILES.LST\r\narchive = E:\\NEWFILES.ZIP\r\n"
      "[web]\r\nfolder = C:\\PCB\\WEB\\\r\n"
      "[run]\r\nunreadable-dir-files = skip\r\n");
  board.write();
  testing_util::writeFile(root("C:\\PCB\\WEB"), "a file, not a folder");
  testing_util::writeFile(dir.path() + "/PCB/CONF0/Dir1", "a copy made on the host\r\n");
  for (const char* hdr : {"C:\\PCB\\CONF0\\DIR2.HDR", "C:\\PCB\\CONF0\\DIR3.HDR"}) {
    testing_util::writeFile(root(hdr), "read-only");
    ::chmod(root(hdr).c_str(), 0444);
  }
  std::filesystem::remove(root("C:\\PCB\\CONF0\\DIR4"));

  auto before = snapshot(dir.path());
  RunResult r = tallix({"--check"});
  EXPECT_EQ(2, r.exitCode);
  const std::string conf0 = dir.path() + "/PCB/CONF0";
  EXPECT_EQ(
      "tallix: error 2 (Error Opening Config File!): cannot make web folder C:\\PCB\\WEB (host " +
          root("C:\\PCB\\WEB") +
          "): Not a directory; the web library of TALLIX.INI\n"
          "tallix: error 2 (Error Opening Config File!): cannot write header file "
          "C:\\PCB\\CONF0\\DIR2.HDR (host " +
          conf0 +
          "/DIR2.HDR): Permission denied; and 1 more file in C:\\PCB\\CONF0 that cannot be "
          "written for the same reason\n"
          "tallix: archiver failure (a run still ends with 0): cannot archive into "
          "C:\\PCB\\NODIR\\ALLFILES.ZIP (no folder C:\\PCB\\NODIR on the host, nothing like it "
          "in " +
          dir.path() +
          "/PCB): the drive map gives it no host path, so a run would not start the archiver; "
          "the archive path of TALLIX.CFG\n"
          "tallix: archiver failure (a run still ends with 0): cannot archive into "
          "E:\\NEWFILES.ZIP (no mapping for drive E: in TALLIX_DRIVES): the drive map gives it no "
          "host path, so a "
          "run would not start the archiver; the new-files archive of TALLIX.INI\n"
          "tallix: warning: C:\\PCB\\CONF0\\DIR1 answers to 2 host files in " +
          conf0 +
          " (DIR1, Dir1); a run uses DIR1, the board may use another: keep one of them\n"
          "tallix: warning: a run would skip DIR file C:\\PCB\\CONF0\\DIR4 (host " +
          conf0 +
          "/DIR4): No such file or directory; named in C:\\PCB\\CONF0\\DIR.LST record 4 ([run] "
          "unreadable-dir-files = skip)\n"
          "tallix: warning: archiver 'PKZIP' (archiver name of TALLIX.CFG) is not in the "
          "current folder nor on PATH; a run would write the list but not archive it\n",
      r.err);
  EXPECT_NE(std::string::npos, r.out.find("a run would skip 1 directory whose DIR file cannot "
                                          "be read\n"));
  EXPECT_NE(std::string::npos,
            r.out.find("check: 4 problems found; a run would end with error 2\n"));
  EXPECT_EQ(before, snapshot(dir.path()));
}

// Only archive paths wrong: the run would still end with 0, but the check
// does not say "no problems found".
// The check's own exit is 1 for it: a problem, though the run's exit stays 0.
TEST_F(Check, UnresolvedArchivePathIsAProblemTheRunEndsZeroWith) {
  common::ConfigRecord config = testing_util::sampleConfig();
  ASSERT_TRUE(config.setField(common::kArchivePath, "E:\\PCB\\ALLFILES.ZIP"));
  board.config(config).conference(smallConference()).write();
  RunResult r = tallix({"--check"});
  EXPECT_EQ(1, r.exitCode);
  EXPECT_EQ(0u, r.err.find("tallix: archiver failure (a run still ends with 0): cannot archive "
                           "into E:\\PCB\\ALLFILES.ZIP (no mapping for drive E: in TALLIX_DRIVES)"))
      << r.err;
  EXPECT_NE(std::string::npos,
            r.out.find("check: 1 problem found; a run would end with exit code 0 all the "
                       "same\n"));
}

}  // namespace

// A DIR file whose reading fails is error 5 of the run, with the file and
// its record named; the count goes on with the next directory.
TEST_F(Check, DirFileWhoseReadingFailsIsError5) {
  board.conference(smallConference()).write();
  testing_util::FaultyFileSystem fs;
  fs.failReadOf = "/CONF0/DIR1";
  auto drives = platform::DosDrives::fromMapText(board.driveMapText(), dir.path());
  drives.useFileSystem(fs);
  counter::CheckReport report = counter::checkBoard(drives, false);
  EXPECT_EQ(5, report.exitCode());
  ASSERT_EQ(1u, report.problems().size());
  EXPECT_EQ("cannot read DIR file", report.problems()[0].what.operation);
  EXPECT_EQ("named in C:\\PCB\\CONF0\\DIR.LST record 1", report.problems()[0].what.where);
}

// A folder spelt twice on the host (PCB/Main/ beside PCB/CONF0/ named
// CONF0 and Conf0): the run writes into the one the drive map picks, the
// board may read the other, so the check names both, once, as it does for
// files.
TEST_F(Check, FoldersThatDifferOnlyInCaseAreWarnedOf) {
  board.conference(smallConference()).write();
  testing_util::makeDirs(dir.path() + "/PCB/Conf0");
  testing_util::writeFile(dir.path() + "/PCB/Conf0/DIRMENU0", "the board's own");
  RunResult r = tallix({"--check"});
  EXPECT_EQ(0, r.exitCode) << r.err;
  const std::string warning = "tallix: warning: C:\\PCB\\CONF0 answers to 2 host folders in " +
                              dir.path() +
                              "/PCB (CONF0, Conf0); a run uses CONF0, the board may use another: "
                              "keep one of them\n";
  size_t at = r.err.find(warning);
  EXPECT_NE(std::string::npos, at) << r.err;
  EXPECT_EQ(std::string::npos, r.err.find(warning, at + 1)) << "warned twice: " << r.err;
}
