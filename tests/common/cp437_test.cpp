// Code page 437 and Unicode: the chart's characters, both ways, and the
// text that has no code page 437 form.
#include "common/cp437.h"

#include <gtest/gtest.h>

using common::cp437ToUnicode;
using common::cp437ToUtf8;
using common::unicodeToCp437;
using common::utf8ToCp437;

TEST(Cp437, ChartCharacters) {
  struct Row {
    uint8_t byte;
    char32_t unicode;
  };
  const Row rows[] = {
      {0x01, 0x263A},                  // smiling face
      {0x0D, 0x266A},                  // eighth note
      {0x1F, 0x25BC},                  // down triangle
      {'A', 'A'},     {0x7F, 0x2302},  // house
      {0x80, 0x00C7},                  // C cedilla
      {0x82, 0x00E9},                  // e acute
      {0x9E, 0x20A7},                  // peseta
      {0xB0, 0x2591},                  // light shade
      {0xB3, 0x2502},                  // single vertical
      {0xC4, 0x2500},                  // single horizontal
      {0xC9, 0x2554},                  // double down and right
      {0xCD, 0x2550},                  // double horizontal
      {0xD5, 0x2552},                  // down single and right double
      {0xDB, 0x2588},                  // full block
      {0xE1, 0x00DF},                  // sharp s
      {0xE6, 0x00B5},                  // micro sign
      {0xF0, 0x2261},                  // identical to
      {0xFE, 0x25A0},                  // black square
      {0xFF, 0x00A0},                  // no-break space
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.unicode, cp437ToUnicode(r.byte)) << int(r.byte);
    EXPECT_EQ(r.byte, unicodeToCp437(r.unicode)) << int(r.byte);
  }
}

TEST(Cp437, EveryByteComesBack) {
  for (int b = 1; b < 256; ++b) {
    auto back = unicodeToCp437(cp437ToUnicode(static_cast<uint8_t>(b)));
    ASSERT_TRUE(back.has_value()) << b;
    EXPECT_EQ(b, *back);
    std::string one(1, static_cast<char>(b));
    EXPECT_EQ(one, utf8ToCp437(cp437ToUtf8(one)).bytes) << b;
  }
}

TEST(Cp437, TypedControlsAndLookAlikes) {
  EXPECT_EQ(0x09, unicodeToCp437(U'\t'));
  EXPECT_EQ(0xE1, unicodeToCp437(0x03B2));           // Greek beta
  EXPECT_EQ(0xE6, unicodeToCp437(0x03BC));           // Greek mu
  EXPECT_FALSE(unicodeToCp437(0x20AC).has_value());  // euro sign
}

TEST(Cp437, FrameToUtf8) {
  EXPECT_EQ("\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97", cp437ToUtf8("\xC9\xCD\xBB"));
  EXPECT_EQ("Caf\xC3\xA9", cp437ToUtf8("Caf\x82"));
}

TEST(Cp437, Utf8ToCp437) {
  struct Row {
    const char* utf8;
    const char* bytes;    // when it converts
    const char* problem;  // when it does not
    size_t at;
  };
  const Row rows[] = {
      {"C:\\PCB", "C:\\PCB", "", 0},
      {"Caf\xC3\xA9 Gr\xC3\xB6\xC3\x9F"
       "e",
       "Caf\x82 Gr\x94\xE1"
       "e",
       "", 0},
      {"\xE2\x95\x94\xE2\x95\x90", "\xC9\xCD", "", 0},
      {"5 \xE2\x82\xAC", "", "U+20AC (\xE2\x82\xAC) has no code page 437 form", 2},
      {"ab\xC3", "", "not UTF-8", 2},            // cut short
      {"\x80", "", "not UTF-8", 0},              // stray continuation byte
      {"\xC0\xAF", "", "not UTF-8", 0},          // overlong '/'
      {"x\xED\xA0\x80", "", "not UTF-8", 1},     // a surrogate
      {"\xF4\x90\x80\x80", "", "not UTF-8", 0},  // beyond U+10FFFF
      {"\xF0\x9F\x98\x80", "", "U+1F600 (\xF0\x9F\x98\x80) has no code page 437 form", 0},
  };
  for (const Row& r : rows) {
    common::Cp437Conversion c = utf8ToCp437(r.utf8);
    EXPECT_EQ(r.problem, c.problem) << r.utf8;
    if (c.ok())
      EXPECT_EQ(r.bytes, c.bytes) << r.utf8;
    else
      EXPECT_EQ(r.at, c.problemAt) << r.utf8;
  }
}
