// The line on standard error that names what went wrong, for every failure
// of tallix and prepix: the operation, the file as the board names it, its
// host path (or why there is none), the system's reason and where the file
// was named. The specified standard-output texts are covered elsewhere.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "tests/support/test_util.h"

using testing_util::BoardBuilder;
using testing_util::BoardConference;
using testing_util::RunResult;
using testing_util::smallConference;

namespace {

using Spoil = std::function<void(BoardBuilder&)>;

// Returns a Spoil that deletes the host file for a DOS path on the built board. It runs after the
// board is written, so the program finds that file missing.
Spoil removing(const std::string& dosPath) {
  return [dosPath](BoardBuilder& b) { std::filesystem::remove(b.host(dosPath)); };
}

// Overwrites the file at the DOS path with the given bytes, replacing what the board wrote, to
// feed the program a malformed or oversized input.
Spoil writing(const std::string& dosPath, const std::string& bytes) {
  return [dosPath, bytes](BoardBuilder& b) { b.writeDos(dosPath, bytes); };
}

Spoil configField(const common::ConfigField& field, const std::string& value) {
  // The field is captured by reference, so it must outlive the returned Spoil; the value is
  // copied.
  return [&field, value](BoardBuilder& b) {
    // Starts from the sample configuration rather than the board's, so every other field is the
    // sample's and TALLIX.CFG is rewritten whole.
    common::ConfigRecord config = testing_util::sampleConfig();
    config.setField(field, value);
    b.writeDos("C:\\TALLIX.CFG", testing_util::configBytes(config));
  };
}

// "{root}" in an expected line stands for the board's root folder (drive C:).
std::string withRoot(std::string text, const std::string& root) {
  const std::string mark = "{root}";
  // The next search starts past the inserted root, so a root that itself contains "{root}" is not
  // expanded again. For "{root}/A {root}/B" with root "/t", the first match is at 0, and the
  // search resumes at 2, finding the second mark.
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + root.size()))
    text.replace(at, mark.size(), root);
  return text;
}

// One failure scenario. spoil may be empty to run on the untouched board; err is compared after
// withRoot substitutes the board folder.
struct Case {
  const char* what;
  Spoil spoil;
  int code;
  std::string err;  // standard error, whole
};

// Writes the small conference board first and then applies the spoil, since spoils remove or
// overwrite files the write just made.
RunResult runOn(const char* program, BoardBuilder& board, const Case& c, bool mapDrives = true,
                std::vector<std::string> args = {}) {
  board.conference(smallConference()).write();
  if (c.spoil) c.spoil(board);
  std::map<std::string, std::string> env{{"TERM", ""}};
  // TALLIX_DRIVES is given only when mapDrives is set. Leaving it out is what makes tallix add the
  // unset-map hint line checked below.
  if (mapDrives) env["TALLIX_DRIVES"] = board.driveMapText();
  return testing_util::runProgram(program, args, board.root(), env, 60);
}

// Each case on a fresh small board: the exit code and the whole standard error.
template <size_t N>
void expectEach(const char* program, const Case (&cases)[N]) {
  // Each case gets its own temporary folder and board, so one case's spoil never reaches the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_util::ScopedTempDir dir;
    BoardBuilder board(dir.path());
    RunResult r = runOn(program, board, c);
    // The standard output is shown only on a mismatch, to help tell which step the program
    // reached.
    EXPECT_EQ(c.code, r.exitCode) << r.out;
    EXPECT_EQ(withRoot(c.err, dir.path()), r.err);
  }
}

TEST(TallixDiagnostics, EveryErrorNamesItsFileHostPathAndReason) {
  std::string manyConferences;
  {
    std::vector<std::string> recs;
    // i from 0 to 1000 gives 1001 records (M0 to M1000), one over the limit of 1000 in the
    // expected message. All of them share CONF0's DIR.LST.
    for (int i = 0; i < 1001; ++i)
      recs.push_back(testing_util::conferenceRecord("C", "C:\\PCB\\M" + std::to_string(i),
                                                    "C:\\PCB\\CONF0\\DIR.LST"));
    manyConferences = testing_util::conferenceFile(recs);
  }
  std::string dirList501;
  // 501 records is one over the 500-directory limit. The expected line names the conference that
  // points at this DIR.LST.
  for (int i = 0; i < 501; ++i)
    dirList501 += testing_util::dirListRecord("C:\\PCB\\CONF0\\DIR1", "D");
  // Exit codes depend on where the failure falls: for example, 2 for the configuration and output
  // files, 3 for PCBOARD.DAT, 12 for the conference file and 14 for a DIR file.
  const Case cases[] = {
      {"no TALLIX.CFG", removing("C:\\TALLIX.CFG"), 2,
       "tallix: cannot open configuration file TALLIX.CFG (host {root}/TALLIX.CFG): No such file "
       "or "
       "directory\n"},
      {"TALLIX.CFG a folder",
       [](BoardBuilder& b) {
         std::filesystem::remove(b.host("C:\\TALLIX.CFG"));
         // A folder of the same name replaces the file. The expected reason is "is a folder", not
         // a system message.
         testing_util::makeDirs(b.host("C:\\TALLIX.CFG"));
       },
       2,
       "tallix: cannot open configuration file TALLIX.CFG (host {root}/TALLIX.CFG): is a folder\n"},
      {"short TALLIX.CFG", writing("C:\\TALLIX.CFG", std::string(255, 'A')), 5,
       "tallix: cannot read configuration file TALLIX.CFG (host {root}/TALLIX.CFG): holds 255 "
       "bytes, "
       "a record is 256\n"},
      {"no PCBOARD.DAT", removing("C:\\PCB\\PCBOARD.DAT"), 3,
       "tallix: cannot open PCBOARD.DAT C:\\PCB\\PCBOARD.DAT (host {root}/PCB/PCBOARD.DAT): No "
       "such "
       "file or directory; in the PCBoard directory of TALLIX.CFG\n"},
      {"30-line PCBOARD.DAT",
       writing("C:\\PCB\\PCBOARD.DAT", testing_util::pcboardDat("C:\\PCB\\CNAMES", 30)), 12,
       "tallix: no conference file: PCBOARD.DAT has fewer than 31 lines\n"},
      {"no CNAMES.@@@", removing("C:\\PCB\\CNAMES.@@@"), 12,
       "tallix: cannot open conference file C:\\PCB\\CNAMES.@@@ (host {root}/PCB/CNAMES.@@@): No "
       "such file or directory; named on line 31 of PCBOARD.DAT\n"},
      {"1001 conferences", writing("C:\\PCB\\CNAMES.@@@", manyConferences), 6,
       "tallix: too many conferences in C:\\PCB\\CNAMES.@@@ (host {root}/PCB/CNAMES.@@@): holds "
       "1001 records, the limit is 1000\n"},
      {"record size 0", writing("C:\\PCB\\CNAMES.@@@", std::string(600, '\0')), 5,
       "tallix: unusable record size in conference file C:\\PCB\\CNAMES.@@@ (host "
       "{root}/PCB/CNAMES.@@@): records of 0 bytes, at least 548 are read\n"},
      {"501 directories", writing("C:\\PCB\\CONF0\\DIR.LST", dirList501), 7,
       "tallix: too many directories in C:\\PCB\\CONF0\\DIR.LST (host {root}/PCB/CONF0/DIR.LST): "
       "holds 501 records, the limit is 500; named in the conference file for conference 'Main "
       "Board'\n"},
      {"no DIR.LST", removing("C:\\PCB\\CONF0\\DIR.LST"), 13,
       "tallix: cannot open DIR.LST C:\\PCB\\CONF0\\DIR.LST (host {root}/PCB/CONF0/DIR.LST): No "
       "such "
       "file or directory; named in the conference file for conference 'Main Board'\n"},
      {"no DIR file", removing("C:\\PCB\\CONF0\\DIR2"), 14,
       "tallix: cannot open DIR file C:\\PCB\\CONF0\\DIR2 (host {root}/PCB/CONF0/DIR2): No such "
       "file "
       "or directory; named in C:\\PCB\\CONF0\\DIR.LST record 2\n"},
      {"DIR file a folder",
       [](BoardBuilder& b) {
         // As with TALLIX.CFG above: DIR2 becomes a folder, and the line still names the DIR.LST
         // record that points at it.
         std::filesystem::remove(b.host("C:\\PCB\\CONF0\\DIR2"));
         testing_util::makeDirs(b.host("C:\\PCB\\CONF0\\DIR2"));
       },
       14,
       "tallix: cannot open DIR file C:\\PCB\\CONF0\\DIR2 (host {root}/PCB/CONF0/DIR2): is a "
       "folder; "
       "named in C:\\PCB\\CONF0\\DIR.LST record 2\n"},
      {"unmapped drive in a DIR path",
       writing("C:\\PCB\\CONF0\\DIR.LST", testing_util::dirListRecord("Q:\\DIR1", "Q")), 14,
       "tallix: cannot open DIR file Q:\\DIR1 (no mapping for drive Q: in TALLIX_DRIVES): No "
       "such file or directory; named in C:\\PCB\\CONF0\\DIR.LST record 1\n"},
      {"DIR path in a missing folder",
       writing("C:\\PCB\\CONF0\\DIR.LST", testing_util::dirListRecord("C:\\PCB\\GONE\\DIR1", "G")),
       14,
       "tallix: cannot open DIR file C:\\PCB\\GONE\\DIR1 (no folder C:\\PCB\\GONE on the host, "
       "nothing like it in {root}/PCB): No such file or directory; named in "
       "C:\\PCB\\CONF0\\DIR.LST "
       "record 1\n"},
      {"list file set to a host path", configField(common::kListFilePath, "/srv/LIST.TXT"), 2,
       "tallix: cannot write combined list file /srv/LIST.TXT (no folder /srv on the host, "
       "nothing like it in {root}): No such file or directory; the list file of TALLIX.CFG\n"},
      {"menu file a folder",
       [](BoardBuilder& b) { testing_util::makeDirs(b.host("C:\\PCB\\DIRMENU0")); }, 2,
       "tallix: cannot write menu file C:\\PCB\\DIRMENU0 (host {root}/PCB/DIRMENU0): is a folder; "
       "named in the conference file for conference 'Main Board'\n"},
      {".HDR file a folder",
       [](BoardBuilder& b) { testing_util::makeDirs(b.host("C:\\PCB\\CONF0\\DIR1.HDR")); }, 2,
       "tallix: cannot write header file C:\\PCB\\CONF0\\DIR1.HDR (host "
       "{root}/PCB/CONF0/DIR1.HDR): "
       "is a folder\n"},
  };
  // TALLIX_PATH names the tallix program under test.
  expectEach(TALLIX_PATH, cases);
}

TEST(TallixDiagnostics, WriteErrorNamesTheDevice) {
  testing_util::ScopedTempDir dir;
  BoardBuilder board(dir.path());
  board.conference(smallConference()).write();
  common::ConfigRecord config = testing_util::sampleConfig();
  // The list file goes to drive F:, which is mapped below.
  config.setField(common::kListFilePath, "F:\\FULL");
  board.config(config).write();
  RunResult r = testing_util::runProgram(
      TALLIX_PATH, {}, dir.path(),
      {{"TALLIX_DRIVES", board.driveMapText() + ";F=/dev"}, {"TERM", ""}}, 60);
  EXPECT_EQ(11, r.exitCode);
  EXPECT_EQ(
      "tallix: cannot write combined list file F:\\FULL (host /dev/full): No space left on "
      "device\n",
      r.err);
}

TEST(TallixDiagnostics, UnsetDriveMapIsExplainedWhenPcboardDatIsMissing) {
  testing_util::ScopedTempDir dir;
  BoardBuilder board(dir.path());
  // The case's err is left empty because runOn ignores it; the expected text is built below.
  Case c{"no PCBOARD.DAT", removing("C:\\PCB\\PCBOARD.DAT"), 3, ""};
  // With no drive map, C: is the current folder, which runProgram sets to the board root. So the
  // first line still finds the root, and a second line explains the unset map.
  RunResult r = runOn(TALLIX_PATH, board, c, /*mapDrives=*/false);
  EXPECT_EQ(3, r.exitCode);
  EXPECT_EQ(
      withRoot("tallix: cannot open PCBOARD.DAT C:\\PCB\\PCBOARD.DAT (host "
               "{root}/PCB/PCBOARD.DAT): No such file or directory; in the PCBoard directory of "
               "TALLIX.CFG\n"
               "tallix: TALLIX_DRIVES is not set, so drive C: is the current folder ({root}); map "
               "the board's drives, for example TALLIX_DRIVES='C=/srv/bbs/c'\n",
               dir.path()),
      r.err);
}

TEST(TallixDiagnostics, StripListBeyondTwentyStringsIsWarned) {
  testing_util::ScopedTempDir dir;
  BoardBuilder board(dir.path());
  std::string strip;
  // Writes S1 to S22, each ended with CR LF: two more than the 20 that are used.
  for (int i = 1; i <= 22; ++i) strip += "S" + std::to_string(i) + "\r\n";
  board.stripList(strip);
  // An empty Spoil is skipped by runOn, so the board stays as written.
  RunResult r = runOn(TALLIX_PATH, board, Case{"22 strings", nullptr, 0, ""}, true, {"/NL"});
  EXPECT_EQ(0, r.exitCode);
  // The run still exits 0: the extra strings only bring a warning that quotes each ignored one.
  EXPECT_EQ(
      "tallix: warning: C:\\PCB\\STRIPIT.CFG holds more than 20 strings; only the first 20 "
      "are used, ignored: 'S21' 'S22'\n",
      r.err);
}

TEST(PrepixDiagnostics, EveryErrorNamesItsFileHostPathAndReason) {
  // prepix uses its own exit codes for the same failures: 98 for TALLIX.CFG and 99 for most
  // others. A conference file of one byte, shorter than the two bytes its record size takes, gives
  // 96.
  const Case cases[] = {
      {"no TALLIX.CFG", removing("C:\\TALLIX.CFG"), 98,
       "prepix: cannot open configuration file TALLIX.CFG (host {root}/TALLIX.CFG): No such file "
       "or "
       "directory\n"},
      {"no PCBOARD.DAT", removing("C:\\PCB\\PCBOARD.DAT"), 99,
       "prepix: cannot open PCBOARD.DAT C:\\PCB\\PCBOARD.DAT (host {root}/PCB/PCBOARD.DAT): No "
       "such "
       "file or directory; in the PCBoard directory of TALLIX.CFG\n"},
      {"no CNAMES.@@@", removing("C:\\PCB\\CNAMES.@@@"), 99,
       "prepix: cannot open conference file C:\\PCB\\CNAMES.@@@ (host {root}/PCB/CNAMES.@@@): No "
       "such file or directory; named on line 31 of PCBOARD.DAT\n"},
      {"CNAMES.@@@ of one byte", writing("C:\\PCB\\CNAMES.@@@", "\x24"), 96,
       "prepix: cannot read the record size of conference file C:\\PCB\\CNAMES.@@@ (host "
       "{root}/PCB/CNAMES.@@@): shorter than 2 bytes\n"},
      {"no DIR.LST", removing("C:\\PCB\\CONF0\\DIR.LST"), 99,
       "prepix: cannot open DIR.LST C:\\PCB\\CONF0\\DIR.LST (host {root}/PCB/CONF0/DIR.LST): No "
       "such "
       "file or directory; named in the conference file for conference 'Main Board'\n"},
      {"no DIR file", removing("C:\\PCB\\CONF0\\DIR2"), 99,
       "prepix: cannot open DIR file C:\\PCB\\CONF0\\DIR2 (host {root}/PCB/CONF0/DIR2): No such "
       "file "
       "or directory; named in C:\\PCB\\CONF0\\DIR.LST record 2\n"},
      {"temp file a folder",
       [](BoardBuilder& b) { testing_util::makeDirs(b.host("C:\\PCB\\$_$.$$$")); }, 99,
       "prepix: cannot write the temp file C:\\PCB\\$_$.$$$ (host {root}/PCB/$_$.$$$): is a "
       "folder; "
       "named in C:\\PCB\\CONF0\\DIR.LST record 1\n"},
  };
  expectEach(PREPIX_PATH, cases);
}

TEST(PrepixDiagnostics, ConfigurationByHostPathAndHelp) {
  testing_util::ScopedTempDir dir;
  BoardBuilder board(dir.path());
  board.conference(smallConference()).write();
  std::filesystem::rename(board.host("C:\\TALLIX.CFG"), dir.path() + "/PCB/my.cfg");
  // From another folder, with the board mapped: the host path is taken as it is.
  RunResult r = testing_util::runProgram(PREPIX_PATH, {dir.path() + "/PCB/my.cfg"}, "/",
                                         {{"TALLIX_DRIVES", board.driveMapText()}}, 60);
  EXPECT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_EQ("", r.err);
  EXPECT_TRUE(testing_util::fileExists(board.host("C:\\PCB\\CONF0\\DIR1.TLX")));

  for (const char* arg : {"-h", "--help", "/?"}) {
    // No environment is passed: help needs neither a board nor a drive map. All three spellings
    // must exit 0 with the usage line on standard output.
    RunResult help = testing_util::runProgram(PREPIX_PATH, {arg}, dir.path(), {}, 60);
    EXPECT_EQ(0, help.exitCode) << arg;
    EXPECT_NE(std::string::npos, help.out.find("Usage: prepix [CONFIG]")) << arg;
  }
}

}  // namespace

namespace {

// TALLIX_DRIVES naming a folder that is not there says so in every line
// that resolves through it; a relative folder is refused by every program.
TEST(DriveMapDiagnostics, MissingAndRelativeFoldersAreNamed) {
  testing_util::ScopedTempDir dir;
  BoardBuilder board(dir.path());
  board.conference(smallConference()).write();
  // C: is mapped to a folder that does not exist. In place of a host path, the message names the
  // mapping and says the folder is absent; the exit code stays 3, as for a missing PCBOARD.DAT.
  RunResult r = testing_util::runProgram(
      TALLIX_PATH, {}, dir.path(),
      {{"TALLIX_DRIVES", "C=" + dir.path() + "/nowhere"}, {"TERM", ""}}, 60);
  EXPECT_EQ(3, r.exitCode);
  EXPECT_EQ("tallix: cannot open PCBOARD.DAT C:\\PCB\\PCBOARD.DAT (drive C: is " + dir.path() +
                "/nowhere in TALLIX_DRIVES, and there is no such folder): No such file or "
                "directory; in the PCBoard directory of TALLIX.CFG\n",
            r.err);

  for (const char* program : {TALLIX_PATH, PREPIX_PATH, PCBVIEW_PATH}) {
    SCOPED_TRACE(program);
    // The program's file name picks the arguments and exit code, and it prefixes both expected
    // lines.
    std::string name = std::filesystem::path(program).filename().string();
    std::vector<std::string> args;
    // pcbview is given a file to read, as its other tests give it.
    if (name == "pcbview") args.push_back("C:\\PCB\\DIRMENU0");
    RunResult rel = testing_util::runProgram(
        program, args, dir.path(), {{"TALLIX_DRIVES", "D=/srv;C=srv/bbs/c"}, {"TERM", ""}}, 60);
    // tallix refuses the malformed map with 78; prepix and pcbview refuse it with 1.
    EXPECT_EQ(name == "tallix" ? 78 : 1, rel.exitCode);
    EXPECT_EQ(name +
                  ": TALLIX_DRIVES is malformed: the host folder in \"C=srv/bbs/c\" is relative; "
                  "it must start with / (a relative one depends on the folder the program is "
                  "started in)\n" +
                  name + ": expected items like C=/srv/bbs/c;D=/srv/bbs/cdrom\n",
              rel.err);
  }
}

// pcbview, given a DOS path with no drive mapped, explains the map as tallix
// and prepix do.
TEST(DriveMapDiagnostics, PcbviewGivesTheUnsetMapHint) {
  testing_util::ScopedTempDir dir;
  // TALLIX_DRIVES is absent, so C: is the empty temporary folder. C:\PCB is not there, which gives
  // the "no folder" reason followed by the same hint tallix prints.
  RunResult r = testing_util::runProgram(PCBVIEW_PATH, {"--plain", "C:\\PCB\\DIRMENU0"}, dir.path(),
                                         {{"TERM", ""}}, 60);
  EXPECT_EQ(1, r.exitCode);
  EXPECT_EQ(withRoot("pcbview: cannot read C:\\PCB\\DIRMENU0 (no folder C:\\PCB on the host, "
                     "nothing like it in {root}): No such file or directory\n"
                     "pcbview: TALLIX_DRIVES is not set, so drive C: is the current folder "
                     "({root}); map the board's drives, for example TALLIX_DRIVES='C=/srv/bbs/c'\n",
                     dir.path()),
            r.err);
}

}  // namespace
