/*
 * Tests the reading of DIR file lines: which lines are file entries by their first byte, and the
 * size taken from an entry's second token. It also tests the Kb total of a DIR file scanned
 * through DosFile, and the removal of @X codes and bars from a line. The scan tests write the text
 * into a temporary folder mapped as drive C: and read it in binary mode, with progress output
 * thrown away.
 */
#include "counter/directory_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos_drives.h"
#include "platform/dos_file.h"
#include "tests/test_util.h"

using counter::cleaningStart;
using counter::cleanLine;
using counter::fileEntrySize;
using counter::isTallixFileEntry;

// Each probe adds an X, so only the first byte decides. A 0x80 byte, NUL and the empty string are
// not entries either.
TEST(DirectoryScan, IsFileEntryByFirstByte) {
  for (char c : std::string("AZaz09!#$&'()-.@\\^_`{}~:"))
    EXPECT_TRUE(isTallixFileEntry(std::string(1, c) + "X")) << c;
  for (char c : std::string("%*?;,=+<>|/[]\" \t\r\n\x7F"))
    EXPECT_FALSE(isTallixFileEntry(std::string(1, c) + "X")) << int(c);
  EXPECT_FALSE(isTallixFileEntry(""));
  EXPECT_FALSE(isTallixFileEntry("\x80X"));
  EXPECT_FALSE(isTallixFileEntry(std::string(1, '\0')));
}

// A comma ends the number, so 1,234,567 gives 1. A leading sign is read and tabs separate tokens.
// A token that is not a number gives 0.
TEST(DirectoryScan, SizeIsTheSecondTokensLeadingNumber) {
  struct Case {
    const char* line;
    int64_t size;
  } cases[] = {
      {"DOOM.ZIP      2345678  12-10-93  Doom\r\n", 2345678},
      {"A 1,234,567 x", 1},
      {"A -1500 x", -1500},
      {"A +77 x", 77},
      {"A\t\t12\r\n", 12},
      {"A notanumber", 0},
      {"A", 0},  // no second token counts nothing
      {"A   \r\n", 0},
      {"A 99999999999999999999999999999 x", INT64_MAX},  // saturates, never wraps
  };
  for (const auto& c : cases) EXPECT_EQ(c.size, fileEntrySize(c.line)) << c.line;
}

namespace {

class NoProgress : public counter::Progress {
 public:
  void showConference(std::string_view) override {}
  void showDirectory(int, std::string_view) override {}
  void showFileProgress(int64_t, int64_t) override {}
};

// The totals of scanning a DIR file that holds `content`.
counter::ScanTotals scanText(const std::string& content) {
  testing_util::ScopedTempDir dir;
  testing_util::writeFile(dir.path() + "/DIR1", content);
  auto drives = platform::DosDrives::fromMapText("C=" + dir.path(), dir.path());
  auto file = platform::DosFile::open(drives, "C:\\DIR1", platform::OpenMode::ReadBinary);
  // If the file cannot be opened, the failure is recorded and default totals come back, so the
  // caller's comparisons are still made.
  EXPECT_TRUE(file.has_value());
  if (!file) return {};
  NoProgress progress;
  return counter::scanLines(*file, progress, nullptr);
}

}  // namespace

// Each file's size is divided by 1000 on its own, toward zero, before it is
// added to the directory's Kb total.
TEST(DirectoryScan, KbTotalAddsEachFilesSizeTruncatedTowardZero) {
  struct Case {
    std::vector<int64_t> sizes;
    int64_t kb;
  } cases[] = {
      {{999, 999}, 0}, {{1500, 1500}, 2}, {{1}, 0}, {{-1500}, -1}, {{2345678, 1500}, 2346},
  };
  for (const auto& c : cases) {
    std::string content;
    int n = 0;
    // Entries are named FILE1.ZIP, FILE2.ZIP and so on, and each one ends in CR LF.
    for (int64_t size : c.sizes)
      content += testing_util::fileEntry("FILE" + std::to_string(++n) + ".ZIP", size, "01-01-91",
                                         "A file") +
                 "\r\n";
    counter::ScanTotals totals = scanText(content);
    EXPECT_EQ(static_cast<int64_t>(c.sizes.size()), totals.fileCount) << content;
    EXPECT_EQ(c.kb, totals.kbTotal) << content;
  }
}

TEST(DirectoryScan, CleaningStartsAfterTheColumnsOfAFileEntry) {
  // A line starting with a space, a bar or a bare line feed is cleaned from its first byte. The
  // other lines keep their first 33 columns, even a bare CR LF or an @X line.
  EXPECT_EQ(0u, cleaningStart(" continued"));
  EXPECT_EQ(0u, cleaningStart("| x"));
  EXPECT_EQ(0u, cleaningStart("\n"));
  EXPECT_EQ(33u, cleaningStart("FILE.ZIP"));
  EXPECT_EQ(33u, cleaningStart("\r\n"));
  EXPECT_EQ(33u, cleaningStart("@X0Fheader"));
}

// @X goes away with the two characters after it, with x in either case, only when both are there
// and neither is a space or the line end. A bar becomes a space only when a space follows it.
TEST(DirectoryScan, CleanLineTable) {
  struct Case {
    std::string in;
    size_t start;
    std::string out;
  } cases[] = {
      {"@X0Fabc", 0, "abc"},
      {"@x1Fabc", 0, "abc"},
      {"@X 1F", 0, "@X 1F"},
      {"@X1F@X0Eabc", 0, "abc"},  // the byte after a code is tested like any other
      {"a| b", 0, "a  b"},
      {"a|b", 0, "a|b"},
      {"end@X1F\r\n", 0, "end\r\n"},
      {"end@X\r\n", 0, "end@X\r\n"},  // a code never takes the line end
      {"end@X1\r\n", 0, "end@X1\r\n"},
      {"end@X1F", 0, "end"},
      {"end@X1", 0, "end@X1"},
      {"|", 0, "|"},
      {"@X0F@X0F@X0F", 0, ""},
      {"NAME@X0F.ZIP    100  01-01-91  Desc @X0Ehere| x\r\n", 33,
       "NAME@X0F.ZIP    100  01-01-91  Desc here  x\r\n"},  // the columns keep their codes
      {"short@X0F", 33, "short@X0F"},
  };
  for (const auto& c : cases) {
    // Each case runs twice, once cleaning in place and once into a separate buffer. The returned
    // length marks the end of the result in both runs.
    std::string buf = c.in;
    size_t n = cleanLine(buf, c.start, buf.data());
    EXPECT_EQ(c.out, buf.substr(0, n)) << c.in;
    std::string other(c.in.size(), '?');
    n = cleanLine(c.in, c.start, other.data());
    EXPECT_EQ(c.out, other.substr(0, n)) << c.in;
  }
}
