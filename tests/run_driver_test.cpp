// Whole runs in-process on fixture boards, at a fixed start time, with every
// output file compared byte for byte with what the layouts give.
#include "counter/run_driver.h"

#include <gtest/gtest.h>

#include "counter/plain_display.h"
#include "tests/faulty_file_system.h"
#include "tests/golden.h"
#include "tests/test_util.h"

using namespace golden;
using testing_util::BoardBuilder;
using testing_util::BoardConference;
using testing_util::dosText;
using testing_util::fileEntry;
using testing_util::readFile;

namespace {

// A fixed start time, handed to every run through RunContext, so output that depends on the clock
// stays the same from run to run and can be compared byte for byte.
std::tm tuesdayEvening() { return testing_util::localTime(1991, 3, 5, 21, 7, 2); }

// Its description holds the colour code @X0F, which the expected list in the first test shows
// stripped: the first 33 characters are kept and "Doom shareware" follows.
const std::string kDoomLine = fileEntry("DOOM.ZIP", 2345678, "12-10-93", "Doom @X0Fshareware");
// A continuation line: 31 blanks then a bar. It adds no file to the count (Games counts 2), and in
// the list its bar comes out as a blank.
const std::string kContinued = sp(31) + "| Episode one";
const std::string kTetrisLine = fileEntry("TETRIS.ZIP", 1500, "01-01-91", "Tetris");

// DIR1 opens with a %-line naming its header file, which the expected list never copies. DIR2 is
// empty, so it gets a header and a block showing 0 files.
BoardConference mainBoard() {
  BoardConference c = testing_util::mainConference();
  c.dirs.push_back({"C:\\PCB\\CONF0\\DIR1",
                    {"Games", dosText("%C:\\PCB\\CONF0\\DIR1.HDR\n" + kDoomLine + "\n" +
                                      kContinued + "\n" + kTetrisLine + "\n")}});
  c.dirs.push_back({"C:\\PCB\\CONF0\\DIR2", {"Utilities", ""}});
  return c;
}

// Builds the block each directory gets in ALLFILES.LST. Each lead and trail pads its text to the
// 76 columns between the bars: 27 + 21 ("Directory # 1 - Games") + 28 = 76, and 25 + 26 ("2 Files
// using 2,346 Kbytes") + 25 = 76. Each block is 722 bytes, the size the later offsets rely on.
std::string listBlock(const std::string& dirText, int dirLead, int dirTrail,
                      const std::string& countText, int countLead, int countTrail) {
  return "\r\n" + kTop + "\r\n" + kBar + sp(dirLead) + dirText + sp(dirTrail) + kBar + "\r\n" +
         kSep + "\r\n" + kBar + sp(countLead) + countText + sp(countTrail) + kBar + "\r\n" + kSep +
         "\r\n" + kBar + sp(9) + kStatus + sp(10) + kBar + "\r\n" + kSep + "\r\n" + kBar +
         kFileColumns + kBar + "\r\n" + kBottom + "\r\n";
}

// Counts the critical-error questions, each answered Cancel.
class QuestionCountingDisplay : public counter::PlainDisplay {
 public:
  // Each critical-error question is counted and answered Cancel, so a run that asks ends as a
  // cancelled run would. The read-failure test expects exactly one question.
  platform::CriticalAnswer criticalErrorWindow(const platform::CriticalErrorInfo&) override {
    ++questions;
    return platform::CriticalAnswer::Cancel;
  }
  int questions = 0;
};

class Run : public ::testing::Test {
 protected:
  testing_util::ScopedTempDir dir;
  BoardBuilder board{dir.path()};
  testing_util::FaultyFileSystem fs;  // no faults unless a test asks for some
  int questions = 0;                  // asked by the last run

  // Drives and the display are built afresh for each call, so `questions` holds only the last
  // run's count. Every file access goes through `fs`, and the return value is counter::run's exit
  // code.
  int runTallix(std::vector<std::string> args = {}) {
    auto drives = platform::DosDrives::fromMapText(board.driveMapText(), dir.path());
    drives.useFileSystem(fs);
    QuestionCountingDisplay display;
    counter::RunContext context{drives, display, tuesdayEvening()};
    int code = counter::run(args, context);
    questions = display.questions;
    return code;
  }
  // Reads a DOS path through the board's drive mapping, as the run itself resolves it.
  std::string file(const std::string& dosPath) { return readFile(board.host(dosPath)); }
  bool exists(const std::string& dosPath) { return testing_util::fileExists(board.host(dosPath)); }
};

}  // namespace

TEST_F(Run, SmallBoardGivesMenuHeadersAndList) {
  board.conference(mainBoard()).write();
  ASSERT_EQ(0, runTallix());

  std::string menu = file("C:\\PCB\\DIRMENU0");
  // Each row pads its description to 35 columns, right-aligns files in 4 and Kb in 10. Games'
  // 2,346 Kb is DOOM.ZIP's 2,345 plus TETRIS.ZIP's 1, each file's bytes counted in whole
  // thousands.
  std::string rows = "@X0F   1   @X07Games" + sp(30) + sp(9) + "@X0E   2" + sp(8) +
                     "@X0B     2,346" + sp(5) + "@X07\r\n" + "@X0F   2   @X07Utilities" + sp(26) +
                     sp(9) + "@X0E   0" + sp(8) + "@X0B         0" + sp(5) + "@X07\r\n" + "@X0F" +
                     sp(78) + "\r\n" + sp(25) + "@X0AConference Totals:" + sp(6) + "@X0E     2" +
                     sp(8) + "@X0B     2,346" + sp(5) + "@X07\r\n\r\n";
  ASSERT_GT(menu.size(), rows.size());
  EXPECT_EQ(rows, menu.substr(menu.size() - rows.size()));
  EXPECT_EQ(0u, menu.find("@X1F" + kTop + "@X07\r\n"));

  std::string hdr = file("C:\\PCB\\CONF0\\DIR2.HDR");
  // The header's size is fixed at 832 bytes, and its last 7 bytes are "@X07\r\n" followed by a NUL
  // byte.
  EXPECT_EQ(832u, hdr.size());
  EXPECT_EQ(0u, hdr.find("@CLS@\r\n@X1F" + kTop + "@X07\r\n"));
  EXPECT_NE(std::string::npos,
            hdr.find("@X1F" + kBar + sp(25) + "@X1EDirectory # 2 - Utilities@X1F" + sp(26) + kBar +
                     "@X07\r\n"));
  EXPECT_NE(std::string::npos,
            hdr.find(kBar + sp(27) + "@X1B0 Files using 0 Kbytes@X1F" + sp(27) + kBar));
  EXPECT_EQ(std::string("@X07\r\n") + '\0', hdr.substr(hdr.size() - 7));

  // DOOM's colour code is dropped, the continuation's bar becomes a blank, and the %-line does not
  // appear.
  std::string expectedList =
      listBlock("Directory # 1 - Games", 27, 28, "2 Files using 2,346 Kbytes", 25, 25) +
      kDoomLine.substr(0, 33) + "Doom shareware\r\n" + sp(31) + "  Episode one\r\n" + kTetrisLine +
      "\r\n" + listBlock("Directory # 2 - Utilities", 25, 26, "0 Files using 0 Kbytes", 27, 27);
  EXPECT_EQ(expectedList, file("C:\\PCB\\ALLFILES.LST"));
}

TEST_F(Run, NoListSwitchWritesTheSameMenusAndHeadersButNoList) {
  board.conference(mainBoard()).write();
  ASSERT_EQ(0, runTallix());
  std::string menu = file("C:\\PCB\\DIRMENU0"), hdr = file("C:\\PCB\\CONF0\\DIR1.HDR");
  // Removed first, so a list found afterwards must have been written by the run just made.
  std::remove(board.host("C:\\PCB\\ALLFILES.LST").c_str());
  for (const char* sw : {"/NL", "/nl", "/Nl"}) {
    ASSERT_EQ(0, runTallix({sw}));
    EXPECT_EQ(menu, file("C:\\PCB\\DIRMENU0"));
    EXPECT_EQ(hdr, file("C:\\PCB\\CONF0\\DIR1.HDR"));
    EXPECT_FALSE(exists("C:\\PCB\\ALLFILES.LST")) << sw;
  }
  // Only /NL, in any letter case, is the switch: a longer word, or one without the slash, still
  // gives the list.
  for (const char* other : {"/NLX", "NL", "-NL"}) {
    std::remove(board.host("C:\\PCB\\ALLFILES.LST").c_str());
    ASSERT_EQ(0, runTallix({other}));
    EXPECT_TRUE(exists("C:\\PCB\\ALLFILES.LST")) << other;
  }
  std::remove(board.host("C:\\PCB\\ALLFILES.LST").c_str());
  ASSERT_EQ(0, runTallix({"x", "/NL"}));  // only the first argument counts
  EXPECT_TRUE(exists("C:\\PCB\\ALLFILES.LST"));
}

TEST_F(Run, StripListHoldsLinesBackAndSeekBackIsExact) {
  BoardConference c = mainBoard();
  // Both junk lines match the strip list. They are still counted (2 files, 0 Kb), which the menu
  // check below relies on.
  c.dirs[1].second.second = dosText("Junk line one\nJunk line two\n");
  board.conference(c).stripList("Junk\r\nTetris\r\n").write();
  ASSERT_EQ(0, runTallix());
  std::string list = file("C:\\PCB\\ALLFILES.LST");
  EXPECT_EQ(std::string::npos, list.find("TETRIS"));
  EXPECT_EQ(std::string::npos, list.find("Junk"));
  // The second directory's lines are all held back: its block ends the list.
  std::string lastBlock =
      listBlock("Directory # 2 - Utilities", 25, 26, "2 Files using 0 Kbytes", 27, 27);
  // The last 722 bytes are exactly the Utilities block, so no line follows it.
  EXPECT_EQ(lastBlock, list.substr(list.size() - 722));
  // Counting is not affected by the strip list.
  EXPECT_NE(std::string::npos,
            file("C:\\PCB\\DIRMENU0").find("@X0E   2" + sp(8) + "@X0B         0"));
}

// A conference whose table names no directories: its totals are 0 and 0, and the list has no block
// at all, not even an empty one.
TEST_F(Run, ConferenceWithoutDirectoriesAndEmptyTable) {
  BoardConference empty{"Empty", "C:\\PCB\\MENU1", "C:\\PCB\\CONF1\\DIR.LST", {}};
  board.conference(empty).write();
  ASSERT_EQ(0, runTallix());
  std::string menu = file("C:\\PCB\\MENU1");
  EXPECT_NE(std::string::npos, menu.find("@X0E     0" + sp(8) + "@X0B         0"));
  EXPECT_EQ(0u, file("C:\\PCB\\ALLFILES.LST").size());
}

TEST_F(Run, ListIsBlocksAndLinesInTableAndDirListOrder) {
  BoardConference a{"Alpha", "C:\\PCB\\MA", "C:\\PCB\\A\\DIR.LST", {}};
  a.dirs.push_back({"C:\\PCB\\A\\D1", {"A one", dosText("a1\n")}});
  a.dirs.push_back({"C:\\PCB\\A\\D2", {"A two", dosText("a2\n")}});
  BoardConference b{"Beta", "C:\\PCB\\MB", "C:\\PCB\\B\\DIR.LST", {}};
  b.dirs.push_back({"C:\\PCB\\A\\D1", {"Shared", dosText("a1\n")}});  // listed twice: written twice
  board.conference(a).conference(b).write();
  ASSERT_EQ(0, runTallix());
  std::string list = file("C:\\PCB\\ALLFILES.LST");
  // Three 722-byte blocks, each followed by one 4-byte line. The lines start at 722, 722*2+4 and
  // 722*3+8, and the third block starts at 722*2+8.
  ASSERT_EQ(3 * 722 + 3 * 4u, list.size());
  EXPECT_EQ("a1\r\n", list.substr(722, 4));
  EXPECT_EQ("a2\r\n", list.substr(722 * 2 + 4, 4));
  EXPECT_EQ("a1\r\n", list.substr(722 * 3 + 8, 4));
  // Numbering restarts in each conference, so Beta's only directory is # 1.
  EXPECT_NE(std::string::npos, list.substr(722 * 2 + 8, 722).find("Directory # 1 - Shared"));
}

TEST_F(Run, LinesOfAnyLengthAreReadWhole) {
  // A 300-character description. The last 7 characters, "@X0Fend", come out as "end" once the
  // colour code is dropped, and the line is not cut short.
  std::string longEntry =
      fileEntry("BIG.ZIP", 5000, "01-01-91", std::string(300, 'd') + " @X0Fend");
  std::string longBlank = sp(150) + "| tail";
  BoardConference c{"Long", "C:\\PCB\\ML", "C:\\PCB\\L\\DIR.LST", {}};
  c.dirs.push_back(
      {"C:\\PCB\\L\\D1", {"Long lines", dosText(longEntry + "\n" + longBlank + "\n")}});
  board.conference(c).write();
  ASSERT_EQ(0, runTallix());
  std::string list = file("C:\\PCB\\ALLFILES.LST");
  EXPECT_EQ(longEntry.substr(0, longEntry.size() - 7) + "end\r\n" + sp(150) + "  tail\r\n",
            list.substr(722));
  // 5000 bytes count as 5 Kb.
  EXPECT_NE(std::string::npos, file("C:\\PCB\\ML").find("@X0E   1" + sp(8) + "@X0B         5"));
}

TEST_F(Run, FailuresEndWithTheirNumberAndKeepEarlierOutput) {
  BoardConference c = mainBoard();
  c.dirs.push_back({"C:\\PCB\\CONF0\\DIR3", {"Gone", ""}});
  board.conference(c).write();
  // DIR3 is named in the table but missing, so reading it fails after DIR1 and DIR2 have been
  // handled. The exit code is 14.
  std::remove(board.host("C:\\PCB\\CONF0\\DIR3").c_str());
  testing_util::writeFile(board.host("C:\\PCB\\DIRMENU0"), "old menu");
  EXPECT_EQ(14, runTallix());
  EXPECT_TRUE(exists("C:\\PCB\\CONF0\\DIR1.HDR"));  // earlier directories are complete
  EXPECT_EQ(832u, file("C:\\PCB\\CONF0\\DIR2.HDR").size());
  EXPECT_EQ("old menu", file("C:\\PCB\\DIRMENU0"));  // the unfinished menu replaced nothing
  EXPECT_FALSE(exists("C:\\PCB\\ALLFILES.LST"));
}

TEST_F(Run, HeaderFileThatCannotBeCreatedIsError2) {
  board.conference(mainBoard()).write();
  // A folder where DIR2.HDR must be created ends the run with 2, after DIR1.HDR was already
  // written whole.
  testing_util::makeDirs(board.host("C:\\PCB\\CONF0\\DIR2.HDR"));  // a folder in its place
  EXPECT_EQ(2, runTallix());
  EXPECT_EQ(832u, file("C:\\PCB\\CONF0\\DIR1.HDR").size());
}

// A DIR file whose reading fails would give a short count: once the sysop
// has been asked (and cancels), the run ends with error 5, naming the file
// on standard error, before the directory is written; with the list and
// without it.
TEST_F(Run, DirFileWhoseReadingFailsIsError5) {
  board.conference(mainBoard()).write();
  // Reads of any path containing this fragment fail, through the fixture's file system.
  fs.failReadOf = "/CONF0/DIR1";
  // "" is passed as a real, empty first argument, so only "/NL" turns the list off.
  for (const char* args : {"", "/NL"}) {
    SCOPED_TRACE(args);
    // Written again before each run, so the check below shows this run left the header alone.
    board.writeDos("C:\\PCB\\CONF0\\DIR1.HDR", "yesterday's header");
    testing::internal::CaptureStderr();
    EXPECT_EQ(5, runTallix({args}));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(0u, err.find("tallix: cannot read DIR file C:\\PCB\\CONF0\\DIR1 (host ")) << err;
    EXPECT_EQ("yesterday's header", file("C:\\PCB\\CONF0\\DIR1.HDR"));
    EXPECT_EQ(1, questions);
  }
}

TEST_F(Run, DirListOf40000BytesIs416Directories) {
  board.conference(mainBoard()).write();
  std::string lst;
  for (int i = 0; i < 416; ++i)
    lst += testing_util::dirListRecord("C:\\PCB\\CONF0\\DIR1", "Same DIR");
  // The spaces after the 416 whole records make up 40000 bytes. The menu then shows 416 rows, 832
  // files (416 × 2) and 975,936 Kb (416 × 2,346).
  lst.append(40000 - lst.size(), ' ');  // a partial last record is ignored
  board.writeDos("C:\\PCB\\CONF0\\DIR.LST", lst);
  ASSERT_EQ(0, runTallix({"/NL"}));
  std::string menu = file("C:\\PCB\\DIRMENU0");
  EXPECT_NE(std::string::npos, menu.find("@X0F 416   @X07Same DIR"));
  EXPECT_EQ(std::string::npos, menu.find("@X0F 417"));
  EXPECT_NE(std::string::npos, menu.find("@X0E   832" + sp(8) + "@X0B   975,936"));
}

// With "unreadable-dir-files = skip" a DIR file that is missing, a folder or
// on an unmapped drive is passed over: one line on standard error names it,
// its menu row shows 0 files and 0 Kb, its header file stays as it was, it
// gets no block in the list, and the run ends 0 saying how many it skipped.
// Without the setting the same board ends with error 14 as always.
TEST_F(Run, UnreadableDirFilesSkippedWhenAskedTo) {
  BoardConference c = mainBoard();
  c.dirs.push_back({"C:\\PCB\\CONF0\\DIR3", {"Gone", ""}});
  c.dirs.push_back({"C:\\PCB\\CONF0\\DIR4", {"A folder", ""}});
  board.conference(c).settings("[run]\r\nunreadable-dir-files = skip\r\n").write();
  // A fifth record on drive E:, which has no mapping, is appended to the table the board wrote.
  board.writeDos("C:\\PCB\\CONF0\\DIR.LST", file("C:\\PCB\\CONF0\\DIR.LST") +
                                                testing_util::dirListRecord("E:\\DIR5", "CD-ROM"));
  std::remove(board.host("C:\\PCB\\CONF0\\DIR3").c_str());
  std::remove(board.host("C:\\PCB\\CONF0\\DIR4").c_str());
  // DIR4 becomes a folder, the second way a DIR file can be unreadable.
  testing_util::makeDirs(board.host("C:\\PCB\\CONF0\\DIR4"));
  // A header from an earlier run. Being skipped must leave it unchanged.
  board.writeDos("C:\\PCB\\CONF0\\DIR3.HDR", "yesterday's header");

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int code = runTallix();
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(0, code) << err;
  const std::string lst = "; named in C:\\PCB\\CONF0\\DIR.LST record ";
  // The archiver (none here) reports after them.
  EXPECT_EQ("tallix: skipping DIR file C:\\PCB\\CONF0\\DIR3 (host " +
                board.host("C:\\PCB\\CONF0\\DIR3") + "): No such file or directory" + lst +
                "3\n"
                "tallix: skipping DIR file C:\\PCB\\CONF0\\DIR4 (host " +
                board.host("C:\\PCB\\CONF0\\DIR4") + "): is a folder" + lst +
                "4\n"
                "tallix: skipping DIR file E:\\DIR5 (no mapping for drive E: in TALLIX_DRIVES): No "
                "such file or "
                "directory" +
                lst + "5\n",
            err.substr(0, err.find("Unable to run")));
  // The count of skipped directories is the last thing on standard output.
  const std::string skipped =
      "\n3 directories skipped: DIR file not readable (unreadable-dir-files = skip)\n";
  ASSERT_GE(out.size(), skipped.size());
  EXPECT_EQ(skipped, out.substr(out.size() - skipped.size()));

  // Builds a menu row with the same widths as above: the description padded to 35 columns, files
  // in 4, Kb in 10.
  auto row = [](int n, const std::string& description, const std::string& files,
                const std::string& kb) {
    return "@X0F   " + std::to_string(n) + "   @X07" + description + sp(35 - description.size()) +
           sp(9) + "@X0E" + sp(4 - files.size()) + files + sp(8) + "@X0B" + sp(10 - kb.size()) +
           kb + sp(5) + "@X07\r\n";
  };
  std::string rows = row(1, "Games", "2", "2,346") + row(2, "Utilities", "0", "0") +
                     row(3, "Gone", "0", "0") + row(4, "A folder", "0", "0") +
                     row(5, "CD-ROM", "0", "0") + "@X0F" + sp(78) + "\r\n" + sp(25) +
                     "@X0AConference Totals:" + sp(6) + "@X0E     2" + sp(8) + "@X0B     2,346" +
                     sp(5) + "@X07\r\n\r\n";
  std::string menu = file("C:\\PCB\\DIRMENU0");
  ASSERT_GT(menu.size(), rows.size());
  EXPECT_EQ(rows, menu.substr(menu.size() - rows.size()));
  EXPECT_EQ("yesterday's header", file("C:\\PCB\\CONF0\\DIR3.HDR"));
  // DIR4 never had a header, and being skipped does not make one.
  EXPECT_FALSE(exists("C:\\PCB\\CONF0\\DIR4.HDR"));
  EXPECT_EQ(listBlock("Directory # 1 - Games", 27, 28, "2 Files using 2,346 Kbytes", 25, 25) +
                kDoomLine.substr(0, 33) + "Doom shareware\r\n" + sp(31) + "  Episode one\r\n" +
                kTetrisLine + "\r\n" +
                listBlock("Directory # 2 - Utilities", 25, 26, "0 Files using 0 Kbytes", 27, 27),
            file("C:\\PCB\\ALLFILES.LST"));

  // An explicit "stop" and an empty TALLIX.INI both give error 14. The settings file is
  // overwritten directly, so the next run reads it.
  for (const char* settings : {"[run]\r\nunreadable-dir-files = stop\r\n", ""}) {
    testing_util::writeFile(dir.path() + "/TALLIX.INI", settings);
    testing::internal::CaptureStderr();
    EXPECT_EQ(14, runTallix()) << settings;
    EXPECT_EQ(0u, testing::internal::GetCapturedStderr().find(
                      "tallix: cannot open DIR file C:\\PCB\\CONF0\\DIR3"));
  }
}

// The plan reads each DIR.LST once, for the guard, the run, the library and
// the audit alike.
TEST_F(Run, EachDirListIsOpenedOnce) {
  // Turns on the new-files list, the web folder and the audit report, so every part that reads
  // DIR.LST takes part in one run.
  board.conference(mainBoard())
      .settings(
          "[new-files]\r\ndays = 7\r\nlist = C:\\PCB\\NEW.LST\r\n[web]\r\nfolder = C:\\PCB\\WEB\r\n"
          "[audit]\r\nreport = C:\\PCB\\AUDIT.TXT\r\n")
      .write();
  testing::internal::CaptureStderr();
  EXPECT_EQ(0, runTallix());
  // Drained only to end the capture; the output itself is not checked.
  testing::internal::GetCapturedStderr();
  // `fs` counts opens per host path, so 1 means the table was read once and shared.
  EXPECT_EQ(1, fs.opensOf(board.host("C:\\PCB\\CONF0\\DIR.LST")));
}
