#include "common/pcboard_inputs.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/text.h"
#include "tests/support/test_util.h"

using common::InputFailure;
using testing_util::conferenceFile;
using testing_util::conferenceRecord;
using testing_util::dirListRecord;
using testing_util::ScopedTempDir;
using Failed = testing_util::FailedInput;
using Throwing = testing_util::ThrowingFailures;
using testing_util::writeFile;

namespace {

class PcboardInputs : public ::testing::Test {
 protected:
  ScopedTempDir dir;
  platform::DosDrives drives = platform::DosDrives::fromMapText("C=" + dir.path(), dir.path());
  Throwing onFailure;

  // Names are relative to the temporary folder, which is also drive C.
  void put(const std::string& name, const std::string& bytes) {
    writeFile(dir.path() + "/" + name, bytes);
  }

  // Returns the failure of the first failing input, or nullopt when f returns normally; any other
  // exception still reaches the test.
  template <typename F>
  std::optional<InputFailure> failureOf(F f) {
    try {
      f();
    } catch (const Failed& e) {
      return e.failure;
    }
    return std::nullopt;
  }
};
}  // namespace

TEST_F(PcboardInputs, Line31IsThe31stPhysicalLine) {
  std::string dat;
  for (int i = 1; i <= 30; ++i)
    dat += (i == 5 ? std::string(300, 'x') : "L" + std::to_string(i)) + "\r\n";
  dat += "c:\\pcb\\cnames   \r\nL32\r\n";
  put("PCBOARD.DAT", dat);
  // The path is upper-cased, its trailing spaces trimmed, and ".@@@" appended.
  EXPECT_EQ("C:\\PCB\\CNAMES.@@@", common::findConferenceFile(drives, "PCBOARD.DAT", onFailure));
}

TEST_F(PcboardInputs, Line31OfAnyLengthAndExtensionKept) {
  std::string longPath = "C:\\" + std::string(60, 'd') + "\\conf.dat";
  put("PCBOARD.DAT", testing_util::pcboardDat(longPath, 31));
  // A path longer than 60 characters is kept whole, and its own extension stays in front of
  // ".@@@".
  EXPECT_EQ(common::upperCased(longPath) + ".@@@",
            common::findConferenceFile(drives, "PCBOARD.DAT", onFailure));
}

TEST_F(PcboardInputs, ThirtyLinesGiveAnEmptyPath) {
  std::string dat;
  for (int i = 1; i <= 30; ++i) dat += "L\r\n";
  put("PCBOARD.DAT", dat);
  EXPECT_EQ("", common::findConferenceFile(drives, "PCBOARD.DAT", onFailure));
  put("PCBOARD.DAT", dat.substr(0, dat.size() - 2));  // no line end after the last
  EXPECT_EQ("", common::findConferenceFile(drives, "PCBOARD.DAT", onFailure));
  EXPECT_EQ(InputFailure::PcboardDatOpen,
            failureOf([&] { common::findConferenceFile(drives, "MISSING.DAT", onFailure); }));
}

TEST_F(PcboardInputs, ConferenceTableSkipsDuplicatesAndEmptyMenus) {
  std::vector<std::string> records = {
      conferenceRecord("", "", "C:\\EMPTY\\DIR.LST"),  // empty menu path: skipped
      conferenceRecord("Main", "C:\\PCB\\MENU12", "C:\\A\\DIR.LST"),
      conferenceRecord("Sub", "C:\\PCB\\MENU1", "C:\\B\\DIR.LST"),     // part of MENU12: kept
      conferenceRecord("Again", "c:\\pcb\\menu12", "C:\\C\\DIR.LST"),  // same file, other case
      conferenceRecord("A very long conference", "C:\\PCB\\MENU3", std::string(40, 'p')),
  };
  std::string cnames = conferenceFile(records);
  // 100 bytes are less than one 548-byte record, so they add nothing.
  cnames.append(100, '\0');  // a partial last record is ignored
  put("CNAMES.@@@", cnames);
  auto table = common::loadConferenceTable(drives, "CNAMES.@@@", onFailure);
  // Five records give three entries: the empty menu and the case-blind repeat of MENU12 are
  // dropped, while MENU1 stays because paths are compared whole, not by prefix.
  ASSERT_EQ(3u, table.size());
  EXPECT_EQ("Main", table[0].conferenceName);
  EXPECT_EQ("C:\\PCB\\MENU12", table[0].menuFilePath);
  EXPECT_EQ("C:\\A\\DIR.LST", table[0].dirListPath);
  EXPECT_EQ("C:\\PCB\\MENU1", table[1].menuFilePath);
  // Names are cut at 14 characters and DIR.LST paths at 33.
  EXPECT_EQ("A very long co", table[2].conferenceName);  // 14 characters
  EXPECT_EQ(std::string(33, 'p'), table[2].dirListPath);
}

TEST_F(PcboardInputs, ConferenceNumbersAreRecordPositionsWithThePublicFlag) {
  std::vector<std::string> records = {
      conferenceRecord("Main", "C:\\M0", "D0"),
      conferenceRecord("", "", "D1"),  // an unused slot still takes number 1
      conferenceRecord("Sysop", "C:\\M2", "D2", false),
      conferenceRecord("Dup", "c:\\m0", "D3"),
      conferenceRecord("Ham", "C:\\M4", "D4"),
  };
  std::string cnames = conferenceFile(records);
  // The header takes 2 bytes and each record 548, so this is byte 14 of record 4 ("Ham"), the
  // public flag just after the 14-character name.
  cnames[2 + 4 * 548 + 14] = 7;  // any non-zero flag is public
  put("CNAMES.@@@", cnames);
  auto table = common::loadConferenceTable(drives, "CNAMES.@@@", onFailure);
  ASSERT_EQ(3u, table.size());
  EXPECT_EQ(0, table[0].number);
  EXPECT_TRUE(table[0].isPublic);
  EXPECT_EQ(2, table[1].number);
  EXPECT_FALSE(table[1].isPublic);
  // Numbers are record positions, so the skipped slot 1 and the duplicate at 3 leave gaps: the
  // table holds 0, 2 and 4.
  EXPECT_EQ(4, table[2].number);
  EXPECT_TRUE(table[2].isPublic);
}

TEST_F(PcboardInputs, RecordsAreSteppedByTheHeaderSize) {
  std::vector<std::string> records = {conferenceRecord("One", "M1", "D1"),
                                      conferenceRecord("Two", "M2", "D2")};
  // The header's record size of 600 controls where the second record begins, not the built-in 548.
  put("CNAMES.@@@", conferenceFile(records, 600));
  auto table = common::loadConferenceTable(drives, "CNAMES.@@@", onFailure);
  ASSERT_EQ(2u, table.size());
  EXPECT_EQ("Two", table[1].conferenceName);
}

TEST_F(PcboardInputs, CrAndEofBytesInRecordsAreData) {
  std::string rec = conferenceRecord(
      "A\r\x1A"
      "B",
      "M\x1A", "D\r");
  // CR and 0x1A are read as plain bytes, so neither ends the name early nor the file before the
  // second record.
  put("CNAMES.@@@", conferenceFile({rec, conferenceRecord("Next", "M2", "D2")}));
  auto table = common::loadConferenceTable(drives, "CNAMES.@@@", onFailure);
  ASSERT_EQ(2u, table.size());
  EXPECT_EQ(
      "A\r\x1A"
      "B",
      table[0].conferenceName);
  EXPECT_EQ("Next", table[1].conferenceName);
}

TEST_F(PcboardInputs, ConferenceFileFailures) {
  struct Case {
    std::string bytes;
    std::optional<InputFailure> failure;
    size_t entries;
  } cases[] = {
      {"", InputFailure::ConferenceRecordSize, 0},
      {"\x24", InputFailure::ConferenceRecordSize, 0},
      {std::string("\x00\x00", 2), InputFailure::ConferenceRecordSize, 0},
      {std::string("\x01\x00", 2) + "xyz", InputFailure::ConferenceRecordSize, 0},
      {std::string("\xFF\xFF", 2), InputFailure::ConferenceRecordSize, 0},  // 65535 is -1
      {std::string("\xFF\xFF", 2) + std::string(1000, 'x'), InputFailure::ConferenceRecordSize, 0},
      {std::string("\x24\x02", 2), std::nullopt, 0},  // 548, header only
      {conferenceFile(std::vector<std::string>(1000, conferenceRecord("C", "M", "D"))),
       std::nullopt, 1},
      {conferenceFile(std::vector<std::string>(1001, conferenceRecord("C", "M", "D"))),
       InputFailure::TooManyConferences, 0},
  };
  // table is new on each pass and is assigned only when loading returns, so a failing case leaves
  // it empty.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    put("CNAMES.@@@", c.bytes);
    std::optional<InputFailure> got;
    common::ConferenceTable table;
    try {
      table = common::loadConferenceTable(drives, "CNAMES.@@@", onFailure);
    } catch (const Failed& f) {
      got = f.failure;
    }
    // A header alone (548 as 0x24 0x02) is an empty table; 1000 identical records are allowed and
    // collapse to one entry, while 1001 are refused.
    EXPECT_EQ(c.failure, got) << "case " << i;
    EXPECT_EQ(c.entries, table.size()) << "case " << i;
  }
  // An empty name cannot be opened.
  EXPECT_EQ(InputFailure::ConferenceFileOpen,
            failureOf([&] { common::loadConferenceTable(drives, "", onFailure); }));
}

TEST_F(PcboardInputs, DirectoryListCounts) {
  struct Case {
    size_t bytes;
    std::optional<InputFailure> failure;
    size_t records;
  } cases[] = {
      {0, std::nullopt, 0},  // no whole record: a conference without directories
      {95, std::nullopt, 0},
      {96 * 500, std::nullopt, 500},
      {96 * 500 + 95, std::nullopt, 500},
      {96 * 501, InputFailure::TooManyDirectories, 0},
      {40000, std::nullopt, 416},
  };
  for (const auto& c : cases) {
    std::string bytes;
    while (bytes.size() + 96 <= c.bytes) bytes += dirListRecord("C:\\D", "Desc");
    bytes.resize(c.bytes, 'x');
    put("DIR.LST", bytes);
    std::optional<InputFailure> got;
    common::DirectoryList list;
    try {
      list = common::loadDirectoryList(drives, "DIR.LST", onFailure);
    } catch (const Failed& f) {
      got = f.failure;
    }
    EXPECT_EQ(c.failure, got) << c.bytes;
    // 40000 bytes hold 416 whole records (416 × 96 = 39936), below the 500-record limit.
    EXPECT_EQ(c.records, list.size()) << c.bytes;
  }
  EXPECT_EQ(InputFailure::DirListOpen,
            failureOf([&] { common::loadDirectoryList(drives, "NONE.LST", onFailure); }));
}

TEST(DirectoryFields, CutAndTrimmed) {
  struct Case {
    std::string record;
    std::string path, description;
  } cases[] = {
      {dirListRecord("C:\\PCB\\DIR1", "Games"), "C:\\PCB\\DIR1", "Games"},
      {dirListRecord(std::string(30, 'P'), std::string(35, 'D')), std::string(30, 'P'),
       std::string(35, 'D')},
      {dirListRecord("  C:\\X", "  Lead"), "  C:\\X", "  Lead"},
      {std::string("C:\\N\0junk", 9) + std::string(51, ' ') + std::string("Nul\0more", 8) +
           std::string(28, ' '),
       "C:\\N", "Nul"},
  };
  for (const auto& c : cases) {
    common::DirListRecord r{};
    // Each record is exactly 96 bytes; the hand-built one puts the description at byte 60, after a
    // 60-byte path field.
    std::memcpy(r.bytes, c.record.data(), 96);
    auto f = common::directoryFields(r);
    EXPECT_EQ(c.path, f.dirPath);
    // A field ends at its first NUL and loses trailing spaces, but keeps leading ones.
    EXPECT_EQ(c.description, f.dirDescription);
  }
}
