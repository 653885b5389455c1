// --version on every program, and arguments tallix does not know: an
// unknown "--" option stops with the usage, any other is named on standard
// error while the run goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "tests/support/test_util.h"

using testing_util::BoardBuilder;
using testing_util::BoardConference;
using testing_util::RunResult;

namespace {

TEST(Version, EveryProgramPrintsTheProjectVersion) {
  testing_util::ScopedTempDir dir;
  const struct {
    const char* path;
    const char* text;
  } programs[] = {
      {TALLIX_PATH, "tallix (Tallix) 1.03\n"},   {TALLIX186_PATH, "tallix186 (Tallix) 1.03\n"},
      {PREPIX_PATH, "prepix (Tallix) 1.03\n"},   {TALLIXCFG_PATH, "tallixcfg (Tallix) 1.03\n"},
      {PCBVIEW_PATH, "pcbview (Tallix) 1.03\n"},
  };
  for (const auto& p : programs) {
    SCOPED_TRACE(p.path);
    RunResult r = testing_util::runProgram(p.path, {"--version"}, dir.path(), {}, 60);
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ(p.text, r.out);
    EXPECT_EQ("", r.err);
  }
  // Anywhere on tallix's command line, and nothing is read or written.
  RunResult r = testing_util::runProgram(TALLIX_PATH, {"/NL", "--version"}, dir.path(), {}, 60);
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ("tallix (Tallix) 1.03\n", r.out);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// What tallix says, as the sysop reads it, about a DOS-style argument it
// ignores: every option, and what /NL writes.
std::string ignoring(const std::string& arg) {
  return "tallix: ignoring argument '" + arg +
         "'; the options are /NL (as the first argument: menus, .HDR files and audit report "
         "only), --check, --audit, --watch, --help and --version (see tallix --help)\n";
}

// An unknown "--" option (no DOS batch file passes one) stops before
// anything is read or written; a DOS-style argument is named and the run
// goes on.
TEST(CommandLine, UnknownLongOptionsStopDosStyleArgumentsAreNamed) {
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string err;  // for 64: the unknown option
    bool listWritten;
  } cases[] = {
      {{"--chek"}, 64, "--chek", false},
      {{"--check", "--dry-run"}, 64, "--dry-run", false},
      {{"/NL", "--Check"}, 64, "--Check", false},
      {{"--help", "--audit=yes"}, 64, "--audit=yes", false},
      {{"--"}, 64, "--", false},
      {{"/X"}, 0, ignoring("/X"), true},
      {{"-NL"}, 0, ignoring("-NL"), true},
      {{"/nl", "-n"}, 0, ignoring("-n"), false},
      {{"x", "/NL"}, 0, ignoring("x") + ignoring("/NL"), true},
  };
  testing_util::ScopedTempDir helpDir;
  RunResult help = testing_util::runProgram(TALLIX_PATH, {"--help"}, helpDir.path(), {}, 60);
  ASSERT_EQ(0, help.exitCode);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    testing_util::ScopedTempDir dir;
    BoardBuilder board(dir.path());
    board.conference({"Main",
                      "C:\\PCB\\DIRMENU0",
                      "C:\\PCB\\CONF0\\DIR.LST",
                      {{"C:\\PCB\\CONF0\\DIR1", {"Games", ""}}}});
    board.write();
    std::vector<std::string> before = testing_util::treeFiles(dir.path());
    RunResult r = testing_util::runProgram(
        TALLIX_PATH, c.args, dir.path(),
        {{"TALLIX_DRIVES", board.driveMapText()}, {"TERM", ""}, {"PATH", "/nonexistent"}}, 60);
    EXPECT_EQ(c.exitCode, r.exitCode);
    if (c.exitCode == 64) {
      EXPECT_EQ("tallix: unknown option '" + c.err + "'\n\n" + help.out, r.err);
      EXPECT_EQ("", r.out);
      EXPECT_EQ(before, testing_util::treeFiles(dir.path()));
      continue;
    }
    EXPECT_EQ(0u, r.err.find(c.err)) << r.err;  // the archiver's report may follow
    EXPECT_TRUE(testing_util::fileExists(board.host("C:\\PCB\\DIRMENU0")));
    EXPECT_EQ(c.listWritten, testing_util::fileExists(board.host("C:\\PCB\\ALLFILES.LST")));
  }
}

// Stopped before the drive map is read: a broken one would end with 78.
TEST(CommandLine, UnknownLongOptionReadsNothing) {
  testing_util::ScopedTempDir dir;
  RunResult r =
      testing_util::runProgram(TALLIX_PATH, {"--chek"}, dir.path(), {{"TALLIX_DRIVES", "Q"}}, 60);
  EXPECT_EQ(64, r.exitCode);
  EXPECT_EQ(0u, r.err.find("tallix: unknown option '--chek'\n\nTallix v1.03")) << r.err;
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The help names every option with its own paragraph, and says what /NL
// writes.
TEST(CommandLine, HelpListsEveryOption) {
  testing_util::ScopedTempDir dir;
  RunResult r = testing_util::runProgram(TALLIX_PATH, {"--help"}, dir.path(), {}, 60);
  ASSERT_EQ(0, r.exitCode);
  for (const char* option : {"\n  /NL        ", "\n  --check    ", "\n  --audit    ",
                             "\n  --watch    ", "\n  --help     ", "\n  --version  "})
    EXPECT_NE(std::string::npos, r.out.find(option)) << option << "\n" << r.out;
  // The paragraphs read as one line each.
  std::string words = std::regex_replace(r.out, std::regex("\n +"), " ");
  EXPECT_NE(
      std::string::npos,
      words.find("/NL        counting only, in any letter case, as the first argument: writes the "
                 "menus, the .HDR files and the audit report TALLIX.INI asks for, and no "
                 "combined list, archive, new-files list or web library --check "))
      << r.out;
  for (size_t at = 0, next; at < r.out.size(); at = next + 1) {
    next = r.out.find('\n', at);
    EXPECT_LE(next - at, 78u) << r.out.substr(at, next - at);
  }
}

}  // namespace

namespace {

// --help names the program as it was started and, for prepix, the same
// version as --version.
TEST(Help, NamesTheProgramAndItsVersion) {
  testing_util::ScopedTempDir dir;
  RunResult r = testing_util::runProgram(TALLIX186_PATH, {"--help"}, dir.path(), {}, 60);
  EXPECT_EQ(0, r.exitCode);
  EXPECT_NE(std::string::npos, r.out.find("Usage: tallix186 [/NL]\n       tallix186 --check\n"))
      << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("tallix "));
  r = testing_util::runProgram(PREPIX_PATH, {"--help"}, dir.path(), {}, 60);
  EXPECT_EQ(0, r.exitCode);
  EXPECT_NE(std::string::npos, r.out.find("prepix (Tallix) 1.03\n")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("--install")) << r.out;
}

}  // namespace
