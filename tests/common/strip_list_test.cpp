/*
 * Tests reading STRIPIT.CFG into a StripList and matching against it. readFrom maps a temporary
 * folder as drive C: and reads the list from C:\PCB. The tests check four things: a missing file
 * differs from an empty one, lines are kept byte for byte, blank lines are skipped, and at most
 * twenty strings are kept. They also check that matching is a case-sensitive substring test.
 */
#include "common/strip_list.h"

#include <gtest/gtest.h>

#include "tests/support/test_util.h"

using testing_util::ScopedTempDir;
using testing_util::writeFile;

namespace {
// With `write` false no STRIPIT.CFG exists, so the read sees a missing file rather than an empty
// one.
common::StripList readFrom(const std::string& content, bool write = true) {
  ScopedTempDir dir;
  if (write) writeFile(dir.path() + "/PCB/STRIPIT.CFG", content);
  auto drives = platform::DosDrives::fromMapText("C=" + dir.path(), dir.path());
  return common::readStripList(drives, "C:\\PCB");
}
}  // namespace

TEST(StripList, MissingFileIsNotPresent) {
  auto list = readFrom("", false);
  EXPECT_FALSE(list.present);
  EXPECT_TRUE(list.strings.empty());
  auto empty = readFrom("");
  EXPECT_TRUE(empty.present);
  EXPECT_TRUE(empty.strings.empty());
}

TEST(StripList, LinesAreTakenExactlyAsWritten) {
  auto list = readFrom(
      "   \r\nAd \r\n\r\nAD\r\nad\r\nThis line is longer than eighteen characters\r\nlast");
  EXPECT_EQ((std::vector<std::string>{"   ", "Ad ", "AD", "ad",
                                      "This line is longer than eighteen characters", "last"}),
            list.strings);
}

TEST(StripList, AtMostTwentyStringsEmptyLinesNotCounted) {
  std::string content;
  // Each string is followed by a blank line, so the 50 lines hold 25 strings; only S1 to S20
  // survive, which shows blank lines do not use up the limit of twenty.
  for (int i = 1; i <= 25; ++i) content += "S" + std::to_string(i) + "\r\n\r\n";
  auto list = readFrom(content);
  ASSERT_EQ(20u, list.strings.size());
  EXPECT_EQ("S1", list.strings.front());
  EXPECT_EQ("S20", list.strings.back());
}

TEST(StripList, MatchesCaseSensitively) {
  common::StripList list{true, {"Ad "}};
  EXPECT_TRUE(list.matches("Big Ad here"));
  EXPECT_FALSE(list.matches("Big AD here"));
  // The trailing blank is part of "Ad ", so a text that ends right after "Ad" does not match.
  EXPECT_FALSE(list.matches("Big Ad"));
}
