// TALLIX.INI: what it sets, and every line it refuses with its number.
#include "common/settings_file.h"

#include <gtest/gtest.h>

#include "tests/support/test_util.h"

using common::parseSettings;
using common::SettingsResult;
using namespace std::string_literals;

// Section names, setting names and values are matched whatever their case, comment lines may start
// with ';' or '#', and a ';' after a value starts a comment.
TEST(SettingsFile, FullExampleSetsEverything) {
  SettingsResult r = parseSettings(
      "; Tallix settings\r\n"
      "[Lists]\r\n"
      "exclude-conferences = 2, 5-7      ; numbers\r\n"
      "Exclude-Directories = 0:3, 1:12\r\n"
      "private-conferences = EXCLUDE\r\n"
      "\r\n"
      "# new files\r\n"
      "[new-files]\r\n"
      "days = 7\r\n"
      "list = C:\\PCB\\NEWFILES.LST\r\n"
      "archive = C:\\PCB\\NEWFILES.ZIP\r\n"
      "[WEB]\r\n"
      "folder = C:\\PCB\\WEB\r\n");
  ASSERT_FALSE(r.problem) << r.problem->message;
  const common::Settings& s = r.settings;
  EXPECT_TRUE(s.present);
  // A range such as 5-7 is expanded into each of its numbers.
  EXPECT_EQ((std::set<int>{2, 5, 6, 7}), s.lists.excludedConferences);
  EXPECT_EQ((std::set<std::pair<int, int>>{{0, 3}, {1, 12}}), s.lists.excludedDirectories);
  EXPECT_TRUE(s.lists.excludePrivate);
  EXPECT_EQ(7, s.newFiles.days);
  EXPECT_EQ("C:\\PCB\\NEWFILES.LST", s.newFiles.listPath);
  EXPECT_EQ("C:\\PCB\\NEWFILES.ZIP", s.newFiles.archivePath);
  EXPECT_EQ("C:\\PCB\\WEB", s.web.folder);

  // Conference 6 is shut out by the range 5-7; conference 1 is shut out only when it is not
  // public, because private conferences are excluded.
  EXPECT_FALSE(s.lists.conferenceIncluded(6, true));
  EXPECT_FALSE(s.lists.conferenceIncluded(1, false));  // private
  EXPECT_TRUE(s.lists.conferenceIncluded(1, true));
  EXPECT_FALSE(s.lists.directoryIncluded(0, 3));
  EXPECT_TRUE(s.lists.directoryIncluded(0, 2));
}

TEST(SettingsFile, EmptyFileChangesNothing) {
  SettingsResult r = parseSettings("");
  ASSERT_FALSE(r.problem);
  // With no settings, even a conference that is not public is included.
  EXPECT_TRUE(r.settings.lists.conferenceIncluded(0, false));
  EXPECT_FALSE(r.settings.newFiles.on());
  EXPECT_FALSE(r.settings.web.on());
}

TEST(SettingsFile, DaysZeroMeansNoList) {
  SettingsResult r = parseSettings("[new-files]\ndays = 0\n");
  ASSERT_FALSE(r.problem);
  // A days value of 0 leaves the new-files list off; no list path is then needed.
  EXPECT_FALSE(r.settings.newFiles.on());
}

// A path may be written in UTF-8 (a byte order mark allowed) or in code
// page 437; either way it is held in code page 437, where É is 0x90.
TEST(SettingsFile, PathsEndInCodePage437) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"UTF-8 with a byte order mark",
       "\xEF\xBB\xBF[web]\nfolder = C:\\W\xC3\x89"
       "B\n"},
      {"code page 437",
       "[web]\nfolder = C:\\W\x90"
       "B\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsResult r = parseSettings(c.text);
    // A byte order mark is skipped before the first section header; otherwise the header would not
    // be recognised.
    ASSERT_FALSE(r.problem) << r.problem->message;
    EXPECT_EQ(
        "C:\\W\x90"
        "B",
        r.settings.web.folder);
  }
}

TEST(SettingsFile, RefusedLinesNameTheirNumber) {
  struct Case {
    const char* text;
    int line;
    const char* message;  // part of the message
  };
  const Case cases[] = {
      // A misspelt name must not pass silently.
      {"[lists]\nexclude-conference = 2\n", 2, "unknown setting \"exclude-conference\" in [lists]"},
      {"[list]\n", 1, "unknown section [list]"},
      {"[lists\n", 1, "must end with ]"},
      {"days = 7\n", 1, "before any section"},
      {"[lists]\nexclude-conferences\n", 2, "expected name = value"},
      {"[lists]\nexclude-conferences = 2, x\n", 2, "\"x\" is not a conference number"},
      {"[lists]\nexclude-conferences = 7-5\n", 2, "\"7-5\""},
      {"[lists]\nexclude-conferences = -1\n", 2, "\"-1\""},
      {"[lists]\nexclude-directories = 3\n", 2, "\"3\" is not conference:directory"},
      {"[lists]\nexclude-directories = 0:0\n", 2, "\"0:0\""},
      {"[lists]\nprivate-conferences = yes\n", 2, "\"yes\" is neither include nor exclude"},
      {"[lists]\nexclude-conferences = 1\nexclude-conferences = 2\n", 3, "set twice"},
      {"[new-files]\ndays = seven\nlist = X\n", 2, "\"seven\" is not a number of days"},
      {"[new-files]\ndays = 3651\nlist = X\n", 2, "from 0 to 3650"},
      {"[new-files]\n\ndays = 7\n", 3, "no list = path"},
      {"[new-files]\nlist =\n", 2, "a path is needed"},
      {"[web]\nfolder = ; none\n", 2, "a path is needed"},
      {"[run]\nunreadable-dir-files = ignore\n", 2, "\"ignore\" is neither stop nor skip"},
      {"[run]\nskip = yes\n", 2, "unknown setting \"skip\" in [run]"},
      {"[audit]\nreport =\n", 2, "a path is needed"},
      {"[audit]\nfolder = C:\\X\n", 2, "unknown setting \"folder\" in [audit]"},
      {"[web]\nsite = bbs.example.org\n", 2, "is not a web address"},
      {"[web]\nsite = https://\n", 2, "is not a web address"},
      {"[web]\nsite = https://bbs.example.org/my files/\n", 2, "a character a web address"},
      {"[web]\nsite = https://bbs.example.org/<x>\n", 2, "a character a web address"},
      // U+20AC, the euro sign, has no code page 437 form.
      {"[web]\n\nfolder = C:\\\xE2\x82\xAC\n", 3, "U+20AC"},
  };
  // Each case must be refused, naming the right line (blank and comment lines count) and
  // containing the given part of the message.
  for (const Case& c : cases) {
    SettingsResult r = parseSettings(c.text);
    ASSERT_TRUE(r.problem) << c.text;
    EXPECT_EQ(c.line, r.problem->line) << c.text;
    EXPECT_NE(std::string::npos, r.problem->message.find(c.message))
        << c.text << " gave: " << r.problem->message;
  }
}

// An old editor saves lines ending in a CR alone: read like CR LF and LF,
// so a setting is never swallowed into a comment line, and a refused line
// is still named by its number.
TEST(SettingsFile, EveryKindOfLineEndReadAlike) {
  // Each kind of line end is tested on its own; the mixed file after the loop combines all three.
  for (const char* end : {"\r\n", "\n", "\r"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(end)));
    // Ends every line with the same terminator, the last line included.
    auto text = [end](std::initializer_list<const char*> lines) {
      std::string t;
      for (const char* l : lines) t += std::string(l) + end;
      return t;
    };
    SettingsResult r =
        parseSettings(text({"; the board's lists", "[lists]", "private-conferences = exclude", "",
                            "[web]", "folder = C:\\PCB\\WEB"}));
    ASSERT_FALSE(r.problem) << r.problem->message;
    EXPECT_TRUE(r.settings.lists.excludePrivate);
    EXPECT_EQ("C:\\PCB\\WEB", r.settings.web.folder);

    r = parseSettings(text({"; comment", "", "[lists]", "exclude-conference = 2"}));
    ASSERT_TRUE(r.problem);
    EXPECT_EQ(4, r.problem->line);
    // A character the code page lacks, found by the conversion, on line 3.
    r = parseSettings(text({"[web]", "", "folder = C:\\\xE2\x82\xAC"}));
    ASSERT_TRUE(r.problem);
    // The code page conversion reports its problem at the line it is on, not at the start of the
    // file.
    EXPECT_EQ(3, r.problem->line);
  }
  // Mixed in one file: CR, then CR LF, then LF.
  SettingsResult r = parseSettings("[lists]\rprivate-conferences = exclude\r\n[web]\nfolder = W\n");
  ASSERT_FALSE(r.problem) << r.problem->message;
  EXPECT_TRUE(r.settings.lists.excludePrivate);
  EXPECT_EQ("W", r.settings.web.folder);
}

// A NUL byte would cut a value short where it is used as a C string: outside
// a comment the line is refused; inside one it is only part of the comment.
TEST(SettingsFile, NulByteRefusedOutsideComments) {
  struct Case {
    std::string text;
    int line;  // 0: accepted
  };
  const Case cases[] = {
      {"[web]\nfolder = C:\\PCB\\WEB\0\\..\\..\n"s, 2},
      {"[lists]\0\n"s, 1},
      {"\0\n[web]\nfolder = W\n"s, 1},
      {"[lists]\rprivate-conferences = exclude\r[web]\rfolder = A\0B\r"s, 4},
      {"[lists]\nprivate-conferences = exclude\0\n"s, 2},
      {"; a comment \0 here\n[web]\nfolder = W\n"s, 0},
      {"[web]\nfolder = W ; a note \0\n"s, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    SettingsResult r = parseSettings(c.text);
    if (c.line == 0) {
      ASSERT_FALSE(r.problem) << r.problem->message;
      EXPECT_EQ("W", r.settings.web.folder);
      continue;
    }
    ASSERT_TRUE(r.problem);
    EXPECT_EQ(c.line, r.problem->line);
    // The whole message is compared, not only part of it.
    EXPECT_EQ("a NUL byte (character 0) in the line", r.problem->message);
  }
}

TEST(SettingsFile, MissingFileGivesDefaults) {
  testing_util::ScopedTempDir dir;
  auto drives = platform::DosDrives::fromMapText("C=" + dir.path(), dir.path());
  // A missing TALLIX.INI is not a problem: present stays false and every setting keeps its
  // default.
  SettingsResult r = common::readSettings(drives);
  EXPECT_FALSE(r.problem);
  EXPECT_FALSE(r.settings.present);
}

TEST(SettingsFile, FoundInTheCurrentDirectoryWhateverItsCase) {
  testing_util::ScopedTempDir dir;
  // A lower-case file name is found too.
  testing_util::writeFile(dir.path() + "/tallix.ini", "[lists]\nprivate-conferences = exclude\n");
  auto drives = platform::DosDrives::fromMapText("C=" + dir.path(), dir.path());
  SettingsResult r = common::readSettings(drives);
  ASSERT_FALSE(r.problem);
  EXPECT_TRUE(r.settings.present);
  EXPECT_TRUE(r.settings.lists.excludePrivate);
}

TEST(SettingsFile, DescribeShowsEverySetting) {
  SettingsResult r = parseSettings(
      "[lists]\nexclude-conferences = 7, 2, 5-6\nexclude-directories = 1:12, 0:3\n"
      "[new-files]\ndays = 7\nlist = C:\\PCB\\NEW.LST\n[Run]\nUnreadable-Dir-Files = SKIP\n");
  ASSERT_FALSE(r.problem);
  // Lists are written sorted with adjacent numbers merged, so "7, 2, 5-6" becomes "2, 5-7"; values
  // are written in lower case, and unset settings show their default or "(none)".
  EXPECT_EQ(
      "[lists] exclude-conferences = 2, 5-7\n"
      "[lists] exclude-directories = 0:3, 1:12\n"
      "[lists] private-conferences = include\n"
      "[new-files] days = 7\n"
      "[new-files] list = C:\\PCB\\NEW.LST\n"
      "[new-files] archive = (none)\n"
      "[web] folder = (none: no web library)\n"
      "[run] unreadable-dir-files = skip\n"
      "[audit] report = (none: no audit)\n",
      common::describeSettings(r.settings));
}

TEST(SettingsFile, AuditReportAndWebSite) {
  SettingsResult r = parseSettings(
      "[web]\nfolder = C:\\PCB\\WEB\nsite = HTTPS://bbs.example.org/files\n"
      "[Audit]\nReport = C:\\PCB\\AUDIT.TXT\n");
  ASSERT_FALSE(r.problem) << r.problem->message;
  EXPECT_TRUE(r.settings.audit.on());
  EXPECT_EQ("C:\\PCB\\AUDIT.TXT", r.settings.audit.reportPath);
  // The upper-case scheme is accepted and kept as written; only the missing trailing '/' is added.
  EXPECT_EQ("HTTPS://bbs.example.org/files/", r.settings.web.site);  // a '/' added
  EXPECT_EQ(
      "[web] folder = C:\\PCB\\WEB\n"
      "[web] site = HTTPS://bbs.example.org/files/\n"
      "[run] unreadable-dir-files = stop\n"
      "[audit] report = C:\\PCB\\AUDIT.TXT\n",
      common::describeSettings(r.settings)
          .substr(common::describeSettings(r.settings).find("[web]")));
  EXPECT_FALSE(parseSettings("").settings.audit.on());
}

TEST(SettingsFile, WarnsOfPrivateConferencesInPublicLists) {
  // Entries 1 and 2 are not public; entry 2 has number 4, and the warnings name conferences by
  // that number, not by their place in the table.
  common::ConferenceTable table(3);
  table[0] = {"C:\\M", "C:\\M.LST", "Main Board", 0, true};
  table[1] = {"C:\\S", "C:\\S.LST", "Sysop", 1, false};
  table[2] = {"C:\\T", "C:\\T.LST", "Staff", 4, false};
  common::Settings none;
  EXPECT_EQ((std::vector<std::string>{
                "conference 1 (Sysop) is not public but goes into the public lists; "
                "\"private-conferences = exclude\" in [lists] of TALLIX.INI keeps it out",
                "conference 4 (Staff) is not public but goes into the public lists; "
                "\"private-conferences = exclude\" in [lists] of TALLIX.INI keeps it out"}),
            common::privateConferenceWarnings(none, table));
  common::Settings one = parseSettings("[lists]\nexclude-conferences = 4\n").settings;
  // Excluding conference 4 by number removes only Staff's warning; Sysop's remains.
  EXPECT_EQ(1u, common::privateConferenceWarnings(one, table).size());
  common::Settings all = parseSettings("[lists]\nprivate-conferences = exclude\n").settings;
  // Excluding all private conferences leaves nothing to warn about.
  EXPECT_TRUE(common::privateConferenceWarnings(all, table).empty());
}
