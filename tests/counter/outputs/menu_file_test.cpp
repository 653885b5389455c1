/*
 * Tests the menu summary writer: comma grouping of signed 64-bit counts, centring of text in the
 * 76-column frame interior, and the header, directory row and conference total lines written
 * through a DOS text file. The output tests open MENU on a drive mapped to a temporary folder, let
 * the writer fill it, close it and read the host file back for comparison with golden strings.
 */
#include "counter/outputs/menu_file.h"

#include <gtest/gtest.h>

#include "tests/support/golden.h"
#include "tests/support/test_util.h"

using counter::centreInFrame;
using counter::formatWithCommas;
using namespace golden;

// Digits are grouped by three from the right, and a minus sign comes before the first group; both
// int64_t extremes are covered.
TEST(MenuFile, FormatWithCommas) {
  struct Case {
    int64_t value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {4321, "4,321"},
      {7654321, "7,654,321"},
      {999999999, "999,999,999"},
      {1000000000, "1,000,000,000"},
      {INT64_MAX, "9,223,372,036,854,775,807"},
      {-1, "-1"},
      {-1500, "-1,500"},
      {INT64_MIN, "-9,223,372,036,854,775,808"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, formatWithCommas(c.value)) << c.value;
}

// The lead is half the spare columns and the trail takes the rest: 21 leaves 55, so 27 and 28.
// Text of 76 or more gets no blanks, and 75 gets its one blank after.
TEST(MenuFile, CentringPutsTheOddBlankAfter) {
  struct Case {
    size_t n;
    int lead, trail;
  } cases[] = {{0, 38, 38}, {21, 27, 28}, {57, 9, 10}, {76, 0, 0}, {75, 0, 1}, {90, 0, 0}};
  for (const auto& c : cases) {
    auto got = centreInFrame(c.n);
    EXPECT_EQ(c.lead, got.lead) << c.n;
    EXPECT_EQ(c.trail, got.trail) << c.n;
  }
}

class MenuFileWrite : public ::testing::Test {
 protected:
  testing_util::ScopedTempDir dir;
  // Drive C is the temporary folder and also the current directory, so the bare name "MENU" is
  // created at dir/MENU.
  platform::DosDrives drives = platform::DosDrives::fromMapText("C=" + dir.path(), dir.path());
  common::ConfigRecord config = testing_util::sampleConfig();

  // The file is read only after close() succeeds, so the comparison sees everything the writer
  // produced.
  template <typename F>
  std::string written(F write) {
    auto file = platform::DosFile::open(drives, "MENU", platform::OpenMode::WriteText);
    write(*file);
    EXPECT_TRUE(file->close());
    return testing_util::readFile(dir.path() + "/MENU");
  }
};

TEST_F(MenuFileWrite, HeaderLines) {
  auto frames = counter::buildFrameStrings(kStatus, config);
  std::string got =
      written([&](auto& f) { counter::writeMenuHeader(f, config, frames, "Main Board"); });
  std::string expected = "@X1F" + kTop + "@X07\r\n" +
                         // Title of 25 bytes: 25 blanks before, 26 after.
                         "@X1F" + kBar + "@X1E" + sp(25) + "@X1EThe Sample BBS File Areas" +
                         sp(26) + "@X1F" + kBar + "@X07\r\n" + "@X1F" + kSep + "@X07\r\n" +
                         // "Main Board File Directory Summary" is 33 columns: 21 before, 22 after.
                         "@X1F" + kBar + sp(21) + "@X1BMain Board@X1A File Directory Summary@X1F" +
                         sp(22) + kBar + "@X07\r\n" + "@X1F" + kSep + "@X07\r\n" + "@X1F" + kBar +
                         sp(9) + "@X1D" + kStatus + "@X1F" + sp(10) + kBar + "@X07\r\n" + "@X1F" +
                         kSep + "@X07\r\n" + "@X1F" + kBar + "@X1C" + kMenuColumns + "@X1F" + kBar +
                         "@X07\r\n" + "@X1F" + kBottom + "@X07\r\n";
  EXPECT_EQ(expected, got);
}

TEST_F(MenuFileWrite, RowsAndTotals) {
  std::string got = written([&](auto& f) {
    counter::writeDirectoryRow(f, config, 1, "Games", 2, "2,346");
    counter::writeDirectoryRow(f, config, 12, std::string(35, 'D'), 12345, "123,456,789");
    counter::writeConferenceTotals(f, config, 123457, 123459135);
  });
  // The directory number is padded to four columns and the description to 35 ("Games" plus 30
  // blanks). A count wider than its column, such as 12345, widens the line rather than being cut.
  // The totals call gets raw numbers and groups them itself: 123457 becomes "123,457".
  std::string expected = "@X0F   1   @X07Games" + sp(30) + sp(9) + "@X0E   2" + sp(8) +
                         "@X0B     2,346" + sp(5) + "@X07\r\n" + "@X0F  12   @X07" + rep(35, 'D') +
                         sp(9) + "@X0E12345" + sp(8) + "@X0B123,456,789" + sp(5) + "@X07\r\n" +
                         "@X0F" + sp(78) + "\r\n" + sp(25) + "@X0AConference Totals:" + sp(6) +
                         "@X0E123,457" + sp(8) + "@X0B123,459,135" + sp(5) + "@X07\r\n\r\n";
  EXPECT_EQ(expected, got);
}

TEST_F(MenuFileWrite, EmptyColourFieldsKeepTheLayout) {
  common::ConfigRecord bare = config;
  // Every five-byte field in this range is set to empty, so the header is written with no colour
  // codes at all.
  for (size_t offset = 91; offset <= 146; offset += 5)
    bare.setField(common::ConfigField{"c", offset, 5}, "");
  auto frames = counter::buildFrameStrings(kStatus, bare);
  std::string got =
      written([&](auto& f) { counter::writeMenuHeader(f, bare, frames, "Main Board"); });
  // Every line is 78 columns and CR LF; the heading too (centred on what shows).
  size_t start = 0;
  int lines = 0;
  while (start < got.size()) {
    size_t end = got.find("\r\n", start);
    EXPECT_EQ(78u, end - start) << "line " << lines;
    start = end + 2;
    ++lines;
  }
  // Nine lines, the same count as the coloured header in HeaderLines, so blanking the colours
  // loses no line.
  EXPECT_EQ(9, lines);
}
