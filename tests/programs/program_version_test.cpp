// --version on every program, and arguments tallix does not know: named on
// standard error while the run goes on.
#include <gtest/gtest.h>

#include <filesystem>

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

TEST(UnknownArguments, AreNamedAndTheRunGoesOn) {
  const struct {
    std::vector<std::string> args;
    std::string err;
    bool listWritten;
  } cases[] = {
      {{"--dry-run"},
       "tallix: ignoring argument '--dry-run'; the options are /NL (as the first argument), "
       "--check, --help and --version (see tallix --help)\n",
       true},
      {{"-NL"},
       "tallix: ignoring argument '-NL'; the options are /NL (as the first argument), --check, "
       "--help and --version (see tallix --help)\n",
       true},
      {{"/nl", "-n"},
       "tallix: ignoring argument '-n'; the options are /NL (as the first argument), --check, "
       "--help and --version (see tallix --help)\n",
       false},
      {{"x", "/NL"},
       "tallix: ignoring argument 'x'; the options are /NL (as the first argument), --check, "
       "--help and --version (see tallix --help)\n"
       "tallix: ignoring argument '/NL'; the options are /NL (as the first argument), --check, "
       "--help and --version (see tallix --help)\n",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    testing_util::ScopedTempDir dir;
    BoardBuilder board(dir.path());
    board.conference({"Main",
                      "C:\\PCB\\DIRMENU0",
                      "C:\\PCB\\CONF0\\DIR.LST",
                      {{"C:\\PCB\\CONF0\\DIR1", {"Games", ""}}}});
    board.write();
    RunResult r = testing_util::runProgram(
        TALLIX_PATH, c.args, dir.path(),
        {{"TALLIX_DRIVES", board.driveMapText()}, {"TERM", ""}, {"PATH", "/nonexistent"}}, 60);
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ(0u, r.err.find(c.err)) << r.err;  // the archiver's report may follow
    EXPECT_TRUE(testing_util::fileExists(board.host("C:\\PCB\\DIRMENU0")));
    EXPECT_EQ(c.listWritten, testing_util::fileExists(board.host("C:\\PCB\\ALLFILES.LST")));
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
