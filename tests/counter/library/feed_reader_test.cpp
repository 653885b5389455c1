// The feed of new files as subscribers' software reads it: Python's
// feedparser (Debian python3-feedparser), run on new.xml after a run, must
// find no fault in it (bozo false), take it for Atom 1.0 and give the same
// entries, in the same order, as new.html lists, each linking to a page the
// library holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "counter/plain_display.h"
#include "counter/run_driver.h"
#include "tests/support/test_util.h"
using testing_util::BoardBuilder;
using testing_util::BoardConference;
using testing_util::dosText;
using testing_util::fileEntry;
using testing_util::readFile;

namespace {

const std::string kPython = "/usr/bin/python3";
const std::string kFeedparser = "/usr/lib/python3/dist-packages/feedparser/__init__.py";

// One line for the feed ("bozo", its version, its title) and one for each
// entry, fields split by tabs: what a feed reader shows a subscriber.
const char kReader[] = R"(import sys, feedparser
d = feedparser.parse(sys.argv[1])
print("bozo", int(bool(d.bozo)), repr(d.get("bozo_exception", "")), sep="\t")
print("feed", d.version, d.feed.get("title", ""), d.feed.get("id", ""), sep="\t")
for e in d.entries:
    print("entry", e.get("id", ""), e.get("link", ""), e.get("title", ""),
          int(e.get("updated_parsed") is not None), sep="\t")
)";

std::vector<std::vector<std::string>> tabFields(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    size_t at = 0;
    for (size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
      fields.push_back(line.substr(at, tab - at));
    fields.push_back(line.substr(at));
    rows.push_back(fields);
  }
  return rows;
}

// The file names new.html lists, in its order.
std::vector<std::string> pageNames(const std::string& html) {
  static const std::regex name("<td class=\"name\">([^<]*)</td>");
  std::vector<std::string> names;
  for (std::sregex_iterator it(html.begin(), html.end(), name), end; it != end; ++it)
    names.push_back((*it)[1]);
  return names;
}

class FeedReader : public ::testing::Test {
 protected:
  testing_util::ScopedTempDir tmp;
  BoardBuilder board{tmp.path()};

  void SetUp() override {
    BoardConference main{"Main Board", "C:\\PCB\\DIRMENU0", "C:\\PCB\\CONF0\\DIR.LST", {}};
    main.dirs.push_back(
        {"C:\\PCB\\CONF0\\DIR1",
         {"Games",
          testing_util::dosLines({fileEntry("A.ZIP", 1500, "01-02-00", "Fish & <chips> \"today\""),
                                  std::string(31, ' ') + "| a second line",
                                  fileEntry("B.ZIP", 2500, "12-31-99", "@X0ECaf\x82@X07 au lait"),
                                  fileEntry("OLD.ZIP", 100, "01-01-95", "Not new")})}});
    main.dirs.push_back(
        {"C:\\PCB\\CONF0\\DIR2",
         {"Tools", testing_util::dosLines({fileEntry("C.ZIP", 9, "01-01-00", "\xB3 bar")})}});
    board.conference(main);
    board.settings(
        "[new-files]\r\ndays = 3\r\nlist = C:\\PCB\\NEWFILES.LST\r\n"
        "[web]\r\nfolder = C:\\PCB\\WEB\r\n");
    testing_util::makeDirs(tmp.path() + "/PCB/CONF0");
    board.write();
  }

  int runTallix() {
    auto drives = platform::DosDrives::fromMapText(board.driveMapText(), tmp.path());
    counter::PlainDisplay display;
    std::tm t{};
    t.tm_year = 100;
    t.tm_mon = 0;
    t.tm_mday = 2;
    t.tm_hour = 21;
    counter::RunContext context{drives, display, display, t};
    return counter::run({}, context);
  }
  std::string web(const std::string& name) { return board.host("C:\\PCB\\WEB\\" + name); }
};

}  // namespace

TEST_F(FeedReader, ReadsTheFeedWithoutFaultAndFindsThePagesEntries) {
  if (auto missing = testing_util::missingClient(kFeedparser, "python3-feedparser"))
    GTEST_SKIP() << *missing;
  ASSERT_EQ(0, runTallix());
  // Isolated from the user's Python settings; UTF-8 whatever the locale.
  testing_util::RunResult read = testing_util::runProgram(
      kPython, {"-I", "-X", "utf8", "-c", kReader, web("new.xml")}, tmp.path(), {}, 60);
  ASSERT_FALSE(read.timedOut);
  ASSERT_EQ(0, read.exitCode) << read.err;
  std::vector<std::vector<std::string>> rows = tabFields(read.out);
  ASSERT_GE(rows.size(), 2u) << read.out;
  EXPECT_EQ((std::vector<std::string>{"bozo", "0", "''"}), rows[0]) << read.out;
  ASSERT_EQ(4u, rows[1].size()) << read.out;
  EXPECT_EQ("atom10", rows[1][1]);
  EXPECT_NE("", rows[1][2]);
  EXPECT_EQ(0u, rows[1][3].find("urn:uuid:")) << rows[1][3];

  std::vector<std::string> titles, ids;
  for (size_t i = 2; i < rows.size(); ++i) {
    const std::vector<std::string>& entry = rows[i];
    ASSERT_EQ(5u, entry.size()) << read.out;
    EXPECT_EQ("entry", entry[0]);
    ids.push_back(entry[1]);
    titles.push_back(entry[3]);
    EXPECT_EQ("1", entry[4]) << entry[3] << ": no date the reader understands";
    // Each entry's link is a page of the library.
    std::string page = entry[2].substr(0, entry[2].find('#'));
    EXPECT_TRUE(std::filesystem::exists(web(page))) << entry[2];
  }
  EXPECT_EQ((std::vector<std::string>{"A.ZIP - Fish & <chips> \"today\"",
                                      "B.ZIP - Caf\xC3\xA9 au lait", "C.ZIP - \xE2\x94\x82 bar"}),
            titles);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids.end(), std::adjacent_find(ids.begin(), ids.end())) << "ids repeat";

  // The same files as the page, in the same order.
  std::vector<std::string> names;
  for (const std::string& title : titles) names.push_back(title.substr(0, title.find(" - ")));
  EXPECT_EQ(pageNames(readFile(web("new.html"))), names);
}
