// End-to-end runs of the built prepix on fixture boards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/test_util.h"

namespace {

using testing_util::BoardBuilder;
using testing_util::BoardConference;
using testing_util::RunResult;
using testing_util::ScopedTempDir;

// Texts as Prepix writes them.
const std::string kHead =
    "\nPrepix 1.00 - Prepares your DIRs for Tallix\n"
    "Written by Brannoc, for the sysops who run Tallix\n"
    "\n\n";
const std::string kUsage =
    "\nPrepix 1.00 - Prepares your DIRs for Tallix\n"
    "Written by Brannoc, for the sysops who run Tallix\n"
    "\n"
    "Usage:    PREPIX TALLIX.CFG\n\n"
    "\n"
    "Please check your command line and try again...\n"
    "\n";
const std::string kClosing =
    "\n\nYour DIRn files have been prepared for use with Tallix...\n"
    "They can be found in the same directories as your old DIR files.\n"
    "After checking them for correctness, you can delete your old\n"
    "and rename the DIRn.TLX files to DIRn. files.  If you've made\n"
    "the necessary changes to TALLIX.CFG, you're all done with the\n"
    "hard part!!\n\n";

// "Processing: %-35s" for a path of 11 characters ("C:\PCB\DIRn"), ended
// by a line end: the tests read prepix's output through a pipe, not a
// terminal, where it ends in a carriage return.
std::string progress(const std::string& dirPath11) {
  return "Processing: " + dirPath11 + std::string(24, ' ') + "\n";
}

std::string renameTexts(const std::string& temp, const std::string& target) {
  return "\n\nPrepix was attempting to rename " + temp + " to " + target +
         "\n\nABORTING... please write down the message you see above,\n"
         "and notify the author, Brannoc.  Thanks...\n\n\n";
}

// File entries: name in 0-11, blank, size ending at 20, two blanks, date in
// 23-30, two blanks, description from 33.
//                          0         1         2         3
//                          0123456789012345678901234567890123
const std::string kEntry1 = "GAME1.ZIP       12345  01-02-93  A game";
const std::string kEntry2 = "TOOLS.ARC         987  11-25-91  Some tools";
const std::string kMore = std::string(31, ' ') + "| second line";

struct DirCase {
  std::string dosPath;
  std::string content;    // the DIR file
  std::string companion;  // the .TLX file
  bool progress;          // whether "Processing: ..." is written
};

// Every kind of DIR file in one conference; companions written by hand.
std::vector<DirCase> dirCases() {
  auto include = [](const std::string& n) { return "%C:\\PCB\\DIR" + n + ".HDR\r\n"; };
  // clang-format off
  return {
      {"C:\\PCB\\DIR1",
       "  Welcome to the Sample BBS\r\n"
       "*** Games ***\r\n"
       "\r\n" +
       kEntry1 + "\r\n" +
       kMore + "\r\n" +
       kEntry2 + "\r\n",
       include("1") +
       kEntry1 + "\r\n" +
       kMore + "\r\n" +
       kEntry2 + "\r\n",
       true},
      // An old include line goes; the header lines after it stay.
      {"C:\\PCB\\DIR2",
       "%C:\\PCB\\OLD.HDR\r\n"
       "  Games header\r\n" +
       kEntry1 + "\r\n",
       include("2") +
       "  Games header\r\n" +
       kEntry1 + "\r\n",
       true},
      // Neither an include line nor an entry.
      {"C:\\PCB\\DIR3",
       "  Nothing here yet\r\n"
       "@X0FColour line\r\n",
       include("3"),
       false},
      // A '%' line without the drive form and an '@' line of entry shape are header lines.
      {"C:\\PCB\\DIR4",
       "%PCB\\OLD.HDR\r\n"
       "@" + kEntry1.substr(1) + "\r\n" +
       kEntry2 + "\r\n",
       include("4") +
       kEntry2 + "\r\n",
       true},
      // A header line of entry shape is the first entry.
      {"C:\\PCB\\DIR5",
       "  Welcome\r\n"
       "New uploads  for week  of March  1993\r\n"
       "  Header\r\n" +
       kEntry1 + "\r\n",
       include("5") +
       "New uploads  for week  of March  1993\r\n"
       "  Header\r\n" +
       kEntry1 + "\r\n",
       true},
      // Nothing after an end-of-file mark.
      {"C:\\PCB\\DIR6",
       kEntry1 + "\r\n" +
       kEntry2 + "\r\n"
       "\x1A" + kEntry1 + "\r\n",
       include("6") +
       kEntry1 + "\r\n" +
       kEntry2 + "\r\n",
       true},
      // LF-only lines get CR LF; a lone CR goes; a mark inside a line ends it there.
      {"C:\\PCB\\DIR7",
       "  Head\n" +
       kEntry1 + "\n"
       "A\rB\n"
       "PART\x1Arest\r\n",
       include("7") +
       kEntry1 + "\r\n"
       "AB\r\n"
       "PART",
       true},
      // A header line of 164 characters is one line: its tail is no entry.
      {"C:\\PCB\\DIR8",
       std::string(124, '-') + kEntry1 + "\r\n" +
       kEntry2 + "\r\n" +
       kEntry1 + std::string(150, 'x') + "\r\n",
       include("8") +
       kEntry2 + "\r\n" +
       kEntry1 + std::string(150, 'x') + "\r\n",
       true},
      {"C:\\PCB\\DIR9", "", include("9"), false},
  };
  // clang-format on
}

class PrepixTest : public testing::Test {
 protected:
  PrepixTest() : board(dir.path()) {}

  // One conference whose DIR.LST lists `dirs`.
  void addConference(const std::vector<DirCase>& dirs, const std::string& menu = "C:\\PCB\\MENU1",
                     const std::string& dirList = "C:\\PCB\\DIR.LST") {
    BoardConference conference{"MAIN", menu, dirList, {}};
    for (const auto& d : dirs) conference.dirs.push_back({d.dosPath, {"Files", d.content}});
    board.conference(conference);
  }

  RunResult run(const std::vector<std::string>& args = {}) {
    return testing_util::runProgram(PREPIX_PATH, args, board.root(),
                                    {{"TALLIX_DRIVES", board.driveMapText()}});
  }

  std::string read(const std::string& dosPath) {
    return testing_util::readFile(board.host(dosPath));
  }

  ScopedTempDir dir;
  BoardBuilder board;
};

TEST_F(PrepixTest, CompanionsAreByteExact) {
  auto cases = dirCases();
  addConference(cases);
  board.write();
  board.writeDos("C:\\PCB\\DIR1.TLX", "a stale companion\r\n");  // deleted and written anew

  RunResult r = run();
  EXPECT_EQ(0, r.exitCode);
  std::string expectedOut = kHead;
  for (const auto& c : cases)
    if (c.progress) expectedOut += progress(c.dosPath);
  EXPECT_EQ(expectedOut + kClosing, r.out);
  EXPECT_EQ("", r.err);
  for (const auto& c : cases) {
    EXPECT_EQ(c.companion, read(c.dosPath + ".TLX")) << c.dosPath;
    EXPECT_EQ(c.content, read(c.dosPath)) << c.dosPath << " was changed";
  }
  EXPECT_FALSE(testing_util::fileExists(board.host("C:\\PCB\\$_$.$$$")));
}

TEST_F(PrepixTest, RunningAgainOverRenamedCompanionsGivesTheSameCompanions) {
  auto cases = dirCases();
  addConference(cases);
  board.write();
  ASSERT_EQ(0, run().exitCode);
  for (const auto& c : cases)
    std::filesystem::rename(board.host(c.dosPath + ".TLX"), board.host(c.dosPath));

  RunResult r = run();
  EXPECT_EQ(0, r.exitCode);
  // Every DIR now opens with an include line, so every one shows progress.
  std::string expectedOut = kHead;
  for (const auto& c : cases) expectedOut += progress(c.dosPath);
  EXPECT_EQ(expectedOut + kClosing, r.out);
  for (const auto& c : cases) {
    EXPECT_EQ(c.companion, read(c.dosPath + ".TLX")) << c.dosPath;
    EXPECT_EQ(0u, read(c.dosPath).rfind("%" + c.dosPath + ".HDR\r\n", 0)) << c.dosPath;
  }
}

TEST_F(PrepixTest, SharedMenuPathOnceAndRepeatedDirTwice) {
  const std::string dirText = "  Head\r\n" + kEntry1 + "\r\n";
  DirCase dir1{"C:\\PCB\\DIR1", dirText, "%C:\\PCB\\DIR1.HDR\r\n" + kEntry1 + "\r\n", true};
  addConference({dir1});
  // Same menu file (DOS names ignore case): skipped, so its missing DIR.LST is never opened.
  addConference({}, "c:\\pcb\\menu1", "C:\\PCB\\GONE.LST");
  addConference({dir1}, "C:\\PCB\\MENU3", "C:\\PCB\\DIR3.LST");
  board.write();
  std::filesystem::remove(board.host("C:\\PCB\\GONE.LST"));

  RunResult r = run();
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ(kHead + progress("C:\\PCB\\DIR1") + progress("C:\\PCB\\DIR1") + kClosing, r.out);
  EXPECT_EQ(dir1.companion, read("C:\\PCB\\DIR1.TLX"));
}

// Every way a run ends, on a board of one conference with DIR1 and DIR2.
TEST_F(PrepixTest, ExitCodesAndTexts) {
  using Setup = std::function<void(BoardBuilder&)>;
  auto remove = [](const std::string& dosPath) {
    return [dosPath](BoardBuilder& b) { std::filesystem::remove(b.host(dosPath)); };
  };
  auto replace = [](const std::string& dosPath, const std::string& bytes) {
    return [dosPath, bytes](BoardBuilder& b) { b.writeDos(dosPath, bytes); };
  };
  const std::string longDir(90, 'L');
  const std::string rec =
      testing_util::conferenceRecord("MAIN", "C:\\PCB\\MENU1", "C:\\PCB\\DIR.LST");
  std::string dirList501;
  for (int i = 0; i < 501; ++i) dirList501 += testing_util::dirListRecord("C:\\PCB\\DIR1", "Files");
  const std::string both = kHead + progress("C:\\PCB\\DIR1") + progress("C:\\PCB\\DIR2") + kClosing;

  struct Case {
    const char* what;
    Setup setup;
    std::vector<std::string> args;
    int code;
    std::string out;
    std::string err;
  } cases[] = {
      {"no argument and no TALLIX.CFG", remove("C:\\TALLIX.CFG"), {}, 98, kUsage, ""},
      {"named configuration missing",
       nullptr,
       {"NOPE.CFG"},
       99,
       "Cannot open configuration file",
       ""},
      {"no PCBOARD.DAT",
       remove("C:\\PCB\\PCBOARD.DAT"),
       {},
       99,
       "Cannot open PCBoard.dat file!\n",
       ""},
      {"PCBOARD.DAT of 30 lines",
       replace("C:\\PCB\\PCBOARD.DAT", testing_util::pcboardDat("C:\\PCB\\CNAMES", 30)),
       {},
       99,
       "Cannot open CNAMES.@@@ file",
       ""},
      {"no CNAMES.@@@", remove("C:\\PCB\\CNAMES.@@@"), {}, 99, "Cannot open CNAMES.@@@ file", ""},
      {"CNAMES.@@@ of one byte",
       replace("C:\\PCB\\CNAMES.@@@", "\x24"),
       {},
       96,
       "Unable to read CNAMES.@@@ file",
       ""},
      {"record size below 548",
       replace("C:\\PCB\\CNAMES.@@@", testing_util::conferenceFile({rec}, 100)),
       {},
       96,
       "Unable to read CNAMES.@@@ file",
       ""},
      {"1001 conferences",
       replace("C:\\PCB\\CNAMES.@@@",
               testing_util::conferenceFile(std::vector<std::string>(1001, rec))),
       {},
       95,
       "Exceeded Max Conference Limit!",
       ""},
      {"501 directories",
       replace("C:\\PCB\\DIR.LST", dirList501),
       {},
       94,
       kHead + "Exceeded Max Directory Limit!",
       ""},
      {"no DIR.LST", remove("C:\\PCB\\DIR.LST"), {}, 99, kHead + "Cannot open DIR.LST file!", ""},
      {"no DIR2",
       remove("C:\\PCB\\DIR2"),
       {},
       99,
       kHead + progress("C:\\PCB\\DIR1") + "Cannot open C:\\PCB\\DIR2",
       ""},
      {"temp path is a folder",
       [](BoardBuilder& b) { testing_util::makeDirs(b.host("C:\\PCB\\$_$.$$$")); },
       {},
       99,
       kHead + "\n\nCannot open C:\\PCB\\$_$.$$$\n",
       ""},
      {"read-only old companion",
       [](BoardBuilder& b) {
         b.writeDos("C:\\PCB\\DIR1.TLX", "old\r\n");
         ::chmod(b.host("C:\\PCB\\DIR1.TLX").c_str(), 0444);
       },
       {},
       99,
       kHead + progress("C:\\PCB\\DIR1") + renameTexts("C:\\PCB\\$_$.$$$", "C:\\PCB\\DIR1.TLX"),
       "There was a problem renaming the temp file : Permission denied\n"},
      {"CNAMES.@@@ with only its header",
       replace("C:\\PCB\\CNAMES.@@@", testing_util::conferenceFile({})),
       {},
       0,
       kHead + kClosing,
       ""},
      {"empty DIR.LST", replace("C:\\PCB\\DIR.LST", ""), {}, 0, kHead + kClosing, ""},
      {"DIR.LST without a whole record",
       replace("C:\\PCB\\DIR.LST", std::string(95, ' ')),
       {},
       0,
       kHead + kClosing,
       ""},
      {"lower-case argument",
       [](BoardBuilder& b) {
         std::filesystem::rename(b.host("C:\\TALLIX.CFG"), b.host("C:\\PCB\\MY.CFG"));
       },
       {"c:\\pcb\\my.cfg"},
       0,
       both,
       ""},
      {"configuration path over 81 characters",
       [longDir](BoardBuilder& b) {
         testing_util::makeDirs(b.host("C:\\" + longDir));
         std::filesystem::rename(b.host("C:\\TALLIX.CFG"),
                                 b.host("C:\\" + longDir + "\\TALLIX.CFG"));
       },
       {"C:\\" + longDir + "\\TALLIX.CFG"},
       0,
       both,
       ""},
      // Read as text, as far as it goes: CR dropped, trimmed and upper-cased.
      {"short text configuration", replace("C:\\TALLIX.CFG", "c:\\pcb \r\n"), {}, 0, both, ""},
      {"end-of-file mark in the configuration",
       replace("C:\\TALLIX.CFG", std::string("C:\\PCB\x1A") + "\\ELSEWHERE"),
       {},
       0,
       both,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir root;
    BoardBuilder b(root.path());
    BoardConference conference{"MAIN", "C:\\PCB\\MENU1", "C:\\PCB\\DIR.LST", {}};
    conference.dirs.push_back({"C:\\PCB\\DIR1", {"Games", "  Head\r\n" + kEntry1 + "\r\n"}});
    conference.dirs.push_back({"C:\\PCB\\DIR2", {"Tools", kEntry2 + "\r\n"}});
    b.conference(conference);
    b.write();
    if (c.setup) c.setup(b);
    RunResult r = testing_util::runProgram(PREPIX_PATH, c.args, b.root(),
                                           {{"TALLIX_DRIVES", b.driveMapText()}});
    EXPECT_EQ(c.code, r.exitCode);
    EXPECT_EQ(c.out, r.out);
    // The texts above come first; a failure then adds its diagnostic line
    // (PrepixDiagnostics below).
    EXPECT_EQ(c.err, r.err.substr(0, c.err.size()));
    if (c.code == 0) {
      EXPECT_EQ(c.err, r.err);
    }
    if (c.code == 0 && c.out == both) {
      EXPECT_EQ("%C:\\PCB\\DIR1.HDR\r\n" + kEntry1 + "\r\n",
                testing_util::readFile(b.host("C:\\PCB\\DIR1.TLX")));
    }
  }
}

TEST_F(PrepixTest, ReadOnlyCompanionIsLeftAloneAndTheTempFileGoes) {
  addConference({{"C:\\PCB\\DIR1", "  Head\r\n" + kEntry1 + "\r\n", "", true}});
  board.write();
  board.writeDos("C:\\PCB\\DIR1.TLX", "old\r\n");
  ::chmod(board.host("C:\\PCB\\DIR1.TLX").c_str(), 0444);

  EXPECT_EQ(99, run().exitCode);
  EXPECT_EQ("old\r\n", read("C:\\PCB\\DIR1.TLX"));
  EXPECT_EQ("  Head\r\n" + kEntry1 + "\r\n", read("C:\\PCB\\DIR1"));
  EXPECT_FALSE(testing_util::fileExists(board.host("C:\\PCB\\$_$.$$$")));
}

// A folder on another file system, removed afterwards.
class OtherDeviceDir {
 public:
  OtherDeviceDir() {
    std::string tmpl = "/dev/shm/prepix-test-XXXXXX";
    if (::mkdtemp(tmpl.data())) path_ = tmpl;
  }
  ~OtherDeviceDir() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::permissions(path_ + "/DIR1.TLX", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

bool sameDevice(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

// DIR files on drive D:, another host file system than the PCBoard
// directory on C:: the companion is copied there instead of renamed.
TEST_F(PrepixTest, DirOnAnotherFileSystem) {
  OtherDeviceDir other;
  if (other.path().empty() || sameDevice(other.path(), dir.path()))
    GTEST_SKIP() << "no second file system for the temp folder";
  const std::string drives = board.driveMapText() + ";D=" + other.path();
  const std::string dirText = "  Head\r\n" + kEntry1 + "\r\n";
  const std::string companion = "%D:\\DIR1.HDR\r\n" + kEntry1 + "\r\n";
  BoardConference conference{"MAIN", "C:\\PCB\\MENU1", "C:\\PCB\\DIR.LST", {}};
  board.conference(conference);
  board.write();
  board.writeDos("C:\\PCB\\DIR.LST", testing_util::dirListRecord("D:\\DIR1", "Games"));
  testing_util::writeFile(other.path() + "/DIR1", dirText);
  testing_util::writeFile(other.path() + "/DIR1.TLX", "stale\r\n");
  const std::string head = kHead + "Processing: D:\\DIR1" + std::string(28, ' ') + "\n";

  RunResult r =
      testing_util::runProgram(PREPIX_PATH, {}, board.root(), {{"TALLIX_DRIVES", drives}});
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ(head + kClosing, r.out);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(companion, testing_util::readFile(other.path() + "/DIR1.TLX"));
  EXPECT_EQ(dirText, testing_util::readFile(other.path() + "/DIR1"));
  EXPECT_FALSE(testing_util::fileExists(board.host("C:\\PCB\\$_$.$$$")));

  // A read-only companion there is neither deleted nor replaced.
  testing_util::writeFile(other.path() + "/DIR1.TLX", "old\r\n");
  ::chmod((other.path() + "/DIR1.TLX").c_str(), 0444);
  r = testing_util::runProgram(PREPIX_PATH, {}, board.root(), {{"TALLIX_DRIVES", drives}});
  EXPECT_EQ(99, r.exitCode);
  EXPECT_EQ(head + renameTexts("C:\\PCB\\$_$.$$$", "D:\\DIR1.TLX"), r.out);
  EXPECT_EQ(
      "There was a problem renaming the temp file : Permission denied\n"
      "prepix: cannot rename the temp file C:\\PCB\\$_$.$$$ to D:\\DIR1.TLX (host " +
          other.path() + "/DIR1.TLX): Permission denied; the companion of D:\\DIR1\n",
      r.err);
  EXPECT_EQ("old\r\n", testing_util::readFile(other.path() + "/DIR1.TLX"));
  EXPECT_FALSE(testing_util::fileExists(board.host("C:\\PCB\\$_$.$$$")));
}

// "Processing: %-35s" and a line end for any path.
std::string progressOf(const std::string& dirPath) {
  return "Processing: " + dirPath + std::string(35 - dirPath.size(), ' ') + "\n";
}

std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// The closing texts after --install: each DIR file installed with the name
// its old text is kept under, then the counts.
std::string installClosing(const std::vector<std::pair<std::string, std::string>>& kept,
                           int preparedAlready) {
  std::string text = "\n\nYour DIRn files have been prepared for use with Tallix...\n";
  for (const auto& [dirPath, backup] : kept)
    text += "Installed " + dirPath + ", the old one kept as " + backup + "\n";
  return text + "Installed " + std::to_string(kept.size()) +
         " companions in place of their DIR files, each old DIR file kept as named above; " +
         std::to_string(preparedAlready) +
         " DIR files were prepared already and left alone.\n"
         "If you've made the necessary changes to TALLIX.CFG, you're all done with the\n"
         "hard part!!\n\n";
}

// Every file under `root` with its bytes (links read through).
std::map<std::string, std::string> contentsOf(const std::string& root) {
  std::map<std::string, std::string> all;
  for (const std::string& name : testing_util::treeFiles(root))
    all[name] = testing_util::readFile(root + "/" + name);
  return all;
}

// A board as sysops have it: a mixed-case folder (Amiga/Dir1), a backup of
// the sysop's own in another case (dir2.old), a DIR file on drive D:, and DIR
// files owned by the board's account. prepix gives each companion its DIR
// file's owner and mode; --install puts them in place under the host's own
// names, keeps the old DIR files as NAME.OLD (DIR2's as DIR2.OL1, beside the
// sysop's dir2.old), and run again changes nothing.
TEST_F(PrepixTest, InstallOnAMixedCaseBoardWithASecondDriveRunTwice) {
  ScopedTempDir driveD;
  const std::string c = board.root(), d = driveD.path();
  const std::string env = board.driveMapText() + ";D=" + d;
  const std::string dirText = "  Head\r\n" + kEntry1 + "\r\n";
  auto companion = [](const std::string& dirPath) {
    return "%" + dirPath + ".HDR\r\n" + kEntry1 + "\r\n";
  };
  board.conference({"MAIN", "C:\\PCB\\MENU1", "C:\\PCB\\DIR.LST", {}});
  board.write();
  const std::vector<std::string> dirPaths = {"C:\\PCB\\AMIGA\\DIR1", "C:\\PCB\\DIR2", "D:\\DIR3"};
  board.writeDos("C:\\PCB\\DIR.LST", testing_util::dirListRecord(dirPaths[0], "Amiga") +
                                         testing_util::dirListRecord(dirPaths[1], "Games") +
                                         testing_util::dirListRecord(dirPaths[2], "CD"));
  testing_util::makeDirs(c + "/PCB/Amiga");
  const std::string hosts[] = {c + "/PCB/Amiga/Dir1", c + "/PCB/DIR2", d + "/DIR3"};
  for (const std::string& host : hosts) testing_util::writeFile(host, dirText);
  testing_util::writeFile(c + "/PCB/dir2.old", "the sysop's own backup\r\n");
  const bool root = ::geteuid() == 0;  // only root gives a file away
  ASSERT_EQ(0, ::chmod(hosts[0].c_str(), 0664));
  ASSERT_EQ(0, ::chmod(hosts[1].c_str(), 0640));
  if (root) {
    ASSERT_EQ(0, ::chown(hosts[0].c_str(), 4321, 4322));
  }
  auto expectOwnerAndMode = [&](const std::string& path, mode_t mode, bool board) {
    struct stat st {};
    ASSERT_EQ(0, ::stat(path.c_str(), &st)) << path;
    EXPECT_EQ(mode, st.st_mode & 07777) << path;
    if (root && board) {
      EXPECT_EQ(4321u, st.st_uid) << path;
      EXPECT_EQ(4322u, st.st_gid) << path;
    }
  };
  std::string processing;
  for (const std::string& p : dirPaths) processing += progressOf(p);

  // Prepared only: the companions have their DIR files' owner and mode.
  RunResult r = testing_util::runProgram(PREPIX_PATH, {}, c, {{"TALLIX_DRIVES", env}});
  ASSERT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ("", r.err);
  expectOwnerAndMode(c + "/PCB/Amiga/DIR1.TLX", 0664, true);
  expectOwnerAndMode(c + "/PCB/DIR2.TLX", 0640, false);

  // The sysop's own dir2.old is kept: DIR2's old text goes to DIR2.OL1.
  const std::string installed = installClosing({{dirPaths[0], "C:\\PCB\\AMIGA\\DIR1.OLD"},
                                                {dirPaths[1], "C:\\PCB\\DIR2.OL1"},
                                                {dirPaths[2], "D:\\DIR3.OLD"}},
                                               0);
  const std::string leftAlone = installClosing({}, 3);
  for (const std::string& report : {installed, leftAlone}) {
    SCOPED_TRACE(report);
    r = testing_util::runProgram(PREPIX_PATH, {"--install"}, c, {{"TALLIX_DRIVES", env}});
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(kHead + processing + report, r.out);
    EXPECT_EQ("", r.err);
    for (size_t i = 0; i < dirPaths.size(); ++i)
      EXPECT_EQ(companion(dirPaths[i]), testing_util::readFile(hosts[i])) << hosts[i];
    EXPECT_EQ((std::set<std::string>{"Dir1", "Dir1.OLD"}), namesIn(c + "/PCB/Amiga"));
    EXPECT_EQ(dirText, testing_util::readFile(c + "/PCB/Amiga/Dir1.OLD"));
    EXPECT_EQ("the sysop's own backup\r\n", testing_util::readFile(c + "/PCB/dir2.old"));
    EXPECT_EQ((std::set<std::string>{"DIR3", "DIR3.OLD"}), namesIn(d));
    EXPECT_EQ(dirText, testing_util::readFile(d + "/DIR3.OLD"));
    std::set<std::string> pcb = namesIn(c + "/PCB");
    for (const char* absent : {"DIR2.OLD", "DIR2.TLX", "$_$.$$$"}) EXPECT_FALSE(pcb.count(absent));
    EXPECT_EQ(dirText, testing_util::readFile(c + "/PCB/DIR2.OL1"));
    expectOwnerAndMode(hosts[0], 0664, true);
    expectOwnerAndMode(c + "/PCB/Amiga/Dir1.OLD", 0664, true);
    expectOwnerAndMode(hosts[1], 0640, false);
  }
}

// A board of one conference whose DIR.LST lists DIR1, DIR2 and DIR3 in
// C:\PCB, for the refusals below.
void writeThreeDirBoard(BoardBuilder& b) {
  b.conference({"MAIN",
                "C:\\PCB\\MENU1",
                "C:\\PCB\\DIR.LST",
                {{"C:\\PCB\\DIR1", {"Games", "  Head\r\n" + kEntry1 + "\r\n"}},
                 {"C:\\PCB\\DIR2", {"Tools", kEntry2 + "\r\n"}},
                 {"C:\\PCB\\DIR3", {"More", kEntry1 + "\r\n"}}}});
  b.write();
}

void listDirs(BoardBuilder& b, const std::vector<std::string>& dirPaths) {
  std::string records;
  for (const std::string& p : dirPaths) records += testing_util::dirListRecord(p, "Files");
  b.writeDos("C:\\PCB\\DIR.LST", records);
}

// An output of prepix that is a file it reads is refused before anything is
// written: the board stays byte for byte as it was, no temp file is left,
// and standard error names the file, its host path and both roles.
TEST(PrepixGuardTest, OutputOverAnInputIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    std::function<void(BoardBuilder&)> setup;
    std::vector<std::string> args;
    std::string output;      // its DOS path
    std::string outputRole;  // as standard error gives it
    std::string inputRole;   // and its path
  } cases[] = {
      {"a DIR file named as another's companion",
       [](BoardBuilder& b) {
         b.writeDos("C:\\PCB\\DIR1.TLX", kEntry2 + "\r\n");
         listDirs(b, {"C:\\PCB\\DIR1", "C:\\PCB\\DIR1.TLX"});
       },
       {},
       "C:\\PCB\\DIR1.TLX",
       "the companion of C:\\PCB\\DIR1 named in C:\\PCB\\DIR.LST record 1",
       "DIR file named in C:\\PCB\\DIR.LST record 2 (C:\\PCB\\DIR1.TLX)"},
      {"a companion linked to the DIR.LST",
       [](BoardBuilder& b) {
         std::filesystem::create_symlink("DIR.LST", b.host("C:\\PCB\\DIR2.TLX"));
       },
       {},
       "C:\\PCB\\DIR2.TLX",
       "the companion of C:\\PCB\\DIR2 named in C:\\PCB\\DIR.LST record 2",
       "DIR.LST of conference 'MAIN' (C:\\PCB\\DIR.LST)"},
      {"a companion hard-linked to TALLIX.CFG",
       [](BoardBuilder& b) {
         std::filesystem::create_hard_link(b.host("C:\\TALLIX.CFG"), b.host("C:\\PCB\\DIR3.TLX"));
       },
       {},
       "C:\\PCB\\DIR3.TLX",
       "the companion of C:\\PCB\\DIR3 named in C:\\PCB\\DIR.LST record 3",
       "the configuration file (TALLIX.CFG)"},
      {"a DIR file named as the temp file",
       [](BoardBuilder& b) {
         b.writeDos("C:\\PCB\\$_$.$$$", kEntry2 + "\r\n");
         listDirs(b, {"C:\\PCB\\DIR1", "C:\\PCB\\$_$.$$$"});
       },
       {},
       "C:\\PCB\\$_$.$$$",
       "the temp file",
       "DIR file named in C:\\PCB\\DIR.LST record 2 (C:\\PCB\\$_$.$$$)"},
      {"--install over the DIR.LST named as a DIR file",
       [](BoardBuilder& b) {
         listDirs(b, {"C:\\PCB\\DIR1", "C:\\PCB\\DIR.LST"});
       },
       {"--install"},
       "C:\\PCB\\DIR.LST",
       "DIR file C:\\PCB\\DIR.LST named in C:\\PCB\\DIR.LST record 2, which --install replaces",
       "DIR.LST of conference 'MAIN' (C:\\PCB\\DIR.LST)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir root;
    BoardBuilder b(root.path());
    writeThreeDirBoard(b);
    c.setup(b);
    const auto before = contentsOf(root.path());
    RunResult r = testing_util::runProgram(PREPIX_PATH, c.args, root.path(),
                                           {{"TALLIX_DRIVES", b.driveMapText()}});
    EXPECT_EQ(99, r.exitCode);
    EXPECT_EQ(kHead + "\n\nRefusing to write " + c.output + "\n", r.out);
    EXPECT_EQ("prepix: refusing to write " + c.outputRole + ": " + c.output + " (host " +
                  b.host(c.output) + "): it is " + c.inputRole + ", which prepix reads\n",
              r.err);
    EXPECT_EQ(before, contentsOf(root.path()));
  }
}

// --install keeps every DIR file's old text on the board: as NAME.OLD, or,
// where that name is taken, as the first free of NAME.OL1 to NAME.OL9, each
// named on standard output; the sysop's own files stay as they were.
TEST_F(PrepixTest, InstallKeepsEveryOldDirFileUnderAFreeName) {
  writeThreeDirBoard(board);
  const auto before = contentsOf(board.root());
  board.writeDos("C:\\PCB\\DIR1.OLD", "sysop's note from 1994\r\n");
  board.writeDos("C:\\PCB\\DIR2.OLD", "an older backup\r\n");
  board.writeDos("C:\\PCB\\DIR2.OL1", "an even older one\r\n");

  RunResult r = run({"--install"});
  ASSERT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ(kHead + progress("C:\\PCB\\DIR1") + progress("C:\\PCB\\DIR2") +
                progress("C:\\PCB\\DIR3") +
                installClosing({{"C:\\PCB\\DIR1", "C:\\PCB\\DIR1.OL1"},
                                {"C:\\PCB\\DIR2", "C:\\PCB\\DIR2.OL2"},
                                {"C:\\PCB\\DIR3", "C:\\PCB\\DIR3.OLD"}},
                               0),
            r.out);
  EXPECT_EQ("", r.err);
  EXPECT_EQ("sysop's note from 1994\r\n", read("C:\\PCB\\DIR1.OLD"));
  EXPECT_EQ("an older backup\r\n", read("C:\\PCB\\DIR2.OLD"));
  EXPECT_EQ("an even older one\r\n", read("C:\\PCB\\DIR2.OL1"));
  EXPECT_EQ(before.at("PCB/DIR1"), read("C:\\PCB\\DIR1.OL1"));
  EXPECT_EQ(before.at("PCB/DIR2"), read("C:\\PCB\\DIR2.OL2"));
  EXPECT_EQ(before.at("PCB/DIR3"), read("C:\\PCB\\DIR3.OLD"));
  EXPECT_EQ("%C:\\PCB\\DIR1.HDR\r\n" + kEntry1 + "\r\n", read("C:\\PCB\\DIR1"));
}

// A DIR file --install cannot replace safely, listed after DIR files it
// could: the install is refused before the first of them is replaced.
TEST(PrepixGuardTest, InstallRefusedAheadLeavesEveryDirFileInPlace) {
  struct Case {
    const char* what;
    std::function<void(BoardBuilder&)> setup;
    std::string reason;
  } cases[] = {
      {"no free backup name",
       [](BoardBuilder& b) {
         b.writeDos("C:\\PCB\\DIR3.OLD", "kept\r\n");
         for (char n = '1'; n <= '9'; ++n)
           b.writeDos(std::string("C:\\PCB\\DIR3.OL") + n, "kept\r\n");
       },
       "DIR3.OLD and DIR3.OL1 to DIR3.OL9 are all taken"},
      {"a read-only DIR file",
       [](BoardBuilder& b) { ::chmod(b.host("C:\\PCB\\DIR3").c_str(), 0444); }, "read-only"},
      {"a DIR file that is a symbolic link",
       [](BoardBuilder& b) {
         testing_util::makeDirs(b.host("C:\\STORE"));
         std::filesystem::rename(b.host("C:\\PCB\\DIR3"), b.host("C:\\STORE\\DIR3"));
         std::filesystem::create_symlink("../STORE/DIR3", b.host("C:\\PCB\\DIR3"));
       },
       "a symbolic link; put the companion in place of the file it names by hand"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir root;
    BoardBuilder b(root.path());
    writeThreeDirBoard(b);
    c.setup(b);
    const auto before = contentsOf(root.path());
    RunResult r = testing_util::runProgram(PREPIX_PATH, {"--install"}, root.path(),
                                           {{"TALLIX_DRIVES", b.driveMapText()}});
    EXPECT_EQ(99, r.exitCode);
    EXPECT_EQ(kHead + progress("C:\\PCB\\DIR1") + progress("C:\\PCB\\DIR2") +
                  progress("C:\\PCB\\DIR3") +
                  "\n\nCannot install C:\\PCB\\DIR3.TLX\nNothing was installed.\n",
              r.out);
    EXPECT_EQ("prepix: refusing to put C:\\PCB\\DIR3.TLX in place of C:\\PCB\\DIR3 (host " +
                  b.host("C:\\PCB\\DIR3") + "): " + c.reason +
                  "; named in C:\\PCB\\DIR.LST record 3\n",
              r.err);
    // Every file as it was; only the companions were added.
    auto after = contentsOf(root.path());
    for (const char* companion : {"PCB/DIR1.TLX", "PCB/DIR2.TLX", "PCB/DIR3.TLX"})
      EXPECT_EQ(1u, after.erase(companion)) << companion;
    EXPECT_EQ(before, after);
  }
}

// A folder no one may write into while this lives: without write permission,
// and for root, who writes anyway, marked immutable where the file system
// allows it. `reason` is what the host then says to a rename into it.
class UnwritableFolder {
 public:
  explicit UnwritableFolder(std::string path) : path_(std::move(path)) {
    if (::geteuid() != 0) {
      ok_ = ::chmod(path_.c_str(), 0555) == 0;
      reason = "Permission denied";
      return;
    }
    ok_ = setImmutable(true);
    reason = "Operation not permitted";
  }
  ~UnwritableFolder() {
    if (::geteuid() == 0)
      setImmutable(false);
    else
      ::chmod(path_.c_str(), 0755);
  }
  bool ok() const { return ok_; }
  std::string reason;

 private:
  bool setImmutable(bool on) {
    int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
  }
  std::string path_;
  bool ok_ = false;
};

// A DIR file prepix cannot read, or whose folder it cannot write (a CD-ROM):
// the run ends as before, without a temp file left, unless TALLIX.INI says
// unreadable-dir-files = skip: then one line on standard error for it, and
// the rest of the board is prepared.
TEST_F(PrepixTest, UnreadableDirFileAndUnwritableFolder) {
  const std::string skip = "[run]\r\nunreadable-dir-files = skip\r\n";
  struct Case {
    const char* what;
    bool missing;  // DIR2 missing, else in a folder prepix cannot write
    std::string settings;
    int code;
    std::string out;
    std::string err;
  } cases[] = {
      {"missing, stop", true, "", 99,
       kHead + progress("C:\\PCB\\DIR1") + "Cannot open C:\\PCB\\DIR2",
       "prepix: cannot open DIR file C:\\PCB\\DIR2 (host %ROOT%/PCB/DIR2): No such file or "
       "directory; named in C:\\PCB\\DIR.LST record 2\n"},
      {"missing, skip", true, skip, 0,
       kHead + progress("C:\\PCB\\DIR1") + progress("C:\\PCB\\DIR3") + kClosing,
       "prepix: skipping DIR file C:\\PCB\\DIR2 (host %ROOT%/PCB/DIR2): No such file or "
       "directory; named in C:\\PCB\\DIR.LST record 2 ([run] unreadable-dir-files = skip)\n"},
      {"unwritable folder, stop", false, "", 99,
       kHead + progress("C:\\PCB\\DIR1") + progressOf("C:\\PCB\\CD\\DIR2") +
           renameTexts("C:\\PCB\\$_$.$$$", "C:\\PCB\\CD\\DIR2.TLX"),
       "There was a problem renaming the temp file : Permission denied\n"
       "prepix: cannot rename the temp file C:\\PCB\\$_$.$$$ to C:\\PCB\\CD\\DIR2.TLX (host "
       "%ROOT%/PCB/CD/DIR2.TLX): %REASON%; the companion of C:\\PCB\\CD\\DIR2\n"},
      {"unwritable folder, skip", false, skip, 0,
       kHead + progress("C:\\PCB\\DIR1") + progress("C:\\PCB\\DIR3") + kClosing,
       "prepix: skipping DIR file C:\\PCB\\CD\\DIR2 (host %ROOT%/PCB/CD/DIR2): its folder "
       "cannot take its companion (%REASON%); named in C:\\PCB\\DIR.LST record 2 ([run] "
       "unreadable-dir-files = skip)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir root;
    BoardBuilder b(root.path());
    std::string dir2 = c.missing ? "C:\\PCB\\DIR2" : "C:\\PCB\\CD\\DIR2";
    b.conference({"MAIN",
                  "C:\\PCB\\MENU1",
                  "C:\\PCB\\DIR.LST",
                  {{"C:\\PCB\\DIR1", {"Games", kEntry1 + "\r\n"}},
                   {dir2, {"CD", kEntry2 + "\r\n"}},
                   {"C:\\PCB\\DIR3", {"Tools", kEntry2 + "\r\n"}}}});
    if (!c.settings.empty()) b.settings(c.settings);
    b.write();
    if (c.missing) std::filesystem::remove(b.host(dir2));
    std::optional<UnwritableFolder> cd;
    if (!c.missing) {
      cd.emplace(b.host("C:\\PCB\\CD"));
      if (!cd->ok()) {
        ADD_FAILURE() << "cannot make a folder unwritable here";
        continue;
      }
    }
    RunResult r = testing_util::runProgram(PREPIX_PATH, {}, root.path(),
                                           {{"TALLIX_DRIVES", b.driveMapText()}});
    std::string err = c.err;
    auto fill = [&](const std::string& mark, const std::string& value) {
      for (size_t at; (at = err.find(mark)) != std::string::npos;)
        err.replace(at, mark.size(), value);
    };
    fill("%ROOT%", root.path());
    if (cd) fill("%REASON%", cd->reason);
    cd.reset();
    EXPECT_EQ(c.code, r.exitCode);
    EXPECT_EQ(c.out, r.out);
    EXPECT_EQ(err, r.err);
    EXPECT_FALSE(testing_util::fileExists(b.host("C:\\PCB\\$_$.$$$")));
    EXPECT_EQ(c.code == 0, testing_util::fileExists(b.host("C:\\PCB\\DIR3.TLX")));
  }
}

}  // namespace

// Under every address-space limit from "cannot start" to "enough", with a
// DIR line long enough to need memory: a run completes or ends with 93 and
// "Memory Allocation Error!", the reason on standard error, no temp file
// left and every DIR file as it was. Never an abort.
TEST_F(PrepixTest, AnyMemoryLimitEndsWithTheAllocationExit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "sanitizer builds reserve more address space than any limit here";
#endif
  auto cases = dirCases();
  cases[0].content += kEntry1 + std::string(4 << 20, 'x') + "\r\n";
  addConference(cases);
  board.write();
  bool sawAllocationExit = false;
  for (int64_t kib = 2048; kib <= 64 * 1024; kib += 256) {
    SCOPED_TRACE("limit " + std::to_string(kib) + " KiB");
    RunResult r = testing_util::runProgram("/usr/bin/prlimit",
                                           {"--as=" + std::to_string(kib * 1024), PREPIX_PATH},
                                           board.root(), {{"TALLIX_DRIVES", board.driveMapText()}});
    if (r.exitCode == 127) continue;  // the loader could not map the program
    EXPECT_FALSE(testing_util::fileExists(board.host("C:\\PCB\\$_$.$$$")));
    for (const auto& c : cases) EXPECT_EQ(c.content, read(c.dosPath)) << c.dosPath;
    if (r.exitCode == 0) break;
    ASSERT_EQ(93, r.exitCode) << r.out << r.err;
    EXPECT_TRUE(r.out.ends_with("Memory Allocation Error!")) << r.out;
    EXPECT_NE(std::string::npos, r.err.find("prepix: a memory allocation failed")) << r.err;
    sawAllocationExit = true;
  }
  EXPECT_TRUE(sawAllocationExit);
}
