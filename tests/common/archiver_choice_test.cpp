// The archiver table: each configured name's program name and option.
#include "common/archiver_choice.h"

#include <gtest/gtest.h>

namespace {

TEST(ArchiverChoice, FromTheConfiguredName) {
  struct Case {
    const char* configured;
    const char* program;
    const char* option;
  };
  const Case cases[] = {
      // The table's rows, whole and case-sensitive.
      {"PKZIP.EXE", "PKZIP", "-a"},
      {"PKPAK.EXE", "PKPAK", "-a"},
      {"PAK.EXE", "PAK", "/A /WA"},
      {"PKARC.COM", "PKARC", "a"},
      // Any other name: option "a", the first ".EXE" removed.
      {"pkzip.exe", "pkzip.exe", "a"},
      {"ZIP.EXE", "ZIP", "a"},
      {"ARC.COM", "ARC.COM", "a"},
      {"X.EXE.EXE", "X.EXE", "a"},
      {"PKZIP", "PKZIP", "a"},
      {"", "", "a"},
  };
  for (const auto& c : cases) {
    common::ArchiverChoice choice = common::selectArchiver(c.configured);
    EXPECT_EQ(c.program, choice.programName) << c.configured;
    EXPECT_EQ(c.option, choice.option) << c.configured;
  }
}

TEST(ArchiverChoice, RemoveFirstTakesOneOccurrence) {
  std::string name = "A.EXE.EXE";
  EXPECT_TRUE(common::removeFirst(".EXE", name));
  EXPECT_EQ("A.EXE", name);
  EXPECT_FALSE(common::removeFirst(".COM", name));
  EXPECT_EQ("A.EXE", name);
}

}  // namespace
