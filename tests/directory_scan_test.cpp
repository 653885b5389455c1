#include "counter/directory_scan.h"

#include <gtest/gtest.h>

using counter::cleaningStart;
using counter::cleanLine;
using counter::fileEntrySize;
using counter::isTallixFileEntry;

TEST(DirectoryScan, IsFileEntryByFirstByte) {
  for (char c : std::string("AZaz09!#$&'()-.@\\^_`{}~:"))
    EXPECT_TRUE(isTallixFileEntry(std::string(1, c) + "X")) << c;
  for (char c : std::string("%*?;,=+<>|/[]\" \t\r\n\x7F"))
    EXPECT_FALSE(isTallixFileEntry(std::string(1, c) + "X")) << int(c);
  EXPECT_FALSE(isTallixFileEntry(""));
  EXPECT_FALSE(isTallixFileEntry("\x80X"));
  EXPECT_FALSE(isTallixFileEntry(std::string(1, '\0')));
}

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

// Each file is divided by 1000 on its own before it is added.
TEST(DirectoryScan, KbPerFileTruncatesTowardZero) {
  struct Case {
    std::vector<int64_t> sizes;
    int64_t kb;
  } cases[] = {
      {{999, 999}, 0}, {{1500, 1500}, 2}, {{1}, 0}, {{-1500}, -1}, {{2345678, 1500}, 2346}};
  for (const auto& c : cases) {
    int64_t kb = 0;
    for (int64_t s : c.sizes) kb += s / 1000;
    EXPECT_EQ(c.kb, kb);
  }
}

TEST(DirectoryScan, CleaningStartsAfterTheColumnsOfAFileEntry) {
  EXPECT_EQ(0u, cleaningStart(" continued"));
  EXPECT_EQ(0u, cleaningStart("| x"));
  EXPECT_EQ(0u, cleaningStart("\n"));
  EXPECT_EQ(33u, cleaningStart("FILE.ZIP"));
  EXPECT_EQ(33u, cleaningStart("\r\n"));
  EXPECT_EQ(33u, cleaningStart("@X0Fheader"));
}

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
    std::string buf = c.in;
    size_t n = cleanLine(buf, c.start, buf.data());
    EXPECT_EQ(c.out, buf.substr(0, n)) << c.in;
    std::string other(c.in.size(), '?');
    n = cleanLine(c.in, c.start, other.data());
    EXPECT_EQ(c.out, other.substr(0, n)) << c.in;
  }
}
