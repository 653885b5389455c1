// pcbview on the files tallix writes: a directory menu and a DIR file whose
// include line brings in its .HDR file, as plain text, in ANSI colours and as
// a web page; files named by host path and by DOS path.
#include <gtest/gtest.h>

#include "tests/golden.h"
#include "tests/test_util.h"

using testing_util::BoardBuilder;
using testing_util::BoardConference;
using testing_util::dosText;
using testing_util::fileEntry;
using testing_util::runProgram;
using testing_util::RunResult;

namespace {

// The UTF-8 of the code page 437 frame characters, from the chart.
const std::string kDoubleH = "\xE2\x95\x90";  // 0xCD
const std::string kSingleH = "\xE2\x94\x80";  // 0xC4
const std::string kBar = "\xE2\x94\x82";      // 0xB3
std::string times(int n, const std::string& s) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}
const std::string kTop = "\xE2\x95\x92" + times(76, kDoubleH) + "\xE2\x95\x95";     // D5 .. B8
const std::string kSep = "\xE2\x94\x9C" + times(76, kSingleH) + "\xE2\x94\xA4";     // C3 .. B4
const std::string kBottom = "\xE2\x95\x98" + times(76, kDoubleH) + "\xE2\x95\x9B";  // D4 .. BE
using golden::sp;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t lf = text.find('\n', i);
    out.push_back(text.substr(i, lf - i));
    i = lf + 1;
  }
  return out;
}

class Pcbview : public ::testing::Test {
 protected:
  void SetUp() override {
    BoardConference c = testing_util::mainConference();
    // DIR1 as prepix leaves it: the include line of its header file first.
    c.dirs.push_back(
        {"C:\\PCB\\CONF0\\DIR1",
         {"Games", dosText("%C:\\PCB\\CONF0\\DIR1.HDR\n" +
                           fileEntry("DOOM.ZIP", 2345678, "12-10-93", "Doom") + "\n")}});
    c.dirs.push_back({"C:\\PCB\\CONF0\\DIR2", {"Utilities", ""}});
    board.conference(c).write();
    RunResult r = runProgram(TALLIX_PATH, {"/NL"}, dir.path(),
                             {{"TALLIX_DRIVES", board.driveMapText()}, {"TERM", ""}}, 60);
    ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  }
  RunResult pcbview(std::vector<std::string> args) {
    return runProgram(PCBVIEW_PATH, args, dir.path(), {{"TALLIX_DRIVES", board.driveMapText()}},
                      60);
  }

  testing_util::ScopedTempDir dir;
  BoardBuilder board{dir.path()};
};

}  // namespace

TEST_F(Pcbview, MenuAsPlainText) {
  RunResult r = pcbview({"--plain", "C:\\PCB\\DIRMENU0"});
  ASSERT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ("", r.err);
  std::vector<std::string> rows = lines(r.out);
  ASSERT_EQ(13u, rows.size()) << r.out;
  EXPECT_EQ(kTop, rows[0]);
  EXPECT_EQ(kBar + sp(25) + "The Sample BBS File Areas" + sp(26) + kBar, rows[1]);
  EXPECT_EQ(kSep, rows[2]);
  EXPECT_EQ(kBar + sp(21) + "Main Board File Directory Summary" + sp(22) + kBar, rows[3]);
  EXPECT_EQ(kSep, rows[4]);
  EXPECT_EQ(0u, rows[5].find(kBar));
  EXPECT_NE(std::string::npos, rows[5].find(" by Tallix v1.03 "));
  EXPECT_EQ(kSep, rows[6]);
  EXPECT_EQ(kBar + golden::kMenuColumns + kBar, rows[7]);
  EXPECT_EQ(kBottom, rows[8]);
  EXPECT_EQ("   1   Games" + sp(30) + sp(9) + "   1" + sp(8) + "     2,345", rows[9]);
  EXPECT_EQ("   2   Utilities" + sp(26) + sp(9) + "   0" + sp(8) + "         0", rows[10]);
  EXPECT_EQ("", rows[11]);
  EXPECT_EQ(sp(25) + "Conference Totals:" + sp(6) + "     1" + sp(8) + "     2,345", rows[12]);
}

TEST_F(Pcbview, MenuInAnsiColours) {
  RunResult r = pcbview({"--ansi", "C:\\PCB\\DIRMENU0"});
  ASSERT_EQ(0, r.exitCode) << r.err;
  std::vector<std::string> rows = lines(r.out);
  ASSERT_EQ(13u, rows.size());
  // C91 @X1F: bright white on blue; nothing is drawn after C146.
  EXPECT_EQ("\x1b[0;97;44m" + kTop + "\x1b[0m", rows[0]);
  // Title row: bar in C91, the blanks and title in C96 (@X1E: yellow on blue).
  EXPECT_EQ("\x1b[0;97;44m" + kBar + "\x1b[0;93;44m" + sp(25) + "The Sample BBS File Areas" +
                sp(26) + "\x1b[0;97;44m" + kBar + "\x1b[0m",
            rows[1]);
  // A row: number in C121 (@X0F), description C126 (@X07), count C131
  // (@X0E), Kb C136 (@X0B).
  EXPECT_EQ("\x1b[0;97;40m   1   \x1b[0;37;40mGames" + sp(30) + sp(9) + "\x1b[0;93;40m   1" +
                sp(8) + "\x1b[0;96;40m     2,345" + sp(5) + "\x1b[0m",
            rows[9]);
}

TEST_F(Pcbview, DirFileShowsItsHeaderAfterAClear) {
  RunResult r = pcbview({"--plain", "C:\\PCB\\CONF0\\DIR1"});
  ASSERT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ("", r.err);
  std::vector<std::string> rows = lines(r.out);
  ASSERT_EQ(11u, rows.size()) << r.out;
  EXPECT_EQ("", rows[0]);  // "@CLS@" ends its own line
  EXPECT_EQ(kTop, rows[1]);
  EXPECT_EQ(kBar + sp(27) + "Directory # 1 - Games" + sp(28) + kBar, rows[2]);
  EXPECT_EQ(kSep, rows[3]);
  EXPECT_EQ(kBar + sp(25) + "1 Files using 2,345 Kbytes" + sp(25) + kBar, rows[4]);
  EXPECT_EQ(kSep, rows[7]);
  EXPECT_EQ(kBar + golden::kFileColumns + kBar, rows[8]);
  EXPECT_EQ(kBottom, rows[9]);  // the block's trailing zero byte shows nothing
  EXPECT_EQ("DOOM.ZIP      2345678  12-10-93  Doom", rows[10]);

  RunResult ansi = pcbview({"--ansi", "C:\\PCB\\CONF0\\DIR1"});
  EXPECT_EQ(0u, ansi.out.find("\x1b[H\x1b[2J\n\x1b[0;97;44m" + kTop));
}

TEST_F(Pcbview, HostPathsAndAMissingFile) {
  RunResult r = pcbview({"--plain", "PCB/NOPE", "pcb/dirmenu0"});
  EXPECT_EQ(1, r.exitCode);
  EXPECT_EQ("pcbview: cannot read PCB/NOPE (host " + dir.path() +
                "/PCB/NOPE): No such file or directory\n",
            r.err);
  EXPECT_EQ(0u, r.out.find(kTop + "\n"));  // the other file is still shown
  RunResult absolute = pcbview({"--plain", board.host("C:\\PCB\\DIRMENU0")});
  EXPECT_EQ(0, absolute.exitCode);
  EXPECT_EQ(0u, absolute.out.find(kTop + "\n"));
}

TEST_F(Pcbview, AFolderOrADeviceIsNamedAsSuch) {
  RunResult r = pcbview({"--plain", "PCB", "/dev/null"});
  EXPECT_EQ(1, r.exitCode);
  EXPECT_EQ("pcbview: cannot read PCB (host " + dir.path() + "/PCB): is a folder\n" +
                "pcbview: cannot read /dev/null (host /dev/null): not an ordinary file\n",
            r.err);
}

TEST_F(Pcbview, MenuAsAWebPage) {
  RunResult r = pcbview({"--html", "C:\\PCB\\DIRMENU0"});
  ASSERT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ(0u, r.out.find("<!DOCTYPE html>"));
  EXPECT_NE(std::string::npos,
            r.out.find("<pre class=\"pcb\"><span class=\"fF b1\">" + kTop + "</span>\n"));
  EXPECT_NE(std::string::npos, r.out.find("<span class=\"fE b1\">" + sp(25) + "The Sample BBS"));
}

// An uploader's description with a clear in it: the page and the plain
// text keep the lines above it, with a rule where the clear was; the
// terminal clears as the caller's does.
TEST_F(Pcbview, ClearInADescriptionKeepsWhatCameBefore) {
  testing_util::writeFile(board.host("C:\\PCB\\CONF0\\DIR9"),
                          "DOOM.ZIP      2345678  12-10-93  Doom\r\n"
                          "TRICK.ZIP        1000  01-02-00  Look@X0C@CLS@Gotcha\r\n"
                          "LAST.ZIP          500  01-03-00  Last\r\n");
  RunResult plain = pcbview({"--plain", "C:\\PCB\\CONF0\\DIR9"});
  ASSERT_EQ(0, plain.exitCode) << plain.err;
  EXPECT_EQ(
      "DOOM.ZIP      2345678  12-10-93  Doom\n"
      "TRICK.ZIP        1000  01-02-00  Look\n"
      "-------------------------------- screen cleared --------------------------------\n"
      "Gotcha\n"
      "LAST.ZIP          500  01-03-00  Last\n",
      plain.out);

  RunResult html = pcbview({"--html", "C:\\PCB\\CONF0\\DIR9"});
  ASSERT_EQ(0, html.exitCode) << html.err;
  // clang-format off
  EXPECT_NE(std::string::npos, html.out.find(
      "<body>\n"
      "<pre class=\"pcb\"><span class=\"f7 b0\">DOOM.ZIP      2345678  12-10-93  Doom</span>\n"
      "<span class=\"f7 b0\">TRICK.ZIP        1000  01-02-00  Look</span>\n"
      "</pre>\n"
      "<hr class=\"cls\" title=\"screen cleared\">\n"
      "<pre class=\"pcb\"><span class=\"fC b0\">Gotcha</span>\n"
      "<span class=\"fC b0\">LAST.ZIP          500  01-03-00  Last</span>\n"
      "</pre>\n"
      "</body>\n")) << html.out;
  // clang-format on

  RunResult ansi = pcbview({"--ansi", "C:\\PCB\\CONF0\\DIR9"});
  ASSERT_EQ(0, ansi.exitCode) << ansi.err;
  EXPECT_EQ(
      "\x1b[H\x1b[2J\x1b[0;91;40mGotcha\x1b[0m\n"
      "\x1b[0;91;40mLAST.ZIP          500  01-03-00  Last\x1b[0m\n",
      ansi.out);
}

TEST_F(Pcbview, CommandLineMistakes) {
  for (auto args :
       std::vector<std::vector<std::string>>{{}, {"--bogus", "X"}, {"--html", "--plain", "X"}}) {
    RunResult r = pcbview(args);
    EXPECT_EQ(2, r.exitCode);
    EXPECT_NE(std::string::npos, r.err.find("Usage: pcbview"));
    EXPECT_EQ("", r.out);
  }
}
