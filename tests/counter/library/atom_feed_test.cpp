// The feed of new files, new.xml: read back with an XML parser (expat) and
// checked against what Atom 1.0 requires of a feed and of each entry; its
// ids stay the same over runs; excluded conferences stay out.
#include "counter/library/atom_feed.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <regex>

#include "counter/library/web_pages.h"
#include "counter/plain_display.h"
#include "counter/run_driver.h"
#include "tests/support/test_util.h"

using testing_util::BoardBuilder;
using testing_util::BoardConference;
using testing_util::dosText;
using testing_util::fileEntry;
using testing_util::readFile;

namespace {

// An element as the parser gave it: its name (namespace and local name),
// attributes, text and children.
struct Element {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string text;
  std::vector<std::unique_ptr<Element>> children;
  std::vector<const Element*> all(const std::string& child) const {
    std::vector<const Element*> found;
    for (const auto& c : children)
      if (c->name == child) found.push_back(c.get());
    return found;
  }
};

const std::string kAtom = "http://www.w3.org/2005/Atom ";

struct Parse {
  std::unique_ptr<Element> root;
  std::vector<Element*> open;
  std::string error;
};

// The document's tree, or the parser's complaint.
Parse parseXml(const std::string& bytes) {
  Parse p;
  XML_Parser parser = XML_ParserCreateNS(nullptr, ' ');
  XML_SetUserData(parser, &p);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char* name, const XML_Char** attributes) {
        auto& p = *static_cast<Parse*>(data);
        auto e = std::make_unique<Element>();
        e->name = name;
        for (int i = 0; attributes[i]; i += 2) e->attributes[attributes[i]] = attributes[i + 1];
        Element* raw = e.get();
        if (p.open.empty())
          p.root = std::move(e);
        else
          p.open.back()->children.push_back(std::move(e));
        p.open.push_back(raw);
      },
      [](void* data, const XML_Char*) { static_cast<Parse*>(data)->open.pop_back(); });
  XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* s, int len) {
    auto& p = *static_cast<Parse*>(data);
    if (!p.open.empty()) p.open.back()->text.append(s, static_cast<size_t>(len));
  });
  if (XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_ERROR)
    p.error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
              std::to_string(XML_GetCurrentLineNumber(parser));
  XML_ParserFree(parser);
  return p;
}

// An RFC 3339 date-time, as Atom's date constructs must be.
bool isAtomDate(const std::string& text) {
  static const std::regex date(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2}))");
  return std::regex_match(text, date);
}

// The RFC 4122 form of a version 5 UUID as a URN: an absolute IRI.
bool isUuidUrn(const std::string& text) {
  static const std::regex urn(
      "urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-5[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  return std::regex_match(text, urn);
}

// What RFC 4287 requires: a feed with exactly one id, title and updated, an
// author (the feed's, as no entry has one); each entry with exactly one id,
// title and updated, and a link (it has no content). Returns the entries.
std::vector<const Element*> checkAtom(const Element& feed) {
  EXPECT_EQ(kAtom + "feed", feed.name);
  for (const char* one : {"id", "title", "updated"})
    EXPECT_EQ(1u, feed.all(kAtom + one).size()) << one;
  EXPECT_TRUE(isUuidUrn(feed.all(kAtom + "id").at(0)->text));
  EXPECT_TRUE(isAtomDate(feed.all(kAtom + "updated").at(0)->text));
  auto authors = feed.all(kAtom + "author");
  EXPECT_EQ(1u, authors.size());
  if (!authors.empty()) {
    EXPECT_EQ(1u, authors[0]->all(kAtom + "name").size());
  }
  std::vector<const Element*> entries = feed.all(kAtom + "entry");
  for (const Element* e : entries) {
    for (const char* one : {"id", "title", "updated"})
      EXPECT_EQ(1u, e->all(kAtom + one).size()) << one;
    EXPECT_TRUE(isUuidUrn(e->all(kAtom + "id").at(0)->text));
    EXPECT_TRUE(isAtomDate(e->all(kAtom + "updated").at(0)->text))
        << e->all(kAtom + "updated").at(0)->text;
    auto links = e->all(kAtom + "link");
    EXPECT_EQ(1u, links.size());
    if (!links.empty()) {
      EXPECT_EQ("alternate", links[0]->attributes.at("rel"));
    }
  }
  return entries;
}

TEST(AtomFeed, NameBasedUuidAsRfc4122Gives) {
  // The DNS namespace of RFC 4122 and a name, as every version 5 maker gives them.
  const std::array<uint8_t, 16> dns = {0x6b, 0xa7, 0xb8, 0x10, 0x9d, 0xad, 0x11, 0xd1,
                                       0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};
  EXPECT_EQ("886313e1-3b8a-5372-9b90-0c9aee199e5d", counter::nameBasedUuid(dns, "python.org"));
}

// Ids a feed reader has already seen: were one to change, every subscriber
// would get old files as new ones. Each is the version 5 UUID of the feed's
// namespace be03be62-a0c4-4293-97af-f568963e9ef4 and the name shown beside
// it, as Python's uuid.uuid5(namespace, name) gives it too.
TEST(AtomFeed, IdsStayAsSubscribersKnowThem) {
  counter::FeedTexts board{"Board", "", "", ""};
  // "Board\n1\n2\nDOOM.ZIP"
  EXPECT_EQ("urn:uuid:f5870cc1-c98c-52e3-bd08-f7135391242f",
            counter::feedEntryId(board, 1, 2, "doom.zip"));
  counter::FeedTexts site{"Board", "https://bbs.example.org/files/", "", ""};
  // "https://bbs.example.org/files/\n3\n14\nTETRIS.ZIP"
  EXPECT_EQ("urn:uuid:7c1b8f73-112a-5bb7-a1c8-66a618a40006",
            counter::feedEntryId(site, 3, 14, "Tetris.Zip"));
  // The feed's own id: "The Sample BBS\nnew.xml"
  counter::FeedTexts sample{"The Sample BBS", "", "2000-01-02T21:07:00+01:00", "+01:00"};
  std::string feed = counter::newFilesFeed(sample, counter::NewFilesReport{"", 7, 0, {}});
  EXPECT_NE(std::string::npos, feed.find("<id>urn:uuid:6d95cb23-68fe-541c-9caf-a89d13f4126e</id>"))
      << feed;
}

TEST(AtomFeed, EntryIdsDependOnConferenceDirectoryNameAndSiteNotCase) {
  counter::FeedTexts texts{"Board", "", "", ""};
  counter::FeedTexts site{"Board", "https://bbs.example.org/files/", "", ""};
  std::string id = counter::feedEntryId(texts, 1, 2, "DOOM.ZIP");
  EXPECT_EQ(id, counter::feedEntryId(texts, 1, 2, "doom.zip"));
  for (const std::string& other : {counter::feedEntryId(texts, 0, 2, "DOOM.ZIP"),
                                   counter::feedEntryId(texts, 1, 3, "DOOM.ZIP"),
                                   counter::feedEntryId(texts, 1, 2, "DOOM2.ZIP"),
                                   counter::feedEntryId(site, 1, 2, "DOOM.ZIP")})
    EXPECT_NE(id, other);
}

TEST(AtomFeed, TimesCarryTheirOffset) {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 13;
  t.tm_hour = 7;
  t.tm_min = 5;
  t.tm_sec = 9;
  t.tm_gmtoff = -(4 * 3600 + 30 * 60);
  EXPECT_EQ("2026-12-13T07:05:09-04:30", counter::rfc3339Time(t));
  t.tm_gmtoff = 3600;
  EXPECT_EQ("+01:00", counter::utcOffsetText(t));
}

class FeedRun : public ::testing::Test {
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
                                  fileEntry("B.ZIP", 2500, "12-31-99", "@X0EColoured@X07 text"),
                                  fileEntry("OLD.ZIP", 100, "01-01-95", "Not new")})}});
    BoardConference hidden{"Hidden", "C:\\PCB\\DIRMENU1", "C:\\PCB\\CONF1\\DIR.LST", {}};
    hidden.dirs.push_back(
        {"C:\\PCB\\CONF1\\DIR1",
         {"Secret", testing_util::dosLines({fileEntry("SECRET.ZIP", 9, "01-02-00", "x")})}});
    board.conference(main).conference(hidden);
    board.settings(
        "[lists]\r\nexclude-conferences = 1\r\n[new-files]\r\ndays = 3\r\n"
        "list = C:\\PCB\\NEWFILES.LST\r\n[web]\r\nfolder = C:\\PCB\\WEB\r\n");
    testing_util::makeDirs(tmp.path() + "/PCB/CONF0");
    testing_util::makeDirs(tmp.path() + "/PCB/CONF1");
    board.write();
  }

  int runTallix(int day) {
    auto drives = platform::DosDrives::fromMapText(board.driveMapText(), tmp.path());
    counter::PlainDisplay display;
    std::tm t{};
    t.tm_year = 100;
    t.tm_mon = 0;
    t.tm_mday = day;
    t.tm_hour = 21;
    counter::RunContext context{drives, display, display, t};
    return counter::run({}, context);
  }
  std::string feed() { return readFile(board.host("C:\\PCB\\WEB\\new.xml")); }
};

TEST_F(FeedRun, WellFormedAtomWithTheNewFilesOnly) {
  ASSERT_EQ(0, runTallix(2));
  std::string bytes = feed();
  Parse p = parseXml(bytes);
  ASSERT_EQ("", p.error) << bytes;
  ASSERT_TRUE(p.root);
  std::vector<const Element*> entries = checkAtom(*p.root);
  ASSERT_EQ(2u, entries.size()) << bytes;
  EXPECT_EQ("A.ZIP - Fish & <chips> \"today\"", entries[0]->all(kAtom + "title")[0]->text);
  EXPECT_EQ("Fish & <chips> \"today\"\na second line", entries[0]->all(kAtom + "summary")[0]->text);
  EXPECT_EQ("2000-01-02T00:00:00+00:00", entries[0]->all(kAtom + "updated")[0]->text);
  EXPECT_EQ("conf0.html", entries[0]->all(kAtom + "link")[0]->attributes.at("href"));
  EXPECT_EQ("B.ZIP - Coloured text", entries[1]->all(kAtom + "title")[0]->text);
  EXPECT_EQ("The Sample BBS File Areas",
            p.root->all(kAtom + "author")[0]->all(kAtom + "name")[0]->text);
  for (const char* absent : {"SECRET", "Hidden", "OLD.ZIP", "@X"})
    EXPECT_EQ(std::string::npos, bytes.find(absent)) << absent;

  const std::string announced =
      "<link rel=\"alternate\" type=\"application/atom+xml\" href=\"new.xml\" title=\"New "
      "files\">\n</head>";
  for (const char* page : {"index.html", "new.html"})
    EXPECT_NE(std::string::npos,
              readFile(board.host(std::string("C:\\PCB\\WEB\\") + page)).find(announced))
        << page;
}

TEST_F(FeedRun, EntryIdsStayTheSameFromRunToRun) {
  auto ids = [this] {
    std::vector<std::string> out;
    Parse p = parseXml(feed());
    for (const Element* e : p.root->all(kAtom + "entry"))
      out.push_back(e->all(kAtom + "id")[0]->text);
    return out;
  };
  ASSERT_EQ(0, runTallix(2));
  std::vector<std::string> first = ids();
  ASSERT_EQ(2u, first.size());
  EXPECT_NE(first[0], first[1]);
  // An upload listed above them moves their lines, not their ids.
  std::string dir1 = board.host("C:\\PCB\\CONF0\\DIR1");
  testing_util::writeFile(
      dir1, dosText(fileEntry("NEW.ZIP", 10, "01-02-00", "Just in") + "\n") + readFile(dir1));
  ASSERT_EQ(0, runTallix(2));
  std::vector<std::string> second = ids();
  ASSERT_EQ(3u, second.size());
  EXPECT_EQ(first, std::vector<std::string>(second.begin() + 1, second.end()));
}

TEST_F(FeedRun, SiteMakesLinksAbsolute) {
  board.settings(
      "[new-files]\r\ndays = 3\r\nlist = C:\\PCB\\NEWFILES.LST\r\n[web]\r\nfolder = "
      "C:\\PCB\\WEB\r\n"
      "site = https://bbs.example.org/files\r\n");
  board.write();
  ASSERT_EQ(0, runTallix(2));
  Parse p = parseXml(feed());
  ASSERT_EQ("", p.error);
  checkAtom(*p.root);
  std::map<std::string, std::string> links;
  for (const Element* l : p.root->all(kAtom + "link"))
    links[l->attributes.at("rel")] = l->attributes.at("href");
  EXPECT_EQ("https://bbs.example.org/files/new.xml", links["self"]);
  EXPECT_EQ("https://bbs.example.org/files/new.html", links["alternate"]);
  EXPECT_EQ("https://bbs.example.org/files/conf0.html",
            p.root->all(kAtom + "entry").at(0)->all(kAtom + "link")[0]->attributes.at("href"));
}

}  // namespace

namespace {

// What a subscriber's reader is told must stay true: each row is a board
// and its TALLIX.INI (and, where the row says so, an earlier run with other
// settings), then a run; `holds` are pieces of the outputs, written out by
// hand, `gone` the files that must not be in the web folder.
struct FeedCase {
  const char* name;
  std::string dir;  // the one directory's DIR lines
  std::string settings;
  std::string earlierSettings;  // empty: no earlier run
  std::vector<std::pair<std::string, std::string>> holds;
  std::vector<std::string> gone;
};

const std::string kNewFiles = "[new-files]\r\ndays = 3\r\nlist = C:\\PCB\\NEWFILES.LST\r\n";
const std::string kWeb = "[web]\r\nfolder = C:\\PCB\\WEB\r\n";

// So many entries that the directory takes pages of its own: 9,000 rows
// of 140 bytes ("<tr><td class="name">F0001.ZIP</td><td class="n">1,000</td>
// <td class="date">01-02-00</td><td>", 36 bytes of text, "</td></tr>\n")
// pass the page's 1,000,000 bytes. Its rows go in tables of at most 500,000
// bytes, one table to a part: about 3,570 rows a part, so F0001 is on the
// first part and F5000 on the second.
std::string manyEntries() {
  std::vector<std::string> lines;
  char name[16];
  for (int i = 1; i <= 9000; ++i) {
    std::snprintf(name, sizeof name, "F%04d.ZIP", i);
    lines.push_back(fileEntry(name, 1000, "01-02-00", "Thirty-six bytes of description ..."));
  }
  return testing_util::dosLines(lines);
}

std::vector<FeedCase> feedCases() {
  return {
      {"turned off",
       testing_util::dosLines({fileEntry("A.ZIP", 1500, "01-02-00", "Fish")}),
       "[new-files]\r\ndays = 0\r\n" + kWeb,
       kNewFiles + kWeb,
       {{"new.xml", "<generator>Tallix</generator>"}},  // checked after the earlier run
       {"new.xml", "new.html"}},
      {"split directory",
       manyEntries(),
       kNewFiles + kWeb,
       "",
       {{"new.xml",
         "<title>F0001.ZIP - Thirty-six bytes of description ...</title>\n"
         "<updated>2000-01-02T00:00:00+00:00</updated>\n"
         "<link rel=\"alternate\" type=\"text/html\" href=\"conf0-dir1.html\"/>\n"},
        {"new.xml",
         "<title>F5000.ZIP - Thirty-six bytes of description ...</title>\n"
         "<updated>2000-01-02T00:00:00+00:00</updated>\n"
         "<link rel=\"alternate\" type=\"text/html\" href=\"conf0-dir1-2.html\"/>\n"}},
       {}},
      // Ids of uuid.uuid5(be03be62-a0c4-4293-97af-f568963e9ef4, name) with
      // the names "The Sample BBS File Areas\n0\n1\nTWICE.ZIP" (the id the
      // first listing always had) and the same with "\n2" for the second.
      {"twice-listed file",
       testing_util::dosLines({fileEntry("TWICE.ZIP", 1500, "01-02-00", "First upload"),
                               fileEntry("twice.zip", 2500, "01-02-00", "Second upload")}),
       kNewFiles + kWeb,
       "",
       {{"new.xml",
         "<entry>\n<id>urn:uuid:104d74f8-0635-53d3-af17-81ffa541a4bf</id>\n"
         "<title>TWICE.ZIP - First upload</title>\n"},
        {"new.xml",
         "<entry>\n<id>urn:uuid:098264cd-1ff9-5598-852c-827708eaa540</id>\n"
         "<title>twice.zip - Second upload</title>\n"}},
       {}},
      {"NUL in a description",
       testing_util::dosLines(
           {fileEntry("NUL.ZIP", 1500, "01-02-00", std::string("Fish\0chips", 10))}),
       kNewFiles + kWeb,
       "",
       {{"new.xml", "<title>NUL.ZIP - Fish chips</title>\n"},
        {"new.xml", "<summary>Fish chips</summary>\n"},
        {"new.html", "<td>Fish chips</td>"}},
       {}},
      {"site",
       testing_util::dosLines({fileEntry("A.ZIP", 1500, "01-02-00", "Fish")}),
       kNewFiles + kWeb + "site = https://bbs.example.org/fish&chips\r\n",
       "",
       {{"new.xml",
         "<link rel=\"alternate\" type=\"text/html\" "
         "href=\"https://bbs.example.org/fish&amp;chips/new.html\"/>\n"
         "<link rel=\"self\" type=\"application/atom+xml\" "
         "href=\"https://bbs.example.org/fish&amp;chips/new.xml\"/>\n"},
        {"new.xml",
         "<link rel=\"alternate\" type=\"text/html\" "
         "href=\"https://bbs.example.org/fish&amp;chips/conf0.html\"/>\n"}},
       {}},
  };
}

// A run on the board under `root` on Sunday 2 January 2000, 9 PM.
int runOn(const std::string& root, const BoardBuilder& board) {
  auto drives = platform::DosDrives::fromMapText(board.driveMapText(), root);
  counter::PlainDisplay display;
  std::tm t{};
  t.tm_year = 100;
  t.tm_mday = 2;
  t.tm_hour = 21;
  counter::RunContext context{drives, display, display, t};
  return counter::run({}, context);
}

TEST(FeedStaysTrue, TableOfCases) {
  for (const FeedCase& c : feedCases()) {
    SCOPED_TRACE(c.name);
    testing_util::ScopedTempDir dir;
    BoardBuilder b{dir.path()};
    BoardConference main{"Main Board", "C:\\PCB\\DIRMENU0", "C:\\PCB\\CONF0\\DIR.LST", {}};
    main.dirs.push_back({"C:\\PCB\\CONF0\\DIR1", {"Uploads", c.dir}});
    b.conference(main);
    testing_util::makeDirs(dir.path() + "/PCB/CONF0");
    auto run = [&dir, &b] { return runOn(dir.path(), b); };
    auto web = [&b](const std::string& name) { return b.host("C:\\PCB\\WEB\\" + name); };
    auto expectHolds = [&] {
      for (const auto& [file, piece] : c.holds) {
        std::string bytes = readFile(web(file));
        EXPECT_NE(std::string::npos, bytes.find(piece)) << file << " lacks\n" << piece;
      }
    };
    if (!c.earlierSettings.empty()) {
      b.settings(c.earlierSettings).write();
      ASSERT_EQ(0, run());
      expectHolds();
    }
    b.settings(c.settings).write();
    ASSERT_EQ(0, run());
    if (c.earlierSettings.empty()) expectHolds();
    for (const std::string& name : c.gone)
      EXPECT_FALSE(testing_util::fileExists(web(name))) << name << " is still there";
    EXPECT_TRUE(testing_util::fileExists(web("index.html")));
  }
}

// Turned off, the new files' list takes only our feed with it: one the
// sysop put there under the same name stays.
TEST(FeedStaysTrue, FeedOfTheSysopsOwnStaysWhenTurnedOff) {
  testing_util::ScopedTempDir tmp;
  BoardBuilder board{tmp.path()};
  BoardConference main{"Main Board", "C:\\PCB\\DIRMENU0", "C:\\PCB\\CONF0\\DIR.LST", {}};
  main.dirs.push_back({"C:\\PCB\\CONF0\\DIR1", {"Uploads", ""}});
  board.conference(main);
  testing_util::makeDirs(tmp.path() + "/PCB/CONF0");
  testing_util::makeDirs(tmp.path() + "/PCB/WEB");
  board.settings("[new-files]\r\ndays = 0\r\n" + kWeb).write();
  const std::string mine =
      "<?xml version=\"1.0\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">\n"
      "<generator>My own</generator>\n</feed>\n";
  board.writeDos("C:\\PCB\\WEB\\new.xml", mine);
  ASSERT_EQ(0, runOn(tmp.path(), board));
  EXPECT_EQ(mine, readFile(board.host("C:\\PCB\\WEB\\new.xml")));
}

}  // namespace
