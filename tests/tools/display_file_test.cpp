// Display files drawn on a caller's screen: colour codes, the clear, the
// end-of-file mark, wrapping at 80 columns, include lines and their limits,
// and ANSI colour sequences.
#include "tools/display_file.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/diagnostic.h"

using tools::CallerCell;
using tools::CallerScreen;
using tools::DisplayFile;

namespace {

// A screen and a loader over a table of DOS paths and contents.
struct Viewer {
  CallerScreen screen;
  std::map<std::string, std::string> files;
  int loads = 0;
  std::vector<std::string> warnings;

  void show(const std::string& bytes, const std::string& name = "MENU") {
    DisplayFile file(screen, [&](std::string_view path) -> std::string {
      ++loads;
      auto it = files.find(std::string(path));
      if (it == files.end())
        throw platform::Failure(
            1, {"cannot read", std::string(path), {}, "No such file or directory", {}, {}});
      return it->second;
    });
    file.show(bytes, name);
    warnings = file.warnings();
  }
  // The characters of every row, for comparing layouts.
  std::vector<std::string> text() const {
    std::vector<std::string> rows;
    for (const auto& row : screen.rows()) {
      std::string s;
      for (const CallerCell& c : row) s += static_cast<char>(c.ch);
      rows.push_back(s);
    }
    return rows;
  }
};

using Rows = std::vector<std::string>;

}  // namespace

TEST(DisplayFile, ColourCodesColourWhatFollows) {
  Viewer v;
  v.show("@X1FAB@x0ec\r\nd");
  ASSERT_EQ(2u, v.screen.rows().size());
  EXPECT_EQ((std::vector<CallerCell>{{'A', 0x1F}, {'B', 0x1F}, {'c', 0x0E}}), v.screen.rows()[0]);
  EXPECT_EQ((std::vector<CallerCell>{{'d', 0x0E}}), v.screen.rows()[1]);
}

TEST(DisplayFile, WhatIsNotAColourCodeIsText) {
  struct Row {
    const char* bytes;
    const char* shown;
  };
  const Row rows[] = {
      {"@X1", "@X1"},        // cut short by the end
      {"@XG1x", "@XG1x"},    // not hexadecimal
      {"@X 1Fx", "@X 1Fx"},  // a blank inside
      {"@@X1Fx", "@x"},      // the second @ starts the code
      {"@CLS", "@CLS"},      // no closing @
      {"a@b.c", "a@b.c"},
  };
  for (const Row& r : rows) {
    Viewer v;
    v.show(r.bytes);
    EXPECT_EQ(Rows{r.shown}, v.text()) << r.bytes;
  }
}

TEST(DisplayFile, ClearEmptiesTheScreenAndKeepsTheColour) {
  Viewer v;
  v.show("old line\r\n@X4E@CLS@new\r\nnext");
  EXPECT_TRUE(v.screen.wasCleared());
  EXPECT_EQ((Rows{"new", "next"}), v.text());
  EXPECT_EQ(0x4E, v.screen.rows()[0][0].attribute);

  Viewer header;  // a .HDR file: "@CLS@" and its line end, then the frame
  header.show("@CLS@\r\n@X1F\xD5\r\n");
  EXPECT_EQ((Rows{"", "\xD5"}), header.text());
}

TEST(DisplayFile, EndOfFileMarkEndsTheFileAndNulShowsNothing) {
  Viewer v;
  v.show(
      std::string("ab\0c\x1A"
                  "after",
                  10));
  EXPECT_EQ(Rows{"abc"}, v.text());
}

TEST(DisplayFile, EightyColumnsThenTheNextRow) {
  Viewer full;  // a full row and its line end: no empty row between
  full.show(std::string(80, 'x') + "\r\ny");
  EXPECT_EQ((Rows{std::string(80, 'x'), "y"}), full.text());
  Viewer over;
  over.show(std::string(81, 'x'));
  EXPECT_EQ((Rows{std::string(80, 'x'), "x"}), over.text());
  Viewer tabs;
  tabs.show("a\tb\r\n\tc");
  EXPECT_EQ((Rows{"a       b", "        c"}), tabs.text());
}

TEST(DisplayFile, IncludeLineShowsTheFileInItsPlace) {
  Viewer v;
  v.files["C:\\PCB\\DIR1.HDR"] = "@X0Eheader\r\n";
  v.show("%C:\\PCB\\DIR1.HDR  \r\nDOOM.ZIP\r\n", "DIR1");
  EXPECT_EQ((Rows{"header", "DOOM.ZIP"}), v.text());
  EXPECT_EQ(0x0E, v.screen.rows()[1][0].attribute);  // the include's colour goes on
  EXPECT_TRUE(v.warnings.empty());
}

TEST(DisplayFile, PercentInsideALineIsText) {
  Viewer v;
  v.files["C:\\X"] = "never";
  v.show("50% off\r\n @X0F%C:\\X\r\n");
  EXPECT_EQ((Rows{"50% off", " %C:\\X"}), v.text());
  EXPECT_EQ(0, v.loads);
}

TEST(DisplayFile, MissingIncludeIsAWarningAndShowsNothing) {
  Viewer v;
  v.show("before\r\n%C:\\PCB\\NOPE.HDR\r\nafter\r\n%\r\n", "DIR1");
  EXPECT_EQ((Rows{"before", "after"}), v.text());
  EXPECT_EQ((std::vector<std::string>{
                "DIR1: cannot show included C:\\PCB\\NOPE.HDR: No such file or directory",
                "DIR1: an include line names no file"}),
            v.warnings);
}

TEST(DisplayFile, IncludesNestAtMostEightDeep) {
  Viewer v;
  v.files["C:\\SELF"] = "%C:\\SELF\r\nx\r\n";
  v.show(v.files["C:\\SELF"], "C:\\SELF");
  EXPECT_EQ(tools::kMaxIncludeDepth, v.loads);
  EXPECT_EQ(Rows(tools::kMaxIncludeDepth + 1, "x"), v.text());
  EXPECT_EQ(
      (std::vector<std::string>{"C:\\SELF: %C:\\SELF not shown: includes nest deeper than 8"}),
      v.warnings);
}

TEST(DisplayFile, AnsiColourSequences) {
  struct Row {
    const char* bytes;
    uint8_t attribute;  // of the 'A' at the end
  };
  const Row rows[] = {
      {"\x1b[1;33;44mA", 0x1E},  // bright yellow on blue
      {"\x1b[31mA", 0x04},       // red on the default black
      {"\x1b[1;37m\x1b[0mA", 0x07},
      {"\x1b[5;46mA", 0xB7},  // blinking, on cyan
      {"\x1b[mA", 0x07},      // no parameter: reset
      {"\x1b[2;5HA", 0x07},   // cursor movement is passed over
  };
  for (const Row& r : rows) {
    Viewer v;
    v.show(r.bytes);
    ASSERT_EQ(Rows{"A"}, v.text()) << r.bytes + 1;
    EXPECT_EQ(r.attribute, v.screen.rows()[0][0].attribute) << r.bytes + 1;
  }
  Viewer cleared;
  cleared.show("gone\x1b[2Jkept");
  EXPECT_EQ(Rows{"kept"}, cleared.text());
}
