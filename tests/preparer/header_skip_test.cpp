#include "preparer/header_skip.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using preparer::isIncludeLine;
using preparer::isPrepixFileEntry;
using preparer::prepareLines;

// A file entry: name in 0-11, blank, size ending at 20, two blanks, date in
// 23-30, two blanks, description from 33.
//                          0         1         2         3
//                          0123456789012345678901234567890123
const std::string kEntry1 = "GAME1.ZIP       12345  01-02-93  A game";
const std::string kEntry2 = "TOOLS.ARC         987  11-25-91  Some tools";
// A continuation line: blanks, '|' at 31.
const std::string kMore = std::string(31, ' ') + "| second line";

TEST(IsIncludeLine, DriveFormOnly) {
  struct Case {
    std::string line;
    bool expected;
  } cases[] = {
      {"%C:\\PCB\\DIR1.HDR\n", true},
      {"%C:\\", true},   // nothing after the backslash is needed
      {"%z:\\X", true},  // the drive letter is not looked at
      {"%%:\\X", true},
      {"%C:\\PCB\\A", true},
      {"%C:", false},          // too short
      {"%C:/PCB/X", false},    // slash, not backslash
      {"%PCB\\X.HDR", false},  // no drive
      {"%C;\\X", false},
      {" %C:\\X", false},  // leading blank
      {"@C:\\X", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, isIncludeLine(c.line)) << c.line;
}

TEST(IsFileEntryLine, EntryShapes) {
  struct Case {
    std::string line;
    bool expected;
  } cases[] = {
      {kEntry1, true},
      {kEntry1 + "\n", true},
      {kEntry2, true},
      // Exactly 33 characters: the last separator blank is position 32.
      {"GAME1.ZIP       12345  01-02-93  ", true},
      // 32 characters: position 32 lies past the end.
      {"GAME1.ZIP       12345  01-02-93 ", false},
      // The LF at 32 is no blank.
      {"GAME1.ZIP       12345  01-02-93 \n", false},
      // The first byte: printable 0x21 to 0x7E.
      {"!AME1.ZIP       12345  01-02-93  x", true},
      {"~AME1.ZIP       12345  01-02-93  x", true},
      {"-AME1.ZIP       12345  01-02-93  x", true},
      {"\177AME1.ZIP       12345  01-02-93  x", false},
      {"\200AME1.ZIP       12345  01-02-93  x", false},
      {"\tAME1.ZIP       12345  01-02-93  x", false},
      // A tab is no blank.
      {"GAME1.ZIP   \t   12345  01-02-93  x", false},
      {kMore, false},
      {"", false},
      // A header line of the right shape is an entry.
      {"New uploads  for week  of March  1993", true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, isPrepixFileEntry(c.line)) << c.line;
}

TEST(IsFileEntryLine, RejectedFirstCharacters) {
  for (char first : std::string("%@*? ;,=+<>|/[]\"")) {
    std::string line = kEntry1;
    line[0] = first;
    EXPECT_FALSE(isPrepixFileEntry(line)) << first;
  }
}

TEST(IsFileEntryLine, EverySeparatorColumnMustBeBlank) {
  for (size_t pos : {12, 21, 22, 31, 32}) {
    std::string line = kEntry1;
    line[pos] = 'x';
    EXPECT_FALSE(isPrepixFileEntry(line)) << pos;
  }
  // The other columns may hold anything.
  std::string line = kEntry1;
  line[11] = 'x';
  line[13] = 'x';
  line[30] = 'x';
  line[33] = ' ';
  EXPECT_TRUE(isPrepixFileEntry(line));
}

TEST(PrepareLines, HeaderSkip) {
  const std::string oldInclude = "%C:\\PCB\\OLD.HDR\n";
  const std::string longHeader = std::string(124, '-') + kEntry1;  // one line of 164
  struct Case {
    const char* what;
    std::string dirText;
    std::string body;
    bool skipEnded;
  } cases[] = {
      {"empty file", "", "", false},
      {"header only", "  Welcome\n*** Files ***\n\n", "", false},
      {"header then entries",
       "  Welcome\n*** Files ***\n\n" + kEntry1 + "\n" + kMore + "\n" + kEntry2 + "\n",
       kEntry1 + "\n" + kMore + "\n" + kEntry2 + "\n", true},
      {"old include line first", oldInclude + "  Header kept\n" + kEntry1 + "\n",
       "  Header kept\n" + kEntry1 + "\n", true},
      {"include line after header", "  Welcome\n" + oldInclude + "\n" + kEntry1 + "\n",
       "\n" + kEntry1 + "\n", true},
      {"% line without drive", "%PCB\\OLD.HDR\n%C:/X.HDR\n" + kEntry1 + "\n", kEntry1 + "\n", true},
      {"@ line shaped as an entry", "@" + kEntry1.substr(1) + "\n" + kEntry2 + "\n", kEntry2 + "\n",
       true},
      {"header shaped as an entry",
       "  Welcome\nNew uploads  for week  of March  1993\n  Header\n" + kEntry1 + "\n",
       "New uploads  for week  of March  1993\n  Header\n" + kEntry1 + "\n", true},
      {"long header line tested whole", longHeader + "\n" + kEntry2 + "\n", kEntry2 + "\n", true},
      {"long entry copied whole", kEntry1 + std::string(200, 'x') + "\n",
       kEntry1 + std::string(200, 'x') + "\n", true},
      {"last line without LF", "  Header\n" + kEntry1, kEntry1, true},
      {"include line after an entry is copied", kEntry1 + "\n" + oldInclude,
       kEntry1 + "\n" + oldInclude, true},
      {"include line alone", oldInclude, "", true},
  };
  for (const auto& c : cases) {
    auto prepared = prepareLines(c.dirText);
    EXPECT_EQ(c.body, prepared.body) << c.what;
    EXPECT_EQ(c.skipEnded, prepared.skipEnded) << c.what;
  }
}

TEST(HeaderSkip, KeepsEverythingOnceEnded) {
  preparer::HeaderSkip skip;
  EXPECT_FALSE(skip.keep("  Header\n"));
  EXPECT_FALSE(skip.ended());
  EXPECT_TRUE(skip.keep(kEntry1 + "\n"));
  EXPECT_TRUE(skip.ended());
  EXPECT_TRUE(skip.keep("  Anything\n"));
  EXPECT_TRUE(skip.keep("%C:\\X.HDR\n"));
}

}  // namespace
