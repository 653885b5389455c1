// The file-area audit: the report's layout, and a board with download
// folders where every kind of difference is planted once or more, found by
// a run (the report file) and by tallix --audit (standard output, nothing
// written).
#include "counter/audit/file_area_audit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "common/settings_file.h"
#include "counter/plain_display.h"
#include "counter/plan/board_plan.h"
#include "counter/run_driver.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/test_util.h"

using counter::AuditFinding;
using counter::FindingKind;
using testing_util::BoardBuilder;
using testing_util::BoardConference;
using testing_util::dosText;
using testing_util::fileEntry;
using testing_util::readFile;
using testing_util::sundayEvening;

namespace {

TEST(AuditReport, LayoutOfEveryKindOfFinding) {
  counter::AuditReport report{"  The Night Owl  ", "Last Update: today", {}};
  report.conferences.push_back({0,
                                "Main Board",
                                {{FindingKind::Missing, "C:\\PCB\\DIR1", "GONE.ZIP", 0, 0, {}},
                                 {FindingKind::Size, "C:\\PCB\\DIR1", "OLD.ZIP", 1000, 1234, {}},
                                 {FindingKind::Unlisted, "C:\\FILES", "NEW.ZIP", 0, 0, {}}}});
  report.conferences.push_back(
      {7,
       "CD-ROM",
       {{FindingKind::NoFolder, "C:\\CD\\DIR1", "D:\\", 0, 0, "drive D: is not mapped"}}});
  EXPECT_EQ(
      "File-area audit: The Night Owl\r\n"
      "Last Update: today\r\n"
      "\r\n"
      "Conference 0: Main Board\r\n"
      "MISSING  C:\\PCB\\DIR1  GONE.ZIP\r\n"
      "SIZE     C:\\PCB\\DIR1  OLD.ZIP  1000  1234\r\n"
      "UNLISTED C:\\FILES  NEW.ZIP\r\n"
      "\r\n"
      "Conference 7: CD-ROM\r\n"
      "NOFOLDER C:\\CD\\DIR1  D:\\  drive D: is not mapped\r\n"
      "\r\n"
      "Totals: 1 missing, 1 size, 1 unlisted, 1 folder not found\r\n",
      counter::buildAuditReport(report));
}

TEST(AuditReport, NothingFound) {
  counter::AuditReport report{"", "", {}};
  EXPECT_EQ(
      "File-area audit\r\n"
      "\r\n"
      "No differences found.\r\n"
      "\r\n"
      "Totals: 0 missing, 0 size, 0 unlisted, 0 folders not found\r\n",
      counter::buildAuditReport(report));
  EXPECT_FALSE(report.totals().any());
}

TEST(AuditedEntry, OnlyLinesThatNameAFileAndStateASize) {
  struct Case {
    std::string_view line;
    bool audited;
  };
  const Case cases[] = {
      {"DOOM.ZIP     123456  01-01-95  A game", true},
      {"README         12  01-01-95  No extension", true},
      {"LONGNAME.TXT 7  01-01-95  Eight and three", true},
      {"A.B 1 12-31-99", true},
      {"ODD.  5  01-01-95  A trailing dot", true},
      {"Uploads  1995 and later", false},
      {"NODATE.ZIP   12  Described at once", false},
      {"BADDATE.ZIP  12  1-01-95  One digit short", false},
      {"DOOM.ZIP     12  01/01/95  Slashes", false},
      {"@X07", false},
      {"@X1F\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD", false},
      {"@X0B Filename       Size    Date", false},
      {"Welcome to the file area", false},
      {"Conference 1 - File Area 1", false},
      {"NINECHARS.ZIP 12  01-01-95  Base too long", false},
      {"NAME.ZIPX    12  01-01-95  Extension too long", false},
      {"A.B.C        12  01-01-95  Two dots", false},
      {".ZIP         12  01-01-95  No base", false},
      {"DOOM.ZIP", false},
      {"DOOM.ZIP\r", false},
      {"DOOM.ZIP  -5  01-01-95  No size", false},
      {" DOOM.ZIP  5  01-01-95  A continuation", false},
      {"|DOOM.ZIP  5", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.audited, counter::isAuditedEntry(c.line)) << c.line;
}

// One directory of the board: where its DIR file and its folder field are,
// what it lists, and what its folder holds on the host (a folder shared
// with the directory before it is filled once).
struct Row {
  int conference;
  std::string dirPath;
  std::string folderField;  // as DIR.LST holds it, blank-padded
  std::vector<std::pair<std::string, int64_t>> listed;
  std::string hostFolder;  // under drive C:, "" for none
  std::vector<std::pair<std::string, int64_t>> hostFiles;
};

// "Ärger.zip" as a Linux host spells it (UTF-8); code page 437 has Ä as 0x8E.
const std::string kUmlautName = "\xC3\x84rger.zip";

const std::vector<Row> kBoard = {
    // Present and the same size; missing; another size; another case on the
    // host; EXTRA.ZIP unlisted; hidden names and a sub-folder never count.
    {0,
     "C:\\PCB\\CONF0\\DIR1",
     "C:\\FILES\\GAMES",
     {{"DOOM.ZIP", 1000},
      {"GONE.ZIP", 500},
      {"BIGGER.ZIP", 100},
      {"MIXED.ZIP", 200},
      {"DVD.ISO", 5000000000}},
     "FILES/GAMES",
     {{"DOOM.ZIP", 1000},
      {"DVD.ISO", 5000000001},
      {"BIGGER.ZIP", 150},
      {"Mixed.zip", 200},
      {"EXTRA.ZIP", 10},
      {"SHARED.ZIP", 20},
      {".hidden", 1}}},
    // The same folder, spelt otherwise: SHARED.ZIP is listed here only.
    {0,
     "C:\\PCB\\CONF0\\DIR2",
     "c:\\files\\games\\",
     {{"SHARED.ZIP", 20}, {"LOST.ZIP", 5}},
     "",
     {}},
    // A blank folder field: not audited.
    {0, "C:\\PCB\\CONF0\\DIR3", "", {{"NOWHERE.ZIP", 1}}, "", {}},
    {1, "C:\\PCB\\CONF1\\DIR1", "D:\\CDROM\\PROG", {{"CD.ZIP", 1}}, "", {}},
    {1, "C:\\PCB\\CONF1\\DIR2", "C:\\FILES\\NOPE", {{"TYPO.ZIP", 1}}, "", {}},
    {1, "C:\\PCB\\CONF1\\DIR3", "C:\\FILES\\README.TXT", {}, "", {}},
    // An excluded conference is audited all the same; a name listed in
    // lower case; a name with two spellings on the host, of which DOS opens
    // the first in byte order (DUP.ZIP, 6 bytes).
    {2,
     "C:\\PCB\\CONF2\\DIR1",
     "C:\\FILES\\HAM",
     {{"log.zip", 300}, {"QSL.ZIP", 40}, {"DUP.ZIP", 5}},
     "FILES/HAM",
     {{"LOG.ZIP", 300},
      {"qsl.zip", 44},
      {"Notes.txt", 3},
      {kUmlautName, 7},
      {"dup.zip", 5},
      {"DUP.ZIP", 6}}},
};

const std::string kExpectedFindings =
    "Conference 0: Main Board\r\n"
    "MISSING  C:\\PCB\\CONF0\\DIR1  GONE.ZIP\r\n"
    "SIZE     C:\\PCB\\CONF0\\DIR1  BIGGER.ZIP  100  150\r\n"
    "SIZE     C:\\PCB\\CONF0\\DIR1  DVD.ISO  5000000000  5000000001\r\n"
    "MISSING  C:\\PCB\\CONF0\\DIR2  LOST.ZIP\r\n"
    "UNLISTED C:\\FILES\\GAMES  EXTRA.ZIP\r\n"
    "\r\n"
    "Conference 1: Programming\r\n"
    "NOFOLDER C:\\PCB\\CONF1\\DIR1  D:\\CDROM\\PROG  drive D: is not mapped\r\n"
    "NOFOLDER C:\\PCB\\CONF1\\DIR2  C:\\FILES\\NOPE  no such folder\r\n"
    "NOFOLDER C:\\PCB\\CONF1\\DIR3  C:\\FILES\\README.TXT  not a folder\r\n"
    "\r\n"
    "Conference 2: Ham Radio\r\n"
    "SIZE     C:\\PCB\\CONF2\\DIR1  QSL.ZIP  40  44\r\n"
    "SIZE     C:\\PCB\\CONF2\\DIR1  DUP.ZIP  5  6\r\n"
    "UNLISTED C:\\FILES\\HAM  Notes.txt\r\n"
    "UNLISTED C:\\FILES\\HAM  \x8Erger.zip\r\n"
    "\r\n"
    "Totals: 2 missing, 4 size, 3 unlisted, 3 folders not found\r\n";

// The board of `rows` in a temporary folder, conferences 0 to 2.
class AuditedBoard {
 public:
  testing_util::ScopedTempDir tmp;
  BoardBuilder board{tmp.path()};
  platform::DosDrives drives = platform::DosDrives::fromMapText(board.driveMapText(), tmp.path());

  AuditedBoard(const std::vector<Row>& rows, const std::string& settings) {
    const char* names[] = {"Main Board", "Programming", "Ham Radio"};
    std::map<int, std::string> dirLists;
    for (int c = 0; c < 3; ++c) {
      std::string n = std::to_string(c);
      board.conference({names[c], "C:\\PCB\\DIRMENU" + n, "C:\\PCB\\CONF" + n + "\\DIR.LST", {}});
      testing_util::makeDirs(tmp.path() + "/PCB/CONF" + n);
    }
    board.settings(settings).write();
    for (const Row& row : rows) {
      // Header text as real DIR files open with: the scan counts these
      // lines, but they name no file.
      std::string text =
          "@X07\n"
          "@X1F\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\n"
          "@X0B Filename       Size    Date     Description\n"
          "Welcome to the file area\n"
          "Uploads  1995 and later\n"
          " A header line\n";
      for (const auto& [name, size] : row.listed)
        text += fileEntry(name, size, "01-01-00", "A file") + "\n";
      board.writeDos(row.dirPath, dosText(text));
      dirLists[row.conference] +=
          testing_util::dirListRecord(row.dirPath, "Files", row.folderField);
      if (row.hostFolder.empty()) continue;
      testing_util::makeDirs(tmp.path() + "/" + row.hostFolder + "/SUB");
      for (const auto& [name, size] : row.hostFiles) {
        std::string host = tmp.path() + "/" + row.hostFolder + "/" + name;
        testing_util::writeFile(host, "");
        std::filesystem::resize_file(host, static_cast<uintmax_t>(size));  // sparse
      }
    }
    for (const auto& [c, records] : dirLists)
      board.writeDos("C:\\PCB\\CONF" + std::to_string(c) + "\\DIR.LST", records);
    testing_util::writeFile(tmp.path() + "/FILES/README.TXT", "a file, not a folder");
  }

  int runTallix(std::vector<std::string> args = {"/NL"}) {
    counter::PlainDisplay display;
    counter::RunContext context{drives, display, display, sundayEvening()};
    return counter::run(args, context);
  }

  // tallix --audit in the library: its exit code, standard output and error.
  struct Printed {
    int code;
    std::string out, err;
  };
  Printed audit() {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    int code = counter::auditBoard(drives, "tallix", sundayEvening(), out, err);
    auto text = [](std::FILE* f) {
      std::string s;
      std::rewind(f);
      for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
      std::fclose(f);
      return s;
    };
    return {code, text(out), text(err)};
  }
};

const std::string kExcludeHam = "[lists]\r\nexclude-conferences = 2\r\n";
const std::string kAuditSettings = kExcludeHam + "[audit]\r\nreport = C:\\PCB\\AUDIT.TXT\r\n";

const std::string kHeading =
    "File-area audit: The Sample BBS File Areas\r\n"
    "Last Update: Sun, Jan 02 2000 at 09:07 PM by Tallix v1.03\r\n"
    "\r\n";

// UTF-8 with LF line ends, as --audit prints the report.
std::string asPrinted(std::string report) {
  report.erase(std::remove(report.begin(), report.end(), '\r'), report.end());
  size_t at = report.find('\x8E');
  if (at != std::string::npos) report.replace(at, 1, "\xC3\x84");
  return report;
}

TEST(AuditBoard, RunWritesTheReportAndOneLineOnStandardError) {
  AuditedBoard b(kBoard, kAuditSettings);
  testing::internal::CaptureStderr();
  ASSERT_EQ(0, b.runTallix());
  EXPECT_EQ("audit: 2 missing, 4 size, 3 unlisted, 3 folders not found; see C:\\PCB\\AUDIT.TXT\n",
            testing::internal::GetCapturedStderr());
  EXPECT_EQ(kHeading + kExpectedFindings, readFile(b.board.host("C:\\PCB\\AUDIT.TXT")));
}

TEST(AuditBoard, AuditOptionPrintsTheSameReport) {
  AuditedBoard b(kBoard, kExcludeHam);
  AuditedBoard::Printed p = b.audit();
  EXPECT_EQ(1, p.code);
  EXPECT_EQ(asPrinted(kHeading + kExpectedFindings), p.out);
  EXPECT_EQ("", p.err);
}

TEST(AuditBoard, NoFindingsExitZeroAndNoLineOnStandardError) {
  const std::vector<Row> clean = {{0,
                                   "C:\\PCB\\CONF0\\DIR1",
                                   "C:\\FILES\\CLEAN",
                                   {{"A.ZIP", 1}, {"b.zip", 2}},
                                   "FILES/CLEAN",
                                   {{"a.zip", 1}, {"B.ZIP", 2}}}};
  AuditedBoard b(clean, kAuditSettings);
  testing::internal::CaptureStderr();
  ASSERT_EQ(0, b.runTallix());
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
  EXPECT_EQ(kHeading +
                "No differences found.\r\n\r\n"
                "Totals: 0 missing, 0 size, 0 unlisted, 0 folders not found\r\n",
            readFile(b.board.host("C:\\PCB\\AUDIT.TXT")));
  EXPECT_EQ(0, b.audit().code);
}

// What --audit ends with besides 0 and 1: the run's own error numbers.
TEST(AuditBoard, UnreadableBoardGivesTheRunsErrorNumber) {
  struct Case {
    const char* name;
    std::string spoilt;  // a file under drive C: written over, or removed when `with` is empty
    std::string with;
    int code;
    const char* message;
    std::string failingReads = {};  // reads of host paths holding this fail (EIO)
  };
  const Case cases[] = {
      {"a DIR file missing", "PCB/CONF1/DIR2", "", 14, "Error Opening DIRn File!"},
      {"TALLIX.INI refused", "TALLIX.INI", "[audit]\nreport =\n", 17, "Error in TALLIX.INI!"},
      // A listing cut short would report the rest of the folder as unlisted.
      {"a DIR file whose reading fails", "", "", 5, "Error Reading File!", "/CONF1/DIR2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AuditedBoard b(kBoard, "");
    testing_util::FaultyFileSystem fs;
    fs.failReadOf = c.failingReads;
    b.drives.useFileSystem(fs);
    std::string host = b.tmp.path() + "/" + c.spoilt;
    if (!c.spoilt.empty() && c.with.empty()) std::filesystem::remove(host);
    if (!c.with.empty()) testing_util::writeFile(host, c.with);
    AuditedBoard::Printed p = b.audit();
    EXPECT_EQ(c.code, p.code);
    EXPECT_EQ(std::string("\n") + c.message + "\n", p.out);
    EXPECT_NE("", p.err);
  }
}

// The tree as a reader sees it: every path with its bytes (for the sparse
// downloads of gigabytes, their size) and modification time.
std::map<std::string, std::pair<std::string, int64_t>> snapshot(const std::string& root) {
  std::map<std::string, std::pair<std::string, int64_t>> tree;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    struct stat st {};
    EXPECT_EQ(0, ::lstat(e.path().c_str(), &st)) << e.path();
    int64_t mtime = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    std::string content;
    if (e.is_regular_file())
      content = st.st_size < (1 << 20) ? readFile(e.path()) : std::to_string(st.st_size);
    tree[e.path()] = {content, mtime};
  }
  return tree;
}

// The program itself: --audit changes nothing on the board, not even with
// an [audit] report configured.
TEST(AuditBoard, AuditOptionWritesNothing) {
  AuditedBoard b(kBoard, kAuditSettings);
  auto before = snapshot(b.tmp.path());
  testing_util::RunResult r = testing_util::runProgram(
      TALLIX_PATH, {"--audit"}, b.tmp.path(), {{"TALLIX_DRIVES", b.board.driveMapText()}}, 60);
  EXPECT_EQ(1, r.exitCode) << r.err;
  EXPECT_NE(std::string::npos, r.out.find(asPrinted(kExpectedFindings))) << r.out;
  EXPECT_EQ(before, snapshot(b.tmp.path()));
}

// Every path below `root` with its access time.
std::map<std::string, int64_t> accessTimes(const std::string& root) {
  std::map<std::string, int64_t> times;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    struct stat st {};
    EXPECT_EQ(0, ::lstat(e.path().c_str(), &st)) << e.path();
    times[e.path()] = int64_t{st.st_atim.tv_sec} * 1000000000 + st.st_atim.tv_nsec;
  }
  return times;
}

// Gives every path below `root` an access time in 2020, old enough that
// any reading updates it on a disk that keeps access times (relatime too).
void ageAccessTimes(const std::string& root) {
  const struct timespec times[2] = {{1577836800, 0}, {0, UTIME_OMIT}};
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    EXPECT_EQ(0, ::utimensat(AT_FDCWD, e.path().c_str(), times, AT_SYMLINK_NOFOLLOW)) << e.path();
}

// --audit leaves even the access times of what it reads alone: the files
// (TALLIX.CFG, PCBOARD.DAT, DIR.LST, DIR files...) and the folders it
// lists, all owned by the account that runs it.
TEST(AuditBoard, AuditOptionLeavesAccessTimesAlone) {
  AuditedBoard b(kBoard, kAuditSettings);
  const std::string probe = b.tmp.path() + "/probe";
  testing_util::writeFile(probe, "x");
  ageAccessTimes(b.tmp.path());
  auto aged = accessTimes(b.tmp.path());
  (void)readFile(probe);
  if (accessTimes(b.tmp.path())[probe] == aged[probe])
    GTEST_SKIP() << "reads leave access times alone on this file system (mounted noatime): "
                    "nothing to observe";
  std::filesystem::remove(probe);
  ageAccessTimes(b.tmp.path());
  auto before = accessTimes(b.tmp.path());
  testing_util::RunResult r = testing_util::runProgram(
      TALLIX_PATH, {"--audit"}, b.tmp.path(), {{"TALLIX_DRIVES", b.board.driveMapText()}}, 60);
  EXPECT_EQ(1, r.exitCode) << r.err;
  auto after = accessTimes(b.tmp.path());
  for (const auto& [path, time] : before) EXPECT_EQ(time, after[path]) << path;
}

// A DIR.LST edited between the read-ahead and the scan: the plan said DIR1
// and DIR2 share C:\FILES\GAMES, but DIR1 now names C:\FILES\HAM. Each
// folder is still compared with the entries of the directories that really
// use it, and GAMES is not compared before DIR2 has been read.
TEST(FileAreaAudit, DirListChangedDuringTheScan) {
  std::vector<Row> rows = {
      {0, "C:\\PCB\\CONF0\\DIR1", "C:\\FILES\\GAMES", {}, "FILES/GAMES", {{"DOOM.ZIP", 10}}},
      {0, "C:\\PCB\\CONF0\\DIR2", "C:\\FILES\\GAMES", {}, "", {}},
      {2, "C:\\PCB\\CONF2\\DIR1", "", {}, "FILES/HAM", {{"LOG.ZIP", 30}}},
  };
  AuditedBoard b(rows, "");
  auto record = [](const std::string& dirPath, const std::string& folder) {
    common::DirListRecord r{};
    std::string bytes = testing_util::dirListRecord(dirPath, "Files", folder);
    std::copy(bytes.begin(), bytes.end(), r.bytes);
    return r;
  };
  // The plan as DIR.LST said it before the edit.
  counter::BoardPlan plan;
  for (int c = 0; c < 3; ++c) {
    std::string n = std::to_string(c);
    plan.conferences.emplace_back(
        common::ConferenceEntry{"C:\\PCB\\DIRMENU" + n, "C:\\PCB\\CONF" + n + "\\DIR.LST",
                                "Conference " + n, c},
        true);
  }
  for (const Row& row : rows)
    plan.conferences[row.conference].addDirectory(record(row.dirPath, row.folderField), true);
  counter::FileAreaAudit audit(b.drives, plan);
  const common::ConferenceEntry& conference0 = plan.conferences[0].entry();
  // What the scan is given: the edited record.
  counter::PlannedConference edited(conference0, true);
  auto scan = [&](const common::DirListRecord& r, std::vector<std::string> lines) {
    edited.addDirectory(r, true);
    counter::PlannedDirectory d = edited.directory(edited.directoryCount() - 1);
    counter::LineListener& listener = audit.observeDirectory(conference0, d);
    for (const std::string& line : lines) listener.onLine(counter::scannedLine(line + "\r\n"));
  };
  scan(
      record("C:\\PCB\\CONF0\\DIR1", "C:\\FILES\\HAM"),
      {fileEntry("LOG.ZIP", 30, "01-01-00", "Log"), fileEntry("DOOM.ZIP", 10, "01-01-00", "Doom")});
  scan(record("C:\\PCB\\CONF0\\DIR2", "C:\\FILES\\GAMES"),
       {fileEntry("DOOM.ZIP", 10, "01-01-00", "Doom")});
  counter::AuditReport report = audit.compare("", "");
  EXPECT_EQ(
      "File-area audit\r\n"
      "\r\n"
      "Conference 0: Conference 0\r\n"
      "MISSING  C:\\PCB\\CONF0\\DIR1  DOOM.ZIP\r\n"
      "\r\n"
      "Totals: 1 missing, 0 size, 0 unlisted, 0 folders not found\r\n",
      counter::buildAuditReport(report));
}

}  // namespace

// [run] unreadable-dir-files = skip holds for --audit as for the run: the
// directory is passed over, the report names it, and both end alike.
TEST(AuditBoard, SkipsUnreadableDirFilesAsTheRunDoes) {
  std::vector<Row> rows = {
      {0,
       "C:\\PCB\\CONF0\\DIR1",
       "C:\\FILES\\GAMES",
       {{"DOOM.ZIP", 10}},
       "FILES/GAMES",
       {{"DOOM.ZIP", 10}}},
      {0, "C:\\PCB\\CONF0\\DIR2", "C:\\FILES\\GAMES", {}, "", {}},
  };
  AuditedBoard b(rows,
                 "[run]\r\nunreadable-dir-files = skip\r\n[audit]\r\nreport = "
                 "C:\\PCB\\AUDIT.TXT\r\n");
  std::filesystem::remove(b.tmp.path() + "/PCB/CONF0/DIR2");
  const std::string skipped =
      "Conference 0: Main Board\r\n"
      "SKIPPED  C:\\PCB\\CONF0\\DIR2  DIR file not read: No such file or directory\r\n"
      "\r\n"
      "Totals: 0 missing, 0 size, 0 unlisted, 0 folders not found, 1 directory skipped\r\n";
  AuditedBoard::Printed p = b.audit();
  EXPECT_EQ(0, p.code) << p.out << p.err;
  EXPECT_NE(std::string::npos, p.out.find(asPrinted(skipped))) << p.out;
  EXPECT_NE(std::string::npos, p.err.find("tallix: skipping DIR file C:\\PCB\\CONF0\\DIR2"))
      << p.err;
  EXPECT_EQ(0, b.runTallix({}));
  std::string report = readFile(b.tmp.path() + "/PCB/AUDIT.TXT");
  EXPECT_NE(std::string::npos, report.find(skipped)) << report;
}
