// The [watch] settings: read from TALLIX.INI with the other sections'
// rules, shown and checked by --check.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/settings_file.h"
#include "counter/plan/board_check.h"
#include "tests/support/test_util.h"

namespace {

// Each case parses one whole settings text. The empty text gives the defaults: settle 2,
// list-every 15 and poll 60. The second case shows that section and setting names match in any
// case, and that settle and list-every may be 0. A repeated or unknown setting is a problem as
// well.
TEST(WatchSettings, DefaultsAndValues) {
  struct Case {
    const char* text;
    int settle, listEvery, poll;
    const char* problem;  // nullptr: none
  } cases[] = {
      {"", 2, 15, 60, nullptr},
      {"[Watch]\nSettle = 0\nlist-every = 0\npoll = 5\n", 0, 0, 5, nullptr},
      {"[watch]\nsettle = 3601\n", 2, 15, 60,
       "settle: \"3601\" is not a number of seconds from 0 to 3600"},
      {"[watch]\npoll = 0\n", 2, 15, 60, "poll: \"0\" is not a number of seconds from 1 to 3600"},
      {"[watch]\nlist-every = soon\n", 2, 15, 60,
       "list-every: \"soon\" is not a number of minutes from 0 to 10080"},
      {"[watch]\nsettle = 1\nsettle = 2\n", 2, 15, 60, "\"settle\" is set twice in [watch]"},
      {"[watch]\nquiet = 1\n", 2, 15, 60, "unknown setting \"quiet\" in [watch]"},
  };
  for (const Case& c : cases) {
    common::SettingsResult r = common::parseSettings(c.text);
    // For a case with a problem only the message is compared, so the value columns of those rows
    // are never checked.
    if (c.problem) {
      ASSERT_TRUE(r.problem) << c.text;
      EXPECT_EQ(c.problem, r.problem->message);
      continue;
    }
    // The streamed message is built only when the assertion fails, so problem->message is read
    // only when problem is set.
    ASSERT_FALSE(r.problem) << r.problem->message;
    EXPECT_EQ(c.settle, r.settings.watch.settleSeconds) << c.text;
    EXPECT_EQ(c.listEvery, r.settings.watch.listEveryMinutes) << c.text;
    EXPECT_EQ(c.poll, r.settings.watch.pollSeconds) << c.text;
  }
}

// The check's warnings about [watch].
std::vector<std::string> watchWarnings(const counter::CheckReport& report) {
  std::vector<std::string> out;
  // Keeps each warning that holds the text [watch] anywhere, not only at its start.
  for (const std::string& w : report.warnings())
    if (w.find("[watch]") != std::string::npos) out.push_back(w);
  return out;
}

class WatchCheck : public ::testing::Test {
 protected:
  testing_util::ScopedTempDir dir;
  testing_util::BoardBuilder board{dir.path()};
  counter::CheckReport check(std::string_view settings) {
    board.config(testing_util::sampleConfig())
        .conference(testing_util::smallConference())
        .settings(settings);
    board.write();
    // Builds the board from the sample config, the small conference and the given TALLIX.INI text.
    // It writes the board to the temporary folder, maps the drives from the builder's map text and
    // checks that board.
    auto drives = platform::DosDrives::fromMapText(board.driveMapText(), dir.path());
    return counter::checkBoard(drives, true);
  }
};

TEST_F(WatchCheck, ShowsTheSettingsAndWarnsOfSettleZero) {
  counter::CheckReport report = check("[watch]\nsettle = 0\nlist-every = 0\n");
  EXPECT_EQ(0, report.exitCode());
  const auto& summary = report.summary();
  // Poll is absent from the text yet is shown with its default 60, and list-every 0 is shown with
  // a note about the lists.
  for (const char* line : {"TALLIX.INI: [watch] settle = 0",
                           "TALLIX.INI: [watch] list-every = 0 (the lists at night only)",
                           "TALLIX.INI: [watch] poll = 60"})
    EXPECT_NE(summary.end(), std::find(summary.begin(), summary.end(), line)) << line;
  std::vector<std::string> warnings = watchWarnings(report);
  ASSERT_EQ(1u, warnings.size());
  // rfind from position 0 can only match at the start, so this checks that the one warning begins
  // with that text.
  EXPECT_EQ(0u, warnings[0].rfind("[watch] settle = 0: a DIR file is counted", 0));
}

TEST_F(WatchCheck, ABadValueIsTheRunsError17) {
  counter::CheckReport report = check("[lists]\n[watch]\npoll = never\n");
  EXPECT_EQ(17, report.exitCode());
  ASSERT_EQ(1u, report.problems().size());
  EXPECT_NE(std::string::npos, report.problems()[0].what.operation.find("line 3"));
}

// Without a [watch] section the check says nothing of it.
TEST_F(WatchCheck, NothingWithoutTheSection) {
  counter::CheckReport report = check("[lists]\n");
  for (const std::string& line : report.summary())
    EXPECT_EQ(std::string::npos, line.find("[watch]")) << line;
  EXPECT_TRUE(watchWarnings(report).empty());
}

}  // namespace
