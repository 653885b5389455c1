// The web library as a browser sees it: page names, pages split under the
// size limit, every relative link resolving, and the pages loaded and drawn
// by a real browser (Chromium, which make check installs).
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "counter/error_table.h"
#include "counter/library/web_pages.h"
#include "counter/plain_display.h"
#include "counter/run_driver.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/test_util.h"

using testing_util::BoardBuilder;
using testing_util::BoardConference;
using testing_util::dosText;
using testing_util::fileEntry;
using testing_util::readFile;

namespace fs = std::filesystem;

namespace {

TEST(WebLibrary, PageNamesOfTheLibraryOnly) {
  for (const char* ours : {"index.html", "NEW.HTML", "new.xml", "tallix.css", "conf0.html",
                           "conf12-dir3.html", "CONF1-DIR2-14.HTML", "new-2.html"})
    EXPECT_TRUE(counter::isLibraryPageName(ours)) << ours;
  for (const char* theirs : {"conf.html", "confx.html", "conf1-dir.html", "conf1-dir2-.html",
                             "conf1.htm", "conf1.html.bak", "new-.html", "newer.html", "new-2.xml",
                             "photo.html", "index.htm", "notes.txt"})
    EXPECT_FALSE(counter::isLibraryPageName(theirs)) << theirs;
}

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The parts of one series, in order, each "part k of n" with its Previous
// and Next links both above and below the entries.
void expectPartsLinked(const std::string& base, const std::vector<std::string>& parts) {
  const int n = static_cast<int>(parts.size());
  ASSERT_GE(n, 2) << base;
  for (int k = 1; k <= n; ++k) {
    const std::string& html = parts[k - 1];
    std::string part = base + " part " + std::to_string(k);
    EXPECT_EQ(2u, occurrences(html, " | part " + std::to_string(k) + " of " + std::to_string(n)))
        << part;
    EXPECT_EQ(std::string::npos, html.find(counter::kPartCountMark)) << part;
    auto name = [&base](int p) { return base + (p > 1 ? "-" + std::to_string(p) : "") + ".html"; };
    EXPECT_EQ(k > 1 ? 2u : 0u,
              occurrences(html, "<a href=\"" + name(k - 1) + "\">Previous part</a>"))
        << part;
    EXPECT_EQ(k < n ? 2u : 0u, occurrences(html, "<a href=\"" + name(k + 1) + "\">Next part</a>"))
        << part;
    // The lower links come after the last entry.
    EXPECT_GT(html.rfind("<p class=\"nav\">"), html.rfind("</table>")) << part;
  }
}

TEST(WebLibrary, LargeConferenceSplitByDirectoryAndParts) {
  counter::LibraryConference c{4, "Big", {}};
  for (int d = 1; d <= 2; ++d) {
    counter::LibraryDirectory dir{d, "Dir " + std::to_string(d), 60, 0, {}};
    for (int i = 0; i < 60; ++i)
      dir.entries.push_back(
          {"F" + std::to_string(i) + ".ZIP", 1000, "01-02-00", {"text"}, {}, false});
    c.directories.push_back(std::move(dir));
  }
  std::vector<counter::WebPage> pages = counter::conferencePages(c, 6000);
  std::vector<std::string> names;
  for (const auto& p : pages) {
    names.push_back(p.name);
    EXPECT_LE(p.html.size(), 6000u) << p.name;
  }
  ASSERT_GE(names.size(), 5u);
  EXPECT_EQ("conf4.html", names[0]);
  EXPECT_EQ("conf4-dir1.html", names[1]);
  EXPECT_EQ("conf4-dir1-2.html", names[2]);
  EXPECT_NE(std::string::npos, pages[0].html.find("<a href=\"conf4-dir2.html\">Dir 2</a>"));
  for (const char* base : {"conf4-dir1", "conf4-dir2"}) {
    std::vector<std::string> parts;
    for (const auto& p : pages)
      if (p.name == std::string(base) + ".html" || p.name.starts_with(std::string(base) + "-"))
        parts.push_back(p.html);
    expectPartsLinked(base, parts);
  }
  // A page of one part says nothing of parts.
  EXPECT_EQ(std::string::npos, pages[0].html.find("part"));
}

// A directory of its own pages whose count passes its rows (strip strings
// held two back) says so on every part, under the links at the top; one
// whose rows are all its files says nothing.
TEST(WebLibrary, DirectoryPagesSayHowManyTheyList) {
  counter::LibraryConference c{4, "Big", {}};
  for (int d = 1; d <= 2; ++d) {
    counter::LibraryDirectory dir{d, "Dir " + std::to_string(d), d == 1 ? 62 : 60, 0, {}};
    for (int i = 0; i < 60; ++i)
      dir.entries.push_back(
          {"F" + std::to_string(i) + ".ZIP", 1000, "01-02-00", {"text"}, {}, false});
    c.directories.push_back(std::move(dir));
  }
  size_t parts = 0;
  for (const counter::WebPage& p : counter::conferencePages(c, 6000)) {
    EXPECT_EQ(std::string::npos, p.html.find(counter::kListedMark)) << p.name;
    if (p.name.starts_with("conf4-dir1")) {
      ++parts;
      EXPECT_NE(std::string::npos,
                p.html.find("</p>\n<p class=\"listed\">62 files, 60 listed</p>\n<table"))
          << p.name;
    } else {
      EXPECT_EQ(std::string::npos, p.html.find("listed")) << p.name;
    }
  }
  EXPECT_GE(parts, 2u);
}

// A NUL byte in a DIR line (a padded record) never reaches a page.
TEST(WebLibrary, NulBytesShownAsBlanks) {
  EXPECT_EQ("A B &amp; \xE2\x95\x90", counter::htmlText(std::string("A\0B & \xCD", 7)));
  counter::LibraryConference c{1, std::string("Ham\0", 4), {}};
  counter::LibraryDirectory d{1, std::string("Lo\0gs", 5), 1, 1, {}};
  d.entries.push_back({std::string("A\0.ZIP", 6),
                       1000,
                       std::string("01-0\0-00", 8),
                       {std::string("first\0line", 10), std::string("\0second", 7)},
                       {},
                       false});
  c.directories.push_back(d);
  for (const counter::WebPage& p : counter::conferencePages(c)) {
    EXPECT_EQ(std::string::npos, p.html.find('\0')) << p.name;
    EXPECT_NE(std::string::npos, p.html.find("<td>first line<br> second</td>")) << p.name;
  }
}

TEST(WebLibrary, PartCountFilledIn) {
  EXPECT_EQ(
      "<p>part 2 of 17</p><p>part 2 of 17</p>",
      counter::withPartCount("<p>part 2 of <!--parts--></p><p>part 2 of <!--parts--></p>", 17));
  EXPECT_EQ("<p>no parts</p>", counter::withPartCount("<p>no parts</p>", 3));
}

// Sees each page as it is put in place: what its temporary file holds at
// the rename, how many writes the run had made by then, and whether a page
// in place is opened to be read again.
class PlacementRecorder : public testing_util::FaultyFileSystem {
 public:
  struct Placement {
    std::string hostPath;
    std::string content;
    int writesBefore = 0;
  };
  std::vector<Placement> placements;
  std::set<std::string> readBack;  // pages opened to read once in place

  int rename(const std::string& from, const std::string& to, unsigned flags) override {
    placements.push_back({to, readFile(from), writes});
    placed_.insert(to);
    return FaultyFileSystem::rename(from, to, flags);
  }
  int open(const std::string& path, int flags, mode_t mode) override {
    if ((flags & O_ACCMODE) == O_RDONLY && placed_.count(path)) readBack.insert(path);
    return FaultyFileSystem::open(path, flags, mode);
  }

 private:
  std::set<std::string> placed_;
};

class WebSite : public ::testing::Test {
 protected:
  testing_util::ScopedTempDir tmp;
  BoardBuilder board{tmp.path()};
  PlacementRecorder fs;
  std::string web() const { return tmp.path() + "/PCB/WEB"; }
  // The run's exit, and what a run on this board should end with.
  int exitCode = -1;
  virtual int expectedExit() const { return 0; }
  // Faults for the run, set before it.
  virtual void arrange() {}

  // A board with one conference large enough to be split and one small.
  void SetUp() override {
    // A description of one word longer than any window is wide, first in
    // a directory of its own pages and on the new files' first page, and
    // in a conference's one page.
    const std::string word = fileEntry("WORD.ZIP", 12345678, "01-02-00", std::string(300, 'W'));
    std::string big = word + "\n";
    for (int i = 0; i < 9000; ++i)
      big += fileEntry("F" + std::to_string(i) + ".ZIP", 1000 + i, "01-02-00",
                       "A file with a description of some length & more @X0Fcolour") +
             "\n";
    BoardConference main{"Main Board", "C:\\PCB\\DIRMENU0", "C:\\PCB\\CONF0\\DIR.LST", {}};
    main.dirs.push_back({"C:\\PCB\\CONF0\\DIR1", {"Many files", dosText(big)}});
    main.dirs.push_back({"C:\\PCB\\CONF0\\DIR2", {"Empty", ""}});
    BoardConference ham{"Ham <Radio>", "C:\\PCB\\DIRMENU1", "C:\\PCB\\CONF1\\DIR.LST", {}};
    ham.dirs.push_back({"C:\\PCB\\CONF1\\DIR1",
                        {"Logs", dosText(fileEntry("LOG.ZIP", 5000, "01-01-00", "Log <b>") + "\n" +
                                         word + "\n")}});
    testing_util::makeDirs(tmp.path() + "/PCB/CONF0");
    testing_util::makeDirs(tmp.path() + "/PCB/CONF1");
    board.conference(main).conference(ham);
    board.settings(
        "[new-files]\ndays = 7\nlist = C:\\PCB\\NEWFILES.LST\n[web]\nfolder = C:\\PCB\\WEB\n");
    board.write();
    auto drives = platform::DosDrives::fromMapText(board.driveMapText(), tmp.path());
    drives.useFileSystem(fs);
    counter::PlainDisplay display;
    std::tm date{};
    date.tm_year = 100;
    date.tm_mday = 2;
    counter::RunContext context{drives, display, display, date};
    arrange();
    exitCode = counter::run({}, context);
    ASSERT_EQ(expectedExit(), exitCode);
  }
};

TEST_F(WebSite, EveryRelativeLinkResolves) {
  const std::regex href("href=\"([^\"]*)\""), id("id=\"([^\"]*)\"");
  size_t pages = 0, links = 0;
  for (const auto& entry : fs::directory_iterator(web())) {
    std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".html") continue;
    ++pages;
    std::string html = readFile(entry.path().string());
    EXPECT_LE(html.size(), counter::kPageLimit) << name;
    std::set<std::string> ids;
    for (std::sregex_iterator m(html.begin(), html.end(), id), end; m != end; ++m)
      ids.insert((*m)[1]);
    for (std::sregex_iterator m(html.begin(), html.end(), href), end; m != end; ++m) {
      std::string target = (*m)[1];
      ++links;
      ASSERT_EQ(std::string::npos, target.find(':')) << name << ": not relative: " << target;
      size_t hash = target.find('#');
      std::string file = target.substr(0, hash), fragment;
      if (hash != std::string::npos) fragment = target.substr(hash + 1);
      if (file.empty()) {
        EXPECT_TRUE(ids.count(fragment)) << name << ": no id " << fragment;
      } else {
        EXPECT_TRUE(fs::exists(web() + "/" + file)) << name << ": missing " << file;
      }
    }
  }
  EXPECT_GE(pages, 6u);  // index, new, conf0 split into three, conf1
  EXPECT_GT(links, 20u);
  EXPECT_TRUE(fs::exists(web() + "/conf0-dir1-2.html"));
}

// Written while the entries arrive, the parts on disk still say how many
// there are in all.
TEST_F(WebSite, SplitDirectoryPartsSayHowManyThereAre) {
  std::vector<std::string> parts{readFile(web() + "/conf0-dir1.html")};
  for (int k = 2; fs::exists(web() + "/conf0-dir1-" + std::to_string(k) + ".html"); ++k)
    parts.push_back(readFile(web() + "/conf0-dir1-" + std::to_string(k) + ".html"));
  expectPartsLinked("conf0-dir1", parts);
}

// The run's outputs go in together at its end: no page is in place while
// the run still writes, none is read back once there, and every part of a
// split directory already says how many parts there are when it goes in.
TEST_F(WebSite, PagesGoInPlaceWholeWithTheRunsOtherOutputs) {
  const int writes = fs.writes;
  std::map<std::string, int> placedTimes;
  size_t parts = 0;
  for (const auto& put : fs.placements) {
    if (put.hostPath.rfind(web() + "/", 0) != 0) continue;
    const std::string& path = put.hostPath;
    ++placedTimes[path];
    EXPECT_EQ(writes, put.writesBefore) << path << " was put in place before the run's end";
    EXPECT_EQ(std::string::npos, put.content.find(counter::kPartCountMark)) << path;
    EXPECT_TRUE(readFile(path) == put.content) << path << " changed after it was put in place";
    if (path.find("/conf0-dir1") != std::string::npos) ++parts;
  }
  EXPECT_GE(placedTimes.size(), 7u);  // index, new, feed, stylesheet, conf0 (split), conf1
  for (const auto& [path, times] : placedTimes) EXPECT_EQ(1, times) << path;
  EXPECT_GE(parts, 2u);
  EXPECT_TRUE(fs.readBack.empty()) << *fs.readBack.begin() << " was read back";
}

// The split directory's first parts, waiting for their number in our own
// temporary file, cannot be read back from it: the run ends with the
// reading error, no page has been put in place, no temporary file is left.
class WebSiteWaitingPartsUnreadable : public WebSite {
  int expectedExit() const override { return counter::kErrReading; }
  void arrange() override { fs.failReadOf = "/.~conf0-dir1.html."; }
};

TEST_F(WebSiteWaitingPartsUnreadable, RunEndsBeforeAnyPageGoesInPlace) {
  for (const auto& put : fs.placements)
    EXPECT_NE(0u, put.hostPath.rfind(web() + "/", 0)) << put.hostPath;
  for (const auto& entry : fs::directory_iterator(web()))
    ADD_FAILURE() << "left in the web folder: " << entry.path().filename();
}

const std::string kChromium = "/usr/bin/chromium";
const std::vector<std::string> kChromiumFlags = {"--headless",
                                                 "--no-sandbox",
                                                 "--disable-gpu",
                                                 "--disable-quic",
                                                 "--no-first-run",
                                                 "--disable-background-networking",
                                                 "--disable-component-update",
                                                 "--disable-sync"};

TEST_F(WebSite, ChromiumLoadsAndDrawsThePages) {
  const std::string& chromium = kChromium;
  if (auto missing = testing_util::missingClient(chromium, "chromium")) GTEST_SKIP() << *missing;
  const std::vector<std::string>& flags = kChromiumFlags;
  const std::pair<const char*, const char*> pages[] = {
      {"index.html", "Ham &lt;Radio&gt;"},
      {"conf1.html", "Log &lt;b&gt;"},
      {"new.html", ">F0.ZIP<"},
  };
  for (const auto& [page, text] : pages) {
    std::string profile = tmp.path() + "/profile-" + page;
    std::string png = tmp.path() + "/" + page + ".png";
    std::vector<std::string> args = flags;
    args.push_back("--user-data-dir=" + profile);
    args.push_back("--window-size=1024,768");
    args.push_back("--screenshot=" + png);
    args.push_back("file://" + web() + "/" + page);
    testing_util::RunResult shot = testing_util::runProgram(chromium, args, tmp.path(), {}, 120);
    ASSERT_EQ(0, shot.exitCode) << page << "\n" << shot.err;
    std::string image = readFile(png);
    ASSERT_GT(image.size(), 2000u) << page;
    EXPECT_EQ("\x89PNG", image.substr(0, 4)) << page;

    args = flags;
    args.push_back("--user-data-dir=" + profile + "-dom");
    args.push_back("--dump-dom");
    args.push_back("file://" + web() + "/" + page);
    testing_util::RunResult dom = testing_util::runProgram(chromium, args, tmp.path(), {}, 120);
    ASSERT_EQ(0, dom.exitCode) << page << "\n" << dom.err;
    EXPECT_NE(std::string::npos, dom.out.find(text)) << page;
    EXPECT_EQ(std::string::npos, dom.out.find("<b>")) << page;
  }
}

// Every kind of page in a frame 320 pixels wide (a phone) and one 1,920
// wide (a wide screen): the document is no wider than the frame
// (scrollWidth <= clientWidth), so nobody scrolls sideways, not even past
// a description of one 300-character word. Chromium's own windows are at
// least 500 pixels wide, so the frames of one page of the test's stand for
// the windows; each frame's document is read once all have loaded.
TEST_F(WebSite, ChromiumShowsPagesWithoutSidewaysScrolling) {
  if (auto missing = testing_util::missingClient(kChromium, "chromium")) GTEST_SKIP() << *missing;
  const std::vector<std::string> pages = {"index.html", "new.html", "conf0.html", "conf0-dir1.html",
                                          "conf1.html"};
  const int widths[] = {320, 1920};
  std::string frames;
  for (const std::string& page : pages)
    for (int width : widths)
      frames += "<iframe src=\"file://" + web() + "/" + page + "\" title=\"" + page + " " +
                std::to_string(width) + "\" style=\"width:" + std::to_string(width) +
                "px;height:600px;border:0\"></iframe>\n";
  const std::string probe = tmp.path() + "/widths.html";
  testing_util::writeFile(
      probe, "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>\n" + frames +
                 "<script>\n"
                 "window.onload = function () {\n"
                 "  var seen = [];\n"
                 "  for (const f of document.querySelectorAll('iframe')) {\n"
                 "    var d = f.contentDocument.documentElement;\n"
                 "    seen.push(f.title + ' ' + d.scrollWidth + ' ' + d.clientWidth);\n"
                 "  }\n"
                 "  document.body.setAttribute('data-widths', seen.join(','));\n"
                 "};\n"
                 "</script>\n</body></html>\n");
  std::vector<std::string> args = kChromiumFlags;
  args.push_back("--allow-file-access-from-files");
  args.push_back("--user-data-dir=" + tmp.path() + "/profile-widths");
  args.push_back("--window-size=2000,800");
  args.push_back("--dump-dom");
  args.push_back("file://" + probe);
  testing_util::RunResult dom = testing_util::runProgram(kChromium, args, tmp.path(), {}, 120);
  ASSERT_EQ(0, dom.exitCode) << dom.err;
  std::smatch found;
  ASSERT_TRUE(std::regex_search(dom.out, found, std::regex("data-widths=\"([^\"]*)\"")))
      << "no widths measured:\n"
      << dom.err;
  std::istringstream seen(found[1].str());
  const std::regex measured(R"(([^ ]+) (\d+) (\d+) (\d+))");
  size_t frameCount = 0;
  for (std::string one; std::getline(seen, one, ',');) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(one, m, measured)) << one;
    ++frameCount;
    int width = std::stoi(m[2]), scrollWidth = std::stoi(m[3]), clientWidth = std::stoi(m[4]);
    // The frame is that wide, less a scroll bar.
    EXPECT_LE(clientWidth, width) << one;
    EXPECT_GE(clientWidth, width - 40) << one;
    EXPECT_LE(scrollWidth, clientWidth) << m[1] << " at " << width << " pixels scrolls sideways";
  }
  EXPECT_EQ(pages.size() * 2, frameCount);
}

}  // namespace
