// TALLIX.CFG's fields by name, offset name and role; the checks of a value;
// the record tallixcfg init writes.
#include "tools/config_fields.h"

#include <gtest/gtest.h>

using tools::checkValue;
using tools::findField;

// The loop checks that each field starts exactly where the previous one ended, so the 17 widths
// tile the record from 0 to 256 with no overlap or hole; archiverName, the last field at 243, must
// end at 256, which makes it 13 bytes wide.
TEST(ConfigFields, SeventeenInRecordOrderWithoutGaps) {
  const auto& fields = tools::configFields();
  ASSERT_EQ(17u, fields.size());
  size_t next = 0;
  for (const auto& f : fields) {
    EXPECT_EQ(next, f.field.offset) << f.field.name;
    next = f.field.offset + f.field.width;
  }
  EXPECT_EQ(256u, next);
}

// Lookups accept a field's name in any case, "C" plus its decimal offset, or, for colour fields,
// the role name. C92 is refused because it is not a field's start, and a trailing blank is not
// trimmed away.
TEST(ConfigFields, FoundByNameOffsetOrRoleInAnyCase) {
  struct Row {
    const char* name;
    int offset;  // -1: no such field
  };
  const Row rows[] = {
      {"pcboardDir", 0},
      {"PCBOARDDIR", 0},
      {"menuTitle", 36},
      {"C91", 91},
      {"c146", 146},
      {"frameColour", 91},
      {"titleColour", 96},
      {"headingColour", 101},
      {"summaryColour", 106},
      {"statusColour", 111},
      {"columnHeadingColour", 116},
      {"dirNumberColour", 121},
      {"descriptionColour", 126},
      {"fileCountColour", 131},
      {"sizeColour", 136},
      {"totalsLabelColour", 141},
      {"LINEENDCOLOUR", 146},
      {"listFilePath", 151},
      {"archivePath", 197},
      {"archiverName", 243},
      {"C92", -1},
      {"colour", -1},
      {"", -1},
      {"pcboardDir ", -1},
  };
  // For a missing field only nullptr is checked; for a found one, ASSERT stops the test before
  // info is dereferenced.
  for (const Row& r : rows) {
    const tools::FieldInfo* info = findField(r.name);
    if (r.offset < 0) {
      EXPECT_EQ(nullptr, info) << r.name;
    } else {
      ASSERT_NE(nullptr, info) << r.name;
      EXPECT_EQ(static_cast<size_t>(r.offset), info->field.offset) << r.name;
    }
  }
}

// Each limit is one less than the field's width: pcboardDir covers bytes 0 to 35, which is 36
// bytes, and takes at most 35 characters. This leaves room for the NUL that ends the field's text.
TEST(ConfigFields, LongestValuesAndOneMore) {
  struct Row {
    const char* field;
    size_t limit;
  };
  const Row rows[] = {{"pcboardDir", 35},   {"menuTitle", 54},   {"C91", 4},
                      {"listFilePath", 45}, {"archivePath", 45}, {"archiverName", 12}};
  for (const Row& r : rows) {
    // The result is not checked for null because every name in this table resolves in the previous
    // test.
    const tools::FieldInfo& info = *findField(r.field);
    std::string fits(r.limit, 'A');
    EXPECT_EQ("", checkValue(info, fits).error) << r.field;
    std::string tooLong(r.limit + 1, 'A');
    std::string error = checkValue(info, tooLong).error;
    EXPECT_NE(std::string::npos, error.find(std::string(info.field.name) + " ")) << error;
    EXPECT_NE(std::string::npos, error.find("at most " + std::to_string(r.limit) + " characters"))
        << error;
  }
  // The whole message is pinned: field name, limit, the value in quotes, and its length.
  EXPECT_EQ("menuTitle takes at most 54 characters; \"" + std::string(60, 'x') + "\" has 60",
            checkValue(*findField("menuTitle"), std::string(60, 'x')).error);
}

// These are warnings, never errors, so a malformed code is still stored. Only an upper-case "@X"
// followed by two hex digits passes without a warning; the digits may be either case, as "@X0e"
// shows.
TEST(ConfigFields, ColourCodesThatAreNotQuiteOneWarn) {
  struct Row {
    const char* value;
    bool warns;
  };
  const Row rows[] = {
      {"@X1F", false}, {"@X0e", false}, {"@x1F", true}, {"@X1G", true},
      {"@X1", true},   {"", true},      {"X1F", true},  {"1F", true},
  };
  const tools::FieldInfo& c106 = *findField("C106");
  for (const Row& r : rows) {
    tools::ValueCheck check = checkValue(c106, r.value);
    EXPECT_EQ("", check.error) << r.value;
    EXPECT_EQ(r.warns, !check.warnings.empty()) << r.value;
  }
  // The warning names the offset form first and puts the role in parentheses.
  EXPECT_EQ(
      "C106 (summaryColour): \"@X1\" is not @X and two hexadecimal digits; tallix writes it "
      "into the display files as it is",
      checkValue(c106, "@X1").warnings.at(0));
  // The colour check applies to colour fields only; menuTitle takes "@X1" as plain text.
  EXPECT_TRUE(checkValue(*findField("menuTitle"), "@X1").warnings.empty());
}

TEST(ConfigFields, PcboardDirWithTrailingBackslashWarns) {
  // A trailing backslash gives exactly one warning; the same path without it gives none.
  EXPECT_EQ(1u, checkValue(*findField("pcboardDir"), "C:\\PCB\\").warnings.size());
  EXPECT_TRUE(checkValue(*findField("pcboardDir"), "C:\\PCB").warnings.empty());
}

// In the default record, each string field is followed by a NUL. The twelve colour fields at 91,
// 96, ..., 146, five bytes apart, each hold a four-byte code and then a NUL.
TEST(ConfigFields, DefaultRecord) {
  common::ConfigRecord r = tools::defaultConfig();
  const auto& b = r.bytes();
  auto at = [&](size_t offset, size_t n) { return std::string(b.data() + offset, n); };
  EXPECT_EQ(std::string("C:\\PCB\0", 7), at(0, 7));
  EXPECT_EQ(std::string("C:\\PCB\\ALLFILES.LST\0", 20), at(151, 20));
  EXPECT_EQ(std::string("C:\\PCB\\ALLFILES.ZIP\0", 20), at(197, 20));
  EXPECT_EQ(std::string("PKZIP.EXE\0", 10), at(243, 10));
  for (size_t offset = 91; offset <= 146; offset += 5) {
    EXPECT_TRUE(tools::isColourCode(at(offset, 4))) << offset;
    EXPECT_EQ('\0', b[offset + 4]) << offset;
  }
  EXPECT_EQ("@X07", at(146, 4));  // lines end in the caller's plain colour
  EXPECT_FALSE(r.menuTitle().empty());
  // Every default must pass checkValue without warnings, so the record init writes is never one
  // the checker would flag.
  for (const auto& f : tools::configFields())
    EXPECT_TRUE(checkValue(f, r.field(f.field)).warnings.empty()) << f.field.name;
}
