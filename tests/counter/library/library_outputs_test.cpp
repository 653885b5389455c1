// Whole runs with TALLIX.INI: exclusions, the new-files list and the web
// library on a small board, at a fixed run date (Sunday 2 January 2000).
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "counter/plain_display.h"
#include "counter/run_driver.h"
#include "tests/support/golden.h"
#include "tests/support/test_util.h"

using golden::sp;
using testing_util::BoardBuilder;
using testing_util::BoardConference;
using testing_util::dosText;
using testing_util::fileEntry;
using testing_util::readFile;
using testing_util::sundayEvening;

namespace {

const std::string kSettings =
    "; the board's list settings\r\n"
    "[lists]\r\n"
    "exclude-conferences = 2\r\n"
    "exclude-directories = 0:2\r\n"
    "private-conferences = exclude\r\n"
    "[new-files]\r\n"
    "days = 3\r\n"
    "list = C:\\PCB\\NEWFILES.LST\r\n"
    "[web]\r\n"
    "folder = C:\\PCB\\WEB\r\n";

// Run date 01-02-00, days = 3: new from 12-31-99 on.
const std::string kGames = testing_util::dosLines({
    "%C:\\PCB\\CONF0\\DIR1.HDR",
    " Games for everyone",
    fileEntry("A.ZIP", 1500, "01-02-00", "Today's @X0Egreat@X07 game"),  // today
    sp(31) + "| with a second line",
    sp(31) + "| SPAM here",                                                          // held back
    fileEntry("B.ZIP", 2500, "12-31-99", "Tools <script>alert(1)</script> & more"),  // N-1 days
    fileEntry("C.ZIP", 3000, "12-30-99", "Three days old"),                          // N days
    sp(31) + "| old continuation",
    fileEntry("D.ZIP", 999, "06-15-01", "From the future"),
    fileEntry("E.ZIP", 4000, "02-30-00", "Bad day"),
    fileEntry("F.ZIP", 4000, "13-01-00", "Bad month"),
    fileEntry("G.ZIP", 5000, "01-01-80", "Nineteen eighty"),
    fileEntry("H.ZIP", 6000, "01-01-79", "Twenty seventy-nine"),
    fileEntry("I.ZIP", 7000, "01-02-00", "Buy SPAM now"),  // held back with its continuation
    sp(31) + "| spam's continuation",
});

// Four conferences, numbered 0 to 3 in the order they are added. Conference 1 is not named in
// exclude-conferences, yet its files and page must stay out; the false last field is all that sets
// it apart. SetUp writes no TALLIX.INI, so each test calls settings(...).write() before its run.
class LibraryRun : public ::testing::Test {
 protected:
  testing_util::ScopedTempDir tmp;
  BoardBuilder board{tmp.path()};

  void SetUp() override {
    BoardConference main{"Main Board", "C:\\PCB\\DIRMENU0", "C:\\PCB\\CONF0\\DIR.LST", {}};
    main.dirs.push_back({"C:\\PCB\\CONF0\\DIR1", {"Games", kGames}});
    main.dirs.push_back({"C:\\PCB\\CONF0\\DIR2",
                         {"Sysop Tools", testing_util::dosLines({fileEntry("J.ZIP", 100, "01-02-00",
                                                                           "Hidden dir")})}});
    // The only conference built with a false last field; with private-conferences = exclude its
    // K.ZIP must appear in no output.
    BoardConference sysop{"Sysop", "C:\\PCB\\DIRMENU1", "C:\\PCB\\CONF1\\DIR.LST", {}, false};
    sysop.dirs.push_back({"C:\\PCB\\CONF1\\DIR1",
                          {"Private", testing_util::dosLines(
                                          {fileEntry("K.ZIP", 100, "01-02-00", "Private file")})}});
    BoardConference excluded{"Excluded", "C:\\PCB\\DIRMENU2", "C:\\PCB\\CONF2\\DIR.LST", {}};
    excluded.dirs.push_back(
        {"C:\\PCB\\CONF2\\DIR1",
         {"Other", testing_util::dosLines({fileEntry("L.ZIP", 100, "01-02-00", "Left out")})}});
    BoardConference ham{"Ham Radio", "C:\\PCB\\DIRMENU3", "C:\\PCB\\CONF3\\DIR.LST", {}};
    ham.dirs.push_back(
        {"C:\\PCB\\CONF3\\DIR1",
         {"Logs", testing_util::dosLines({fileEntry("M.ZIP", 12345, "01-01-00", "Log book")})}});
    ham.dirs.push_back(
        {"C:\\PCB\\CONF3\\DIR2",
         {"Old", testing_util::dosLines({fileEntry("N.ZIP", 1000, "01-01-95", "Old")})}});
    board.conference(main).conference(sysop).conference(excluded).conference(ham);
    // Any description holding SPAM is held back; a continuation line with it is dropped on its
    // own, as I.ZIP's own continuation goes with it.
    board.stripList("SPAM\r\n");
    // The CONFn folders are made on the host so the runs have somewhere to write each directory's
    // header file, such as CONF0\DIR2.HDR.
    testing_util::makeDirs(tmp.path() + "/PCB/CONF0");
    testing_util::makeDirs(tmp.path() + "/PCB/CONF1");
    testing_util::makeDirs(tmp.path() + "/PCB/CONF2");
    testing_util::makeDirs(tmp.path() + "/PCB/CONF3");
  }

  // The date is fixed, so "new" and the index's update line are the same on every run. The return
  // value is the run's exit code: 0, or a number such as 2, 14 or 17 in the tests below.
  int runTallix(std::vector<std::string> args = {}) {
    auto drives = platform::DosDrives::fromMapText(board.driveMapText(), tmp.path());
    counter::PlainDisplay display;
    counter::RunContext context{drives, display, display, sundayEvening()};
    return counter::run(args, context);
  }
  // DOS paths are mapped to the host through the builder's drive map before reading, so tests can
  // name files as the board does.
  std::string file(const std::string& dosPath) { return readFile(board.host(dosPath)); }
  bool exists(const std::string& dosPath) { return testing_util::fileExists(board.host(dosPath)); }
};

}  // namespace

// Worked through kGames with days = 3 on 01-02-00: C.ZIP (12-30-99) is too old. E and F have no
// real date and are left out. G (01-01-80) is too old. D (06-15-01) and H (01-01-79) are in, as
// future dates. I.ZIP is stripped. Ham Radio adds M.ZIP, and excluded conferences add nothing.
TEST_F(LibraryRun, NewFilesListFollowsTheRules) {
  board.settings(kSettings).write();
  ASSERT_EQ(0, runTallix());
  std::string expected =
      "The Sample BBS File Areas\r\n"
      "New files of the last 3 days\r\n"
      "12-31-1999 to 01-02-2000\r\n"
      "5 files, 21 Kb\r\n"  // 1500, 2500, 999, 6000 and 12345 bytes: 1 + 2 + 0 + 6 + 12
      "\r\n"
      "Conference: Main Board\r\n"
      "\r\n"
      "Directory 1: Games\r\n" +
      fileEntry("A.ZIP", 1500, "01-02-00", "Today's great game") + "\r\n" + sp(33) +
      "with a second line\r\n" +
      fileEntry("B.ZIP", 2500, "12-31-99", "Tools <script>alert(1)</script> & more") + "\r\n" +
      fileEntry("D.ZIP", 999, "06-15-01", "From the future") + "\r\n" +
      fileEntry("H.ZIP", 6000, "01-01-79", "Twenty seventy-nine") + "\r\n" +
      "\r\n"
      "Conference: Ham Radio\r\n"
      "\r\n"
      "Directory 1: Logs\r\n" +
      fileEntry("M.ZIP", 12345, "01-01-00", "Log book") + "\r\n" + "\r\n";
  // In the plain list, B.ZIP's markup stays as written and only the colour codes are gone. A.ZIP
  // keeps its second line but not the one holding SPAM.
  EXPECT_EQ(expected, file("C:\\PCB\\NEWFILES.LST"));
}

// Excluding a conference or directory only keeps it out of the combined list; the three DIRMENU
// checks show that menus are still written for conferences 1 and 2.
TEST_F(LibraryRun, ExclusionsKeepTheCombinedListPublicButMenusStay) {
  board.settings(kSettings).write();
  ASSERT_EQ(0, runTallix());
  std::string list = file("C:\\PCB\\ALLFILES.LST");
  EXPECT_NE(std::string::npos, list.find("Log book"));
  EXPECT_NE(std::string::npos, list.find("Today's great game"));
  for (const char* hidden : {"Hidden dir", "Private file", "Left out", "Sysop Tools", "Other"})
    EXPECT_EQ(std::string::npos, list.find(hidden)) << hidden;
  // Two list blocks of 722 bytes for Main Board's first directory and Ham Radio's two.
  EXPECT_EQ(3u, std::count(list.begin(), list.end(), '\xD5'));
  // Menus and header files are written for every conference and directory.
  for (const char* menu : {"C:\\PCB\\DIRMENU0", "C:\\PCB\\DIRMENU1", "C:\\PCB\\DIRMENU2"})
    EXPECT_NE(std::string::npos, file(menu).find("Conference Totals:")) << menu;
  EXPECT_TRUE(exists("C:\\PCB\\CONF0\\DIR2.HDR"));
  EXPECT_TRUE(exists("C:\\PCB\\CONF1\\DIR1.HDR"));
}

// Kb here is each file's bytes divided by 1000 and rounded down, then summed. M.ZIP (12,345) gives
// 12, N.ZIP (1,000) gives 1, and the footer gives 13. Sizes get thousands separators, and dates
// stay as listed.
TEST_F(LibraryRun, ConferencePageWrittenFromTheEntries) {
  board.settings(kSettings).write();
  ASSERT_EQ(0, runTallix());
  // clang-format off
  EXPECT_EQ(
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta name=\"generator\" content=\"Tallix\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Ham Radio</title>\n"
      "<link rel=\"stylesheet\" href=\"tallix.css\">\n"
      "</head>\n"
      "<body>\n"
      "<h1>Ham Radio</h1>\n"
      "<p class=\"nav\"><a href=\"index.html\">All conferences</a></p>\n"
      "<table class=\"dirs\">\n"
      "<thead><tr><th>#</th><th>Directory</th><th>Files</th><th>Kb</th></tr></thead>\n"
      "<tbody>\n"
      "<tr><td class=\"n\">1</td><td><a href=\"#dir1\">Logs</a></td><td class=\"n\">1</td><td class=\"n\">12</td></tr>\n"
      "<tr><td class=\"n\">2</td><td><a href=\"#dir2\">Old</a></td><td class=\"n\">1</td><td class=\"n\">1</td></tr>\n"
      "</tbody>\n"
      "<tfoot><tr><td></td><th>Conference totals</th><td class=\"n\">2</td><td class=\"n\">13</td></tr></tfoot>\n"
      "</table>\n"
      "<h2 id=\"dir1\">Directory 1: Logs</h2>\n"
      "<table class=\"files\">\n"
      "<thead><tr><th>File</th><th>Size</th><th>Date</th><th>Description</th></tr></thead>\n"
      "<tbody>\n"
      "<tr><td class=\"name\">M.ZIP</td><td class=\"n\">12,345</td><td class=\"date\">01-01-00</td><td>Log book</td></tr>\n"
      "</tbody>\n"
      "</table>\n"
      "<h2 id=\"dir2\">Directory 2: Old</h2>\n"
      "<table class=\"files\">\n"
      "<thead><tr><th>File</th><th>Size</th><th>Date</th><th>Description</th></tr></thead>\n"
      "<tbody>\n"
      "<tr><td class=\"name\">N.ZIP</td><td class=\"n\">1,000</td><td class=\"date\">01-01-95</td><td>Old</td></tr>\n"
      "</tbody>\n"
      "</table>\n"
      "</body>\n"
      "</html>\n",
      file("C:\\PCB\\WEB\\conf3.html"));
  // clang-format on
}

TEST_F(LibraryRun, PagesEscapeTextAndDropColourCodes) {
  board.settings(kSettings).write();
  ASSERT_EQ(0, runTallix());
  std::string games = file("C:\\PCB\\WEB\\conf0.html");
  // The description is HTML-escaped, so a script in a file description cannot run on the served
  // page.
  EXPECT_NE(std::string::npos,
            games.find("<td>Tools &lt;script&gt;alert(1)&lt;/script&gt; &amp; more</td>"));
  EXPECT_NE(std::string::npos, games.find("<td>Today's great game<br>with a second line</td>"));
  // E.ZIP's impossible date is not new, but it still gets its row on the conference page, with the
  // date shown as written.
  EXPECT_NE(std::string::npos, games.find("<td class=\"date\">02-30-00</td><td>Bad day</td>"));
  for (const char* absent : {"<script>", "@X", "SPAM", "Buy", "Hidden dir", "Sysop Tools"})
    EXPECT_EQ(std::string::npos, games.find(absent)) << absent;

  std::string index = file("C:\\PCB\\WEB\\index.html");
  EXPECT_NE(std::string::npos, index.find("<h1>The Sample BBS File Areas</h1>"));
  EXPECT_NE(std::string::npos,
            index.find("<p class=\"updated\">Last Update: Sun, Jan 02 2000 at 09:07 PM by Tallix "
                       "v1.03</p>"));
  // Main Board lists one directory, because directory 2 is excluded. Games counts 9 files, and its
  // 32 Kb is 1+2+3+0+4+4+5+6+7, each file rounded down on its own. The whole 33,999 bytes would
  // give 33.
  EXPECT_NE(std::string::npos,
            index.find("<tr><td><a href=\"conf0.html\">Main Board</a></td><td class=\"n\">1</td>"
                       "<td class=\"n\">9</td><td class=\"n\">32</td></tr>"));
  EXPECT_NE(std::string::npos, index.find("<a href=\"new.html\">New files of the last 3 days</a>"));
  // Totals across the listed conferences: 3 directories (Games, Logs, Old), 11 files (9 + 2) and
  // 45 Kb (32 + 13).
  EXPECT_NE(std::string::npos, index.find("<tfoot><tr><th>Totals</th><td class=\"n\">3</td>"
                                          "<td class=\"n\">11</td><td class=\"n\">45</td>"));
  for (const char* absent : {"conf1.html", "conf2.html", "Sysop", "Excluded"})
    EXPECT_EQ(std::string::npos, index.find(absent)) << absent;

  std::string fresh = file("C:\\PCB\\WEB\\new.html");
  EXPECT_NE(std::string::npos, fresh.find("12-31-1999 to 01-02-2000: 5 files, 21 Kb"));
  EXPECT_NE(std::string::npos, fresh.find("<td class=\"name\">H.ZIP</td>"));
  // C.ZIP is exactly three days old and so not new; H.ZIP's year 79 counts as a future date, which
  // puts it in.
  EXPECT_EQ(std::string::npos, fresh.find("C.ZIP"));
  EXPECT_TRUE(exists("C:\\PCB\\WEB\\tallix.css"));
}

// Games counts 9 entries, and STRIPIT.CFG holds I.ZIP back from its rows:
// its section says so under its heading. Where every counted file has its
// row (Ham Radio), nothing is said.
TEST_F(LibraryRun, SectionSaysHowManyOfItsFilesItLists) {
  // Of the 9 entries Games counts, I.ZIP is held back by the strip list, which leaves 8 rows.
  board.settings(kSettings).write();
  ASSERT_EQ(0, runTallix());
  EXPECT_NE(std::string::npos, file("C:\\PCB\\WEB\\conf0.html")
                                   .find("<h2 id=\"dir1\">Directory 1: Games</h2>\n"
                                         "<p class=\"listed\">9 files, 8 listed</p>\n"
                                         "<table class=\"files\">\n"));
  EXPECT_EQ(std::string::npos, file("C:\\PCB\\WEB\\conf3.html").find("listed"));
}

// Only pages an earlier run wrote (the generator mark in their head) are
// removed; the sysop's own pages under the library's names stay.
TEST_F(LibraryRun, OldPagesOfExcludedConferencesGoNothingElseIsTouched) {
  // The generator meta tag sits inside head; only pages marked this way count as earlier output
  // and may be removed.
  const std::string ours =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"generator\" content=\"Tallix\">\n<title>Old</title>\n</head>\n";
  const std::string mine = "<html><head><title>My own conference 99</title></head></html>\n";
  // The mark in the body (a page quoting ours) is not the mark.
  const std::string quoting =
      "<html><head></head><body><meta name=\"generator\" content=\"Tallix\"></body></html>";
  // Each case is a file placed in the web folder before the run, with whether the run must delete
  // it. Only names of the conf or new page form ending in .html are candidates, matched in any
  // case. conf2.htm and confx.html are not.
  struct Case {
    const char* name;
    std::string content;
    bool removed;
  } cases[] = {
      {"conf2.html", ours, true},           // an excluded conference's page
      {"CONF9-DIR1-2.HTML", ours, true},    // any case
      {"new-4.html", ours, true},           // a part no longer needed
      {"conf99.html", mine, false},         // the sysop's own, under one of our names
      {"conf1-dir1.html", quoting, false},  // the mark, but not in the head
      {"conf2-dir2.html", "", false},       // empty
      {"notes.txt", "mine", false},        {"conf2.htm", ours, false}, {"confx.html", ours, false},
  };
  board.settings(kSettings).write();
  // The web folder is made first, since the stale files have to be in it before the run.
  testing_util::makeDirs(tmp.path() + "/PCB/WEB");
  for (const Case& c : cases) board.writeDos(std::string("C:\\PCB\\WEB\\") + c.name, c.content);
  ASSERT_EQ(0, runTallix());
  for (const Case& c : cases) {
    std::string path = std::string("C:\\PCB\\WEB\\") + c.name;
    if (c.removed) {
      EXPECT_FALSE(exists(path)) << c.name;
    } else {
      // Files that are kept must be byte for byte unchanged, not rewritten with the same name.
      EXPECT_EQ(c.content, file(path)) << c.name;
    }
  }
}

// Between runs the board, web folder included, holds its own files and the
// outputs: nothing hidden beside them (a served folder would publish it).
TEST_F(LibraryRun, NothingHiddenIsLeftOnTheBoard) {
  board.settings(kSettings).write();
  ASSERT_EQ(0, runTallix());
  ASSERT_EQ(0, runTallix());  // now every output has an old one to replace
  std::vector<std::string> hidden;
  // Every file under the temporary root is walked, board and web folder alike; a leading dot in
  // the name is what counts as hidden here.
  for (const auto& name : testing_util::treeFiles(tmp.path()))
    if (std::filesystem::path(name).filename().string().starts_with(".")) hidden.push_back(name);
  EXPECT_EQ(std::vector<std::string>{}, hidden);
}

// Conferences 0 to 2 are excluded. With days = 1 only 01-02-2000 counts, and Ham Radio's M.ZIP is
// dated 01-01-00, so nothing is new. The stale list must still be overwritten.
TEST_F(LibraryRun, NoNewFilesStillReplacesTheList) {
  board
      .settings(
          "[new-files]\r\ndays = 1\r\nlist = C:\\PCB\\NEWFILES.LST\r\n"
          "[lists]\r\nexclude-conferences = 0-2\r\n")
      .write();
  board.writeDos("C:\\PCB\\NEWFILES.LST", "yesterday's list");
  ASSERT_EQ(0, runTallix());
  EXPECT_EQ(
      "The Sample BBS File Areas\r\n"
      "New files of the last 1 days\r\n"
      "01-02-2000 to 01-02-2000\r\n"
      "0 files, 0 Kb\r\n"
      "\r\n"
      "No new files.\r\n",
      file("C:\\PCB\\NEWFILES.LST"));
  // There is no [web] section here, so no web folder may be made at all.
  EXPECT_FALSE(exists("C:\\PCB\\WEB"));
}

TEST_F(LibraryRun, CountingOnlySwitchMakesNeitherOutput) {
  board.settings(kSettings).write();
  // /nl still counts and writes menus; only the lists and the web library are skipped.
  ASSERT_EQ(0, runTallix({"/nl"}));
  EXPECT_FALSE(exists("C:\\PCB\\NEWFILES.LST"));
  EXPECT_FALSE(exists("C:\\PCB\\WEB"));
  EXPECT_FALSE(exists("C:\\PCB\\ALLFILES.LST"));
  EXPECT_TRUE(exists("C:\\PCB\\DIRMENU0"));
}

TEST_F(LibraryRun, RefusedSettingsStopTheRunBeforeAnythingIsWritten) {
  // The key is misspelled (no trailing s). An unknown key is refused, and is not silently ignored.
  board.settings("[lists]\r\nexclude-conference = 1\r\n").write();
  // Every entry in the tree, folders included, is counted before and after. Equal counts show the
  // refused run created nothing.
  auto before = std::filesystem::recursive_directory_iterator(tmp.path());
  size_t files = std::distance(before, {});
  testing::internal::CaptureStderr();
  EXPECT_EQ(17, runTallix());
  EXPECT_EQ("tallix: TALLIX.INI line 2: unknown setting \"exclude-conference\" in [lists]\n",
            testing::internal::GetCapturedStderr());
  auto after = std::filesystem::recursive_directory_iterator(tmp.path());
  EXPECT_EQ(files, static_cast<size_t>(std::distance(after, {})));
  EXPECT_FALSE(exists("C:\\PCB\\DIRMENU0"));
}

// TALLIX.INI saved with CR-only line ends still keeps the private and the
// excluded conferences out; a NUL byte in a value stops the run before
// anything is written.
TEST_F(LibraryRun, SettingsReadWhateverTheirLineEndsNulRefused) {
  // Each CRLF becomes a lone CR; the exclusions must still take effect, so the conf1 and conf2
  // pages must stay out of the index.
  std::string crOnly = std::regex_replace(kSettings, std::regex("\r\n"), "\r");
  board.settings(crOnly).write();
  ASSERT_EQ(0, runTallix());
  std::string index = file("C:\\PCB\\WEB\\index.html");
  for (const char* absent : {"conf1.html", "conf2.html"})
    EXPECT_EQ(std::string::npos, index.find(absent)) << absent;
  EXPECT_NE(std::string::npos, index.find("conf0.html"));

  std::string withNul = kSettings;
  size_t folder = withNul.find("C:\\PCB\\WEB");
  ASSERT_NE(std::string::npos, folder);
  // The escaped "C:\\PCB\\WEB" is 10 characters, so the insert lands just after WEB. The
  // 7-character string starts with a NUL, so the value would climb out of the folder if the NUL
  // ended it.
  withNul.insert(folder + 10, std::string("\0\\..\\..", 7));
  // The explicit length of 7 keeps the NUL and what follows. Built from a plain C string, the
  // insert would add nothing, and the size check catches that.
  ASSERT_NE(kSettings.size(), withNul.size());
  board.settings(withNul).write();
  testing::internal::CaptureStderr();
  EXPECT_EQ(17, runTallix());
  EXPECT_EQ("tallix: TALLIX.INI line 10: a NUL byte (character 0) in the line\n",
            testing::internal::GetCapturedStderr());
}

TEST_F(LibraryRun, WebFolderThatCannotBeMadeIsNamed) {
  board.settings("[web]\r\nfolder = C:\\NOWHERE\\WEB\r\n").write();
  testing::internal::CaptureStderr();
  // Exit code 2 marks a failed optional output: the menus are in, but the library is not.
  EXPECT_EQ(2, runTallix());
  // The archiver's complaint (none on this machine) comes before: the web
  // library's failure is told last, once the menus are in.
  std::string said = testing::internal::GetCapturedStderr();
  std::string expected =
      "tallix: cannot make web folder C:\\NOWHERE\\WEB (no folder C:\\NOWHERE on the host, "
      "nothing like it in " +
      tmp.path() + "): No such file or directory; the web library of TALLIX.INI\n";
  // Other messages may come first, so only the end of stderr is compared with the expected
  // message.
  ASSERT_GE(said.size(), expected.size()) << said;
  EXPECT_EQ(expected, said.substr(said.size() - expected.size()));
}

// An optional output that fails (the new-files list, the web library, the
// audit report) never keeps the callers' menus, headers and list from going
// in; the run ends with its number after them. The new-files list and web
// library go in whole or not at all, also when the run fails elsewhere.
struct OptionalOutputCase {
  // The case name shown by gtest, used by PrintTo and the suite's name generator.
  const char* name;
  std::string settings;
  // Empty means nothing is removed; otherwise a path relative to the temporary root that is
  // deleted so the run cannot read it.
  std::string unreadableDirFile;  // host path under the board, removed before the run
  int exitCode;
  // False only when the run stops before it reaches conference 3.
  bool lastMenuIn;  // the last conference's menu replaced (the first one's always is)
  bool libraryIn;   // the new-files list and the web library
  bool auditIn;
};

// gtest calls this to print a failing parameter, so output shows the case name instead of raw
// bytes.
void PrintTo(const OptionalOutputCase& c, std::ostream* out) { *out << c.name; }

class OptionalOutputs : public LibraryRun,
                        public ::testing::WithParamInterface<OptionalOutputCase> {};

const std::string kNewFiles = "[new-files]\r\ndays = 3\r\nlist = C:\\PCB\\NEWFILES.LST\r\n";
const std::string kWeb = "[web]\r\nfolder = C:\\PCB\\WEB\r\n";
const std::string kAudit = "[audit]\r\nreport = C:\\PCB\\AUDIT.TXT\r\n";

// Each case turns one thing off, so a failing test names which output broke the others.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionalOutputs,
    ::testing::Values(
        OptionalOutputCase{"EverythingOn", kNewFiles + kWeb + kAudit, {}, 0, true, true, true},
        OptionalOutputCase{"WebFolderCannotBeMade",
                           kNewFiles + "[web]\r\nfolder = C:\\NOWHERE\\WEB\r\n" + kAudit,
                           {},
                           2,
                           true,
                           false,
                           true},
        OptionalOutputCase{
            "NewFilesListCannotBeWritten",
            "[new-files]\r\ndays = 3\r\nlist = C:\\NOWHERE\\NEWFILES.LST\r\n" + kWeb + kAudit,
            {},
            2,
            true,
            false,
            true},
        OptionalOutputCase{"AuditReportCannotBeWritten",
                           kNewFiles + kWeb + "[audit]\r\nreport = C:\\NOWHERE\\AUDIT.TXT\r\n",
                           {},
                           2,
                           true,
                           true,
                           false},
        // The run fails in the last conference: Main's menu went in as
        // before, the library not at all.
        OptionalOutputCase{"DirFileCannotBeRead", kNewFiles + kWeb + kAudit, "PCB/CONF3/DIR2", 14,
                           false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(OptionalOutputs, NeverHoldBackTheMenusAndGoInWholeOrNotAtAll) {
  const OptionalOutputCase& c = GetParam();
  board.settings(c.settings).write();
  const std::string lastMenu = "C:\\PCB\\DIRMENU3";
  const std::vector<std::string> alwaysIn = {"C:\\PCB\\DIRMENU0", "C:\\PCB\\CONF0\\DIR1.HDR",
                                             "C:\\PCB\\CONF3\\DIR1.HDR"};
  // "old" is written first, so a changed file proves that this run replaced it. Files that were
  // never there would prove nothing.
  testing_util::writeFile(board.host(lastMenu), "old");
  for (const auto& path : alwaysIn) testing_util::writeFile(board.host(path), "old");
  // Removing Ham Radio's second directory file makes the run fail after Main's menu and DIR1
  // headers are in. Conference 3's first header is in alwaysIn, so it is still written before the
  // failure.
  if (!c.unreadableDirFile.empty()) std::filesystem::remove(tmp.path() + "/" + c.unreadableDirFile);
  testing::internal::CaptureStderr();
  EXPECT_EQ(c.exitCode, runTallix());
  // The captured stderr is read only to end the capture; the messages themselves are checked in
  // other tests.
  testing::internal::GetCapturedStderr();
  for (const auto& path : alwaysIn) EXPECT_NE("old", file(path)) << path;
  EXPECT_EQ(c.lastMenuIn, file(lastMenu) != "old");
  EXPECT_EQ(c.libraryIn, exists("C:\\PCB\\NEWFILES.LST"));
  std::string webFolder = tmp.path() + "/PCB/WEB";
  // A web folder that exists but is empty counts as no library, so a half-made folder cannot pass.
  bool anyPage = std::filesystem::exists(webFolder) && !std::filesystem::is_empty(webFolder);
  EXPECT_EQ(c.libraryIn, anyPage);
  if (c.libraryIn) {
    // When the library is in, it must include the index page, not just some of its files.
    EXPECT_TRUE(exists("C:\\PCB\\WEB\\index.html"));
  }
  EXPECT_EQ(c.auditIn, exists("C:\\PCB\\AUDIT.TXT"));
}
