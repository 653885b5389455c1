// The entries gathered for the new-files list and the web library: dates,
// the window of new days, continuation lines and strip strings.
#include "counter/file_library.h"

#include <gtest/gtest.h>

#include "counter/new_files_list.h"
#include "tests/golden.h"
#include "tests/test_util.h"

using counter::dayNumber;
using counter::entryDay;
using golden::sp;
using testing_util::fileEntry;

// Entry dates are MM-DD-YY, and the cases show how a two-digit year is placed: 80 to 99 fall in
// the 1900s and 00 to 79 in the 2000s, so 01-01-80 is 1980 and 12-31-79 is 2079. An impossible
// day, such as 02-29-99 or 04-31-91, gives no date. So does a wrong width, separator or digit.
TEST(FileLibrary, EntryDates) {
  struct Case {
    const char* date;
    int year, month, day;  // year 0: not a date
  };
  const Case cases[] = {
      {"01-02-00", 2000, 1, 2},   {"12-31-99", 1999, 12, 31}, {"01-01-80", 1980, 1, 1},
      {"12-31-79", 2079, 12, 31}, {"02-29-00", 2000, 2, 29},  {"02-29-96", 1996, 2, 29},
      {"02-29-99", 0, 0, 0},      {"02-30-00", 0, 0, 0},      {"13-01-00", 0, 0, 0},
      {"00-10-00", 0, 0, 0},      {"04-31-91", 0, 0, 0},      {"01-00-91", 0, 0, 0},
      {"1-02-00 ", 0, 0, 0},      {"01/02/00", 0, 0, 0},      {"01-02-0X", 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::optional<int64_t> day = entryDay(fileEntry("A.ZIP", 1, c.date, "x"));
    if (c.year == 0) {
      EXPECT_FALSE(day) << c.date;
    } else {
      ASSERT_TRUE(day) << c.date;
      EXPECT_EQ(dayNumber(c.year, c.month, c.day), *day) << c.date;
    }
  }
  EXPECT_FALSE(entryDay("A.ZIP 100 01-02-00"));  // too short to reach byte 30
  // dayNumber counts days from 01-01-1970. 2000-01-01 is 30 years of 365 days plus 7 leap days
  // (1972 to 1996), so 10950 + 7 = 10957.
  EXPECT_EQ(0, dayNumber(1970, 1, 1));
  EXPECT_EQ(10957, dayNumber(2000, 1, 1));
  // dateText turns a day number back into MM-DD with a four-digit year, unlike the two-digit year
  // of the entry field.
  EXPECT_EQ("01-01-2000", counter::dateText(10957));
  EXPECT_EQ("12-31-1999", counter::dateText(10956));
  EXPECT_EQ("02-29-2000", counter::dateText(dayNumber(2000, 2, 29)));
}

// firstNewDay(today, days) is today minus (days - 1). A window of 1 day starts today, and from
// 2000-01-02 a window of 3 days starts on 1999-12-31.
TEST(FileLibrary, WindowCountsTodayBackDaysMinusOne) {
  int64_t today = dayNumber(2000, 1, 2);
  EXPECT_EQ(today, counter::firstNewDay(today, 1));
  EXPECT_EQ(dayNumber(1999, 12, 31), counter::firstNewDay(today, 3));
}

// The strip list holds the one string SPAM, and the first new day is 1999-12-31. Each line gets CR
// LF before scanning, as it arrives from a DOS file.
class Collect : public ::testing::Test {
 protected:
  common::StripList strip{true, {"SPAM"}};
  std::vector<counter::LibraryEntry> run(const std::vector<std::string>& lines, bool keepAll) {
    counter::EntryCollector collector(strip, dayNumber(1999, 12, 31), keepAll);
    for (const auto& l : lines) collector.onLine(counter::scannedLine(l + "\r\n"));
    return collector.takeEntries();
  }
};

// A continuation line is 31 spaces and a bar. The leading-space header line opens no entry. The
// blank line ends entry A, so the continuation after it joins nothing. The SPAM line stays out of
// A's description, and the @X0E sequence is removed from it.
TEST_F(Collect, ContinuationLinesGoWithTheirEntry) {
  auto entries = run(
      {" Header line", fileEntry("A.ZIP", 1500, "01-02-00", "New @X0Eone"), sp(31) + "| more of A",
       sp(31) + "| SPAM in A", "", sp(31) + "| after a blank line: no entry's",
       fileEntry("B.ZIP", 2000, "01-01-91", "Old one"), sp(31) + "| more of B"},
      true);
  ASSERT_EQ(2u, entries.size());
  EXPECT_EQ("A.ZIP", entries[0].name);
  EXPECT_EQ(1500, entries[0].size);
  EXPECT_EQ("01-02-00", entries[0].date);
  EXPECT_TRUE(entries[0].isNew);
  // The list lines rebuild the entry line with the cleaned description. Each continuation is
  // re-indented to 33 spaces, without its bar.
  EXPECT_EQ((std::vector<std::string>{"New one", "more of A"}), entries[0].description);
  EXPECT_EQ((std::vector<std::string>{fileEntry("A.ZIP", 1500, "01-02-00", "New one"),
                                      sp(33) + "more of A"}),
            entries[0].listLines);
  EXPECT_FALSE(entries[1].isNew);
  EXPECT_EQ((std::vector<std::string>{"Old one", "more of B"}), entries[1].description);
  // B's date in 1991 is before the window, so B is kept only because keepAll is set. It has no
  // list lines, only its description.
  EXPECT_TRUE(entries[1].listLines.empty());
}

// Without keepAll, OLD (1991) is dropped and NEW (12-31-99) is kept along with its continuation
// line. FUTURE (01-01-01, read as 2001) is also kept, since it is not before the first new day.
// BAD has an impossible date and is dropped.
TEST_F(Collect, OnlyNewEntriesWithoutTheWebLibrary) {
  auto entries = run({fileEntry("OLD.ZIP", 1, "01-01-91", "old"), sp(31) + "| old more",
                      fileEntry("NEW.ZIP", 1, "12-31-99", "new"), sp(31) + "| new more",
                      fileEntry("FUTURE.ZIP", 1, "01-01-01", "future"),
                      fileEntry("BAD.ZIP", 1, "02-30-00", "bad date")},
                     false);
  ASSERT_EQ(2u, entries.size());
  EXPECT_EQ("NEW.ZIP", entries[0].name);
  EXPECT_EQ(2u, entries[0].listLines.size());
  EXPECT_EQ("FUTURE.ZIP", entries[1].name);
}

// S's description matches the strip string, so S is dropped, and its continuation line is dropped
// with it. The % line opens no entry, so T still counts.
TEST_F(Collect, HeldBackEntryTakesItsContinuationLines) {
  auto entries = run({fileEntry("S.ZIP", 1, "01-02-00", "Buy SPAM"), sp(31) + "| spam's more",
                      "%C:\\PCB\\DIR1.HDR", fileEntry("T.ZIP", 1, "01-02-00", "fine")},
                     true);
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ("T.ZIP", entries[0].name);
}
