// An output named like a file the run reads, or like another output, is
// refused before anything is written: the board, inputs and old outputs
// alike, is left as it was. --check says so with the run's own exit code,
// on this table and on the faulty boards that are not the guard's.
#include "counter/plan/output_guard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_util.h"

namespace {

using testing_util::BoardBuilder;
using testing_util::BoardConference;

using Arrange =
    std::function<void(BoardBuilder&, common::ConfigRecord&, BoardConference&, std::string&)>;

// The small board, changed by `arrange` (its TALLIX.CFG, its conference,
// TALLIX.INI's text), written.
void writeBoard(BoardBuilder& board, const Arrange& arrange) {
  // The sample TALLIX.CFG and the small conference are edited as local copies by `arrange`, and
  // they reach the builder only through the calls below it.
  common::ConfigRecord config = testing_util::sampleConfig();
  BoardConference conf = testing_util::smallConference();
  std::string ini;
  // CONF0 is made on the host before `arrange` runs, so a step that works in the host tree finds
  // the conference folder already there.
  testing_util::makeDirs(board.host("C:\\PCB\\CONF0"));
  arrange(board, config, conf, ini);
  board.config(config).conference(conf);
  // Nothing is handed to the builder when the text stays empty, so cases that leave `ini` alone
  // run without TALLIX.INI settings.
  if (!ini.empty()) board.settings(ini);
  board.write();
}

// One row of the guard table: a board broken in one way, and the refusal that both --check and the
// run must report for it.
struct Case {
  const char* what;
  Arrange arrange;
  // In the table this is 17 where TALLIX.INI names one of the clashing files, and 2 where only
  // TALLIX.CFG or the conference does.
  int exitCode;
  // It is looked for as text right after "refusing to write " in both the check's and the run's
  // standard error.
  const char* output;  // the output's role, as the diagnostic names it
  const char* input;   // the input's role, or "also <the other output's role>"
};

// The web library on, with a page of its names in the folder that is a
// symbolic link to `target` (a DOS path).
void pageLinkedTo(BoardBuilder& b, std::string& ini, const char* page, const char* target) {
  // The folder is made first because symlink needs the link's parent folder to exist. The target
  // need not exist.
  testing_util::makeDirs(b.host("C:\\PCB\\WEB"));
  // A failing ASSERT_EQ returns from this helper only, and the calling case goes on.
  ASSERT_EQ(
      0, ::symlink(b.host(target).c_str(), b.host(std::string("C:\\PCB\\WEB\\") + page).c_str()));
  // This replaces any settings text already set, so a caller that needs more sections appends
  // after this call.
  ini = "[web]\r\nfolder = C:\\PCB\\WEB\r\n";
}

// Each file becomes one "name=contents" string, so two of these vectors differ when a file is
// added, removed or rewritten. Modes and times are not compared.
std::vector<std::string> treeWithContents(const std::string& root) {
  std::vector<std::string> tree;
  for (const auto& name : testing_util::treeFiles(root))
    tree.push_back(name + "=" + testing_util::readFile(root + "/" + name));
  return tree;
}

// The environment given names only TALLIX_DRIVES, the drive map text the builder made for this
// board. Every caller passes the board's own folder as cwd.
testing_util::RunResult runTallix(const BoardBuilder& board, const std::string& cwd,
                                  std::vector<std::string> args = {}) {
  return testing_util::runProgram(TALLIX_PATH, args, cwd, {{"TALLIX_DRIVES", board.driveMapText()}},
                                  60);
}

TEST(OutputGuard, OutputsOverInputsAreRefusedBeforeAnyWrite) {
  using Config = common::ConfigRecord;
  // Each `arrange` changes only what its clash needs. The rest of the board stays the sound small
  // board, so any refusal comes from that one change.
  const Case cases[] = {
      {"list file over a DIR file",
       [](BoardBuilder&, Config& c, BoardConference&, std::string&) {
         // DIR1 is record 1 of the small conference's DIR.LST, so the combined list would
         // overwrite an input.
         c.setField(common::kListFilePath, "C:\\PCB\\CONF0\\DIR1");
       },
       2, "the list file of TALLIX.CFG", "DIR file named in C:\\PCB\\CONF0\\DIR.LST record 1"},
      {"list file over TALLIX.CFG",
       [](BoardBuilder&, Config& c, BoardConference&, std::string&) {
         c.setField(common::kListFilePath, "C:\\TALLIX.CFG");
       },
       2, "the list file of TALLIX.CFG", "TALLIX.CFG"},
      {"archive over PCBOARD.DAT",
       [](BoardBuilder&, Config& c, BoardConference&, std::string&) {
         // Lowercase still matches PCBOARD.DAT: the guard compares DOS paths without regard to
         // case.
         c.setField(common::kArchivePath, "c:\\pcb\\pcboard.dat");
       },
       2, "the archive of TALLIX.CFG", "PCBOARD.DAT"},
      {"list file over STRIPIT.CFG",
       [](BoardBuilder& b, Config& c, BoardConference&, std::string&) {
         // A strip list is written first so that STRIPIT.CFG is on the board as a file the run
         // reads.
         b.stripList("BBS\r\n");
         c.setField(common::kListFilePath, "C:\\PCB\\STRIPIT.CFG");
       },
       2, "the list file of TALLIX.CFG", "STRIPIT.CFG"},
      {"menu over the DIR.LST",
       [](BoardBuilder&, Config&, BoardConference& conf, std::string&) {
         conf.menuFile = "C:\\PCB\\CONF0\\DIR.LST";
       },
       2, "menu file named in the conference file for conference 'Main Board'",
       "DIR.LST of conference 'Main Board'"},
      {"header over another DIR file",
       [](BoardBuilder&, Config&, BoardConference& conf, std::string&) {
         // The small conference has 2 directories, so this becomes record 3. Its DIR file is named
         // like the header that record 1's DIR1 gets, DIR1.HDR, so that header would land on an
         // input.
         conf.dirs.push_back({"C:\\PCB\\CONF0\\DIR1.HDR", {"Named like a header", ""}});
       },
       2, "header file of the DIR file named in C:\\PCB\\CONF0\\DIR.LST record 1",
       "DIR file named in C:\\PCB\\CONF0\\DIR.LST record 3"},
      {"new-files list over a DIR file",
       [](BoardBuilder&, Config&, BoardConference&, std::string& ini) {
         // DIR2 is record 2 of the small conference, so the expected input names record 2.
         ini = "[new-files]\r\ndays = 7\r\nlist = C:\\PCB\\CONF0\\DIR2\r\n";
       },
       17, "the new-files list of TALLIX.INI",
       "DIR file named in C:\\PCB\\CONF0\\DIR.LST record 2"},
      {"new-files list over TALLIX.INI",
       [](BoardBuilder&, Config&, BoardConference&, std::string& ini) {
         ini = "[new-files]\r\ndays = 7\r\nlist = C:\\TALLIX.INI\r\n";
       },
       17, "the new-files list of TALLIX.INI", "TALLIX.INI"},
      {"new-files archive over the conference file",
       [](BoardBuilder&, Config&, BoardConference&, std::string& ini) {
         // The list gets a free name so that only the archive clashes, here with the conference
         // file.
         ini =
             "[new-files]\r\ndays = 7\r\nlist = C:\\PCB\\NEW.LST\r\narchive = "
             "C:\\PCB\\CNAMES.@@@\r\n";
       },
       17, "the new-files archive of TALLIX.INI", "the conference file"},
      {"web page over a DIR file",
       [](BoardBuilder&, Config&, BoardConference& conf, std::string& ini) {
         // The DIR file INDEX.HTML and the index page index.html differ only in case, and the
         // guard still treats them as one file.
         conf.dirs.push_back({"C:\\PCB\\WEB\\INDEX.HTML", {"A page", ""}});
         ini = "[web]\r\nfolder = C:\\PCB\\WEB\r\n";
       },
       17, "a page of the web folder of TALLIX.INI",
       "DIR file named in C:\\PCB\\CONF0\\DIR.LST record 3"},
      {"list file through a symbolic link to a DIR file",
       [](BoardBuilder& b, Config& c, BoardConference&, std::string&) {
         testing_util::makeDirs(b.host("C:\\LINKS"));
         // The list file's own path is free, but the link leads to DIR1: the guard judges where a
         // path ends up, not only its name.
         ASSERT_EQ(0, ::symlink(b.host("C:\\PCB\\CONF0\\DIR1").c_str(),
                                b.host("C:\\LINKS\\ALL.LST").c_str()));
         c.setField(common::kListFilePath, "C:\\LINKS\\ALL.LST");
       },
       2, "the list file of TALLIX.CFG", "DIR file named in C:\\PCB\\CONF0\\DIR.LST record 1"},
      // Pages are outputs wherever their links lead, not only inside the folder.
      {"feed linked to PCBOARD.DAT",
       [](BoardBuilder& b, Config&, BoardConference&, std::string& ini) {
         // The new-files section is appended after the [web] text that pageLinkedTo set, rather
         // than replacing it.
         pageLinkedTo(b, ini, "new.xml", "C:\\PCB\\PCBOARD.DAT");
         ini += "[new-files]\r\ndays = 7\r\nlist = C:\\PCB\\NEW.LST\r\n";
       },
       17, "a page of the web folder of TALLIX.INI", "PCBOARD.DAT"},
      {"index linked to a DIR file",
       [](BoardBuilder& b, Config&, BoardConference&, std::string& ini) {
         pageLinkedTo(b, ini, "index.html", "C:\\PCB\\CONF0\\DIR1");
       },
       17, "a page of the web folder of TALLIX.INI",
       "DIR file named in C:\\PCB\\CONF0\\DIR.LST record 1"},
      {"stylesheet linked to TALLIX.CFG",
       [](BoardBuilder& b, Config&, BoardConference&, std::string& ini) {
         pageLinkedTo(b, ini, "tallix.css", "C:\\TALLIX.CFG");
       },
       17, "a page of the web folder of TALLIX.INI", "TALLIX.CFG"},
      {"conference page linked to the DIR.LST",
       [](BoardBuilder& b, Config&, BoardConference&, std::string& ini) {
         pageLinkedTo(b, ini, "conf0.html", "C:\\PCB\\CONF0\\DIR.LST");
       },
       17, "a page of the web folder of TALLIX.INI", "DIR.LST of conference 'Main Board'"},
      // Two outputs on one file.
      {"audit report named as a menu",
       [](BoardBuilder&, Config&, BoardConference&, std::string& ini) {
         // The audit report falls on the menu, another output. The input role then reads "also "
         // and the other output's role.
         ini = "[audit]\r\nreport = C:\\PCB\\DIRMENU0\r\n";
       },
       17, "the audit report of TALLIX.INI",
       "also menu file named in the conference file for conference 'Main Board'"},
      {"new-files list named as the combined list",
       [](BoardBuilder&, Config&, BoardConference&, std::string& ini) {
         // Lowercase again: this matches the combined list path of the sample TALLIX.CFG.
         ini = "[new-files]\r\ndays = 7\r\nlist = c:\\pcb\\allfiles.lst\r\n";
       },
       17, "the new-files list of TALLIX.INI", "also the list file of TALLIX.CFG"},
      {"combined list named as a menu",
       [](BoardBuilder&, Config& c, BoardConference&, std::string&) {
         c.setField(common::kListFilePath, "C:\\PCB\\DIRMENU0");
       },
       2, "menu file named in the conference file for conference 'Main Board'",
       "also the list file of TALLIX.CFG"},
      {"a menu named as a header file",
       [](BoardBuilder&, Config&, BoardConference& conf, std::string&) {
         // DIR2.HDR is the header written for record 2, so the menu and that header fall on one
         // file. The header is reported as the output and the menu as the other.
         conf.menuFile = "C:\\PCB\\CONF0\\DIR2.HDR";
       },
       2, "header file of the DIR file named in C:\\PCB\\CONF0\\DIR.LST record 2",
       "also menu file named in the conference file for conference 'Main Board'"},
  };
  // Each case builds its own temporary board, so no case sees another's files.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_util::ScopedTempDir dir;
    BoardBuilder board(dir.path());
    writeBoard(board, c.arrange);
    // Old outputs are put in place so the comparison also proves that files a run would replace
    // are left alone when it refuses.
    for (const char* old : {"C:\\PCB\\DIRMENU0", "C:\\PCB\\CONF0\\DIR1.HDR"})
      board.writeDos(old, "old");
    std::vector<std::string> before = treeWithContents(dir.path());

    // The check and the run work on one board, and the tree is compared only after both. A write
    // by either one fails the case.
    auto check = runTallix(board, dir.path(), {"--check"});
    EXPECT_EQ(c.exitCode, check.exitCode) << check.err;
    auto run = runTallix(board, dir.path());
    EXPECT_EQ(c.exitCode, run.exitCode) << run.err;
    // Both must name the same output role and input role, so the check reports what the run itself
    // meets.
    for (const std::string* err : {&check.err, &run.err}) {
      EXPECT_NE(std::string::npos, err->find(std::string("refusing to write ") + c.output)) << *err;
      EXPECT_NE(std::string::npos, err->find(std::string("it is ") + c.input)) << *err;
    }
    EXPECT_TRUE(before == treeWithContents(dir.path())) << "the board changed";
  }
}

// A DIR file named by two directories has one header file: outputs of one
// kind may share a file, and the run writes it.
TEST(OutputGuard, OneDirFileInTwoDirectoriesIsNoClash) {
  testing_util::ScopedTempDir dir;
  BoardBuilder board(dir.path());
  BoardConference conf = testing_util::smallConference();
  // A second directory on the same DIR1 keeps record 1's second field, so two directories want the
  // one DIR1.HDR.
  conf.dirs.push_back({"C:\\PCB\\CONF0\\DIR1", {"Games again", conf.dirs[0].second.second}});
  board.config(testing_util::sampleConfig()).conference(conf).write();
  EXPECT_EQ(0, runTallix(board, dir.path(), {"--check"}).exitCode);
  auto run = runTallix(board, dir.path());
  EXPECT_EQ(0, run.exitCode) << run.err;
  // The shared header is written, since outputs of one kind may share a file.
  EXPECT_TRUE(testing_util::fileExists(board.host("C:\\PCB\\CONF0\\DIR1.HDR")));
}

// Faulty boards the guard does not decide: --check predicts the run's exit
// code, and is 0 only when it finds no problem.
struct Board {
  const char* what;
  Arrange arrange;
  int runExit;
  // This differs from runExit only where the run ends 0 despite a fault. There the check counts a
  // problem and ends 1.
  int checkExit;
  // This is called after board.write(), so it can remove or replace files the builder wrote.
  std::function<void(BoardBuilder&)> afterWrite = nullptr;
};

// DIR9 of the small conference, written empty by the builder, taken away.
void removeDir9(BoardBuilder& b) { ASSERT_EQ(0, ::unlink(b.host("C:\\PCB\\CONF0\\DIR9").c_str())); }

TEST(FaultyBoards, CheckPredictsTheRunsExitCode) {
  using Config = common::ConfigRecord;
  const Board boards[] = {
      {"a sound board", [](BoardBuilder&, Config&, BoardConference&, std::string&) {}, 0, 0},
      {"a missing DIR file, skipped",
       [](BoardBuilder&, Config&, BoardConference& conf, std::string& ini) {
         // The builder writes DIR9 empty and removeDir9 takes it away. With skip, both the run and
         // the check end 0.
         conf.dirs.push_back({"C:\\PCB\\CONF0\\DIR9", {"Gone", ""}});
         ini = "[run]\r\nunreadable-dir-files = skip\r\n";
       },
       0, 0, removeDir9},
      {"a missing DIR file, not skipped",
       [](BoardBuilder&, Config&, BoardConference& conf, std::string&) {
         // Without skip, the same missing DIR9 is error 14 for both.
         conf.dirs.push_back({"C:\\PCB\\CONF0\\DIR9", {"Gone", ""}});
       },
       14, 14, removeDir9},
      {"a DIR file that is a folder, not skipped",
       [](BoardBuilder&, Config&, BoardConference& conf, std::string&) {
         conf.dirs.push_back({"C:\\PCB\\CONF0\\DIR9", {"A folder", ""}});
       },
       14, 14,
       [](BoardBuilder& b) {
         // DIR9 is removed and a folder is made at its path. A folder read as a DIR file is still
         // error 14.
         removeDir9(b);
         testing_util::makeDirs(b.host("C:\\PCB\\CONF0\\DIR9"));
       }},
      {"the web folder's name taken by a file",
       [](BoardBuilder& b, Config&, BoardConference&, std::string& ini) {
         // A file at the web folder's path makes the folder impossible to create, which is error 2
         // for both.
         b.writeDos("C:\\PCB\\WEB", "not a folder");
         ini = "[web]\r\nfolder = C:\\PCB\\WEB\r\n";
       },
       2, 2},
      {"a read-only archive",
       [](BoardBuilder& b, Config&, BoardConference&, std::string&) {
         // A read-only old archive and a PKZIP script that exits 0 in the board root: the run ends
         // 0, while the check counts the archive it cannot replace and ends 1.
         b.writeDos("C:\\PCB\\ALLFILES.ZIP", "old archive");
         ASSERT_EQ(0, ::chmod(b.host("C:\\PCB\\ALLFILES.ZIP").c_str(), 0444));
         testing_util::writeFile(b.root() + "/PKZIP", "#!/bin/sh\nexit 0\n");
         ASSERT_EQ(0, ::chmod((b.root() + "/PKZIP").c_str(), 0755));
       },
       0, 1},
      {"an archive path the drive map does not resolve",
       [](BoardBuilder&, Config& c, BoardConference&, std::string&) {
         // Drive Q: has no entry in the drive map, so the archive has no host path. The run ends 0
         // and the check ends 1.
         c.setField(common::kArchivePath, "Q:\\ALLFILES.ZIP");
       },
       0, 1},
  };
  for (const Board& c : boards) {
    SCOPED_TRACE(c.what);
    testing_util::ScopedTempDir dir;
    BoardBuilder board(dir.path());
    writeBoard(board, c.arrange);
    if (c.afterWrite) c.afterWrite(board);
    // The check runs before the run, so it sees the board exactly as written and not as a run left
    // it.
    auto check = runTallix(board, dir.path(), {"--check"});
    auto run = runTallix(board, dir.path());
    EXPECT_EQ(c.runExit, run.exitCode) << run.err;
    // Both streams are printed on failure, since the check's verdict line is on standard output
    // and its problems on standard error.
    EXPECT_EQ(c.checkExit, check.exitCode) << check.out << check.err;
  }
}

}  // namespace

// Exclusions that match nothing on the board: a mistyped number leaves the
// conference meant in the public lists, so --check and the run both say so,
// with the setting's line and what the board has. The run still ends 0.
TEST(SettingsAgainstTheBoard, ExclusionsThatMatchNothingAreWarnedOf) {
  struct Row {
    const char* lists;  // the [lists] section's lines after its header
    const char* warning;
  };
  // Each row names a number the small board lacks. The board has only conference 0, with 2
  // directories.
  const Row rows[] = {
      {"exclude-conferences = 12\r\n",
       "TALLIX.INI line 2: [lists] exclude-conferences names conference 12, which the board does "
       "not have (it has conference 0)"},
      {"exclude-conferences = 0\r\nexclude-directories = 0:9\r\n",
       "TALLIX.INI line 3: [lists] exclude-directories names directory 0:9, but conference 0 "
       "has 2 directories"},
      {"exclude-directories = 7:1\r\n",
       "TALLIX.INI line 2: [lists] exclude-directories names directory 7:1, but the board has no "
       "conference 7 (it has conference 0)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.lists);
    testing_util::ScopedTempDir dir;
    BoardBuilder board(dir.path());
    // The lambda captures `row` by reference, which holds because writeBoard calls it before the
    // loop moves on.
    writeBoard(board, [&](BoardBuilder&, common::ConfigRecord&, BoardConference&,
                          std::string& ini) { ini = std::string("[lists]\r\n") + row.lists; });
    auto check = runTallix(board, dir.path(), {"--check"});
    auto run = runTallix(board, dir.path());
    EXPECT_EQ(0, check.exitCode) << check.err;  // a warning keeps 0
    EXPECT_EQ(0, run.exitCode) << run.err;
    const std::string line = std::string("tallix: warning: ") + row.warning + "\n";
    EXPECT_NE(std::string::npos, check.err.find(line)) << check.err;
    EXPECT_NE(std::string::npos, run.err.find(line)) << run.err;
  }
  // Numbers the board has: no warning.
  testing_util::ScopedTempDir dir;
  BoardBuilder board(dir.path());
  writeBoard(board, [](BoardBuilder&, common::ConfigRecord&, BoardConference&, std::string& ini) {
    // 0:2 is the second and last directory of conference 0, so this exclusion matches.
    ini = "[lists]\r\nexclude-directories = 0:2\r\n";
  });
  // "names" appears in every warning above, so its absence shows no exclusion warning was given.
  EXPECT_EQ(std::string::npos, runTallix(board, dir.path(), {"--check"}).err.find("names"));
}
