/*
 * Tests three text helpers. trimmed drops trailing control bytes and blanks but keeps leading
 * ones, DEL and bytes 0x80 and up. upperCased changes only a to z. fieldText reads a fixed-width
 * field up to its first NUL and gives an empty string when the offset lies past the record.
 */
#include "common/text.h"

#include <gtest/gtest.h>

TEST(Text, TrimDropsTrailingControlsAndBlanksOnly) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"c:\\pcb   ", "c:\\pcb"}, {"abc\r\n", "abc"},
      {"  lead", "  lead"},      {"   \t\r\n", ""},
      {"x\x01\x1F", "x"},        {"caf\xE9", "caf\xE9"},  // 0x80 and up count as text
      {"a\x7F", "a\x7F"},        {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.out, common::trimmed(c.in)) << c.in;
}

TEST(Text, UpperCaseChangesOnlyAtoZ) {
  EXPECT_EQ("C:\\PCB\\DIR1.HDR", common::upperCased("c:\\pcb\\dir1.hdr"));
  EXPECT_EQ("\xE9\xE0{}[]@`", common::upperCased("\xE9\xE0{}[]@`"));
  EXPECT_EQ("/NL", common::upperCased("/nl"));
}

TEST(Text, FieldTextStopsAtNulOrWidth) {
  std::string record("ABC\0DEF", 7);
  EXPECT_EQ("ABC", common::fieldText(record, 0, 7));
  EXPECT_EQ("DE", common::fieldText(record, 4, 2));
  EXPECT_EQ("", common::fieldText(record, 10, 3));
}
