// TALLIX.CFG as text: the export's exact lines, import of the same, the
// round trip, and every way an import is refused.
#include "tools/config_text.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tools/config_fields.h"

namespace {

// These are the comment lines exportText puts before the fields; kSampleText begins with them, so
// an export must reproduce them byte for byte.
const char kHeader[] =
    "# TALLIX.CFG as text; \"tallixcfg import THIS-FILE\" writes the 256-byte record.\n"
    "# One field a line. A value runs to the end of its line; \"double quotes\"\n"
    "# keep blanks at its ends. Colour fields are named by what they colour.\n";

// The sample covers each export case: CP437 bytes in menuTitle, blanks at both ends of archivePath
// that need quoting, and an empty archiverName.
common::ConfigRecord sample() {
  common::ConfigRecord r;
  r.setField(common::kPcboardDir, "C:\\PCB");
  r.setField(common::kMenuTitle, "\xCD\xCD Caf\x82 \xCD\xCD");  // CP437 frame bars and e acute
  const char* colours[12] = {"@X1F", "@X1E", "@X1B", "@X1A", "@X1D", "@X1C",
                             "@X0F", "@X07", "@X0E", "@X0B", "@X0A", "@X07"};
  // Entries 2 to 13 of configFields() are the twelve colour fields in record order after
  // pcboardDir and menuTitle, so colours[i] lands at offset 91 + 5*i.
  for (int i = 0; i < 12; ++i) r.setField(tools::configFields()[2 + i].field, colours[i]);
  r.setField(common::kListFilePath, "C:\\PCB\\ALLFILES.LST");
  r.setField(common::kArchivePath, " C:\\PCB\\ALL.ZIP ");  // blanks at both ends
  r.setField(common::kArchiverName, "");
  return r;
}

// Names are padded to the longest one, columnHeadingColour at 19 characters, so every "=" falls in
// column 20. menuTitle's CP437 bytes appear as UTF-8, and an empty value leaves nothing after the
// "=".
const std::string kSampleText =
    std::string(kHeader) +
    "pcboardDir          = C:\\PCB\n"
    "menuTitle           = \xE2\x95\x90\xE2\x95\x90 Caf\xC3\xA9 \xE2\x95\x90\xE2\x95\x90\n"
    "frameColour         = @X1F\n"
    "titleColour         = @X1E\n"
    "headingColour       = @X1B\n"
    "summaryColour       = @X1A\n"
    "statusColour        = @X1D\n"
    "columnHeadingColour = @X1C\n"
    "dirNumberColour     = @X0F\n"
    "descriptionColour   = @X07\n"
    "fileCountColour     = @X0E\n"
    "sizeColour          = @X0B\n"
    "totalsLabelColour   = @X0A\n"
    "lineEndColour       = @X07\n"
    "listFilePath        = C:\\PCB\\ALLFILES.LST\n"
    "archivePath         = \" C:\\PCB\\ALL.ZIP \"\n"
    "archiverName        =\n";

// Comparing field by field through configFields makes a failure name the field that differs.
void expectSameFields(const common::ConfigRecord& a, const common::ConfigRecord& b) {
  for (const auto& f : tools::configFields())
    EXPECT_EQ(a.field(f.field), b.field(f.field)) << f.field.name;
}

}  // namespace

TEST(ConfigText, ExportLines) { EXPECT_EQ(kSampleText, tools::exportText(sample())); }

TEST(ConfigText, ImportGivesTheRecordAndExportTheSameText) {
  tools::ImportResult r = tools::importText(kSampleText);
  ASSERT_TRUE(r.ok()) << r.errors.front();
  EXPECT_TRUE(r.warnings.empty());
  expectSameFields(sample(), r.record);
  EXPECT_EQ(kSampleText, tools::exportText(r.record));
  // Nothing but the fields: every byte after a field's text is zero.
  common::ConfigRecord clean = sample();
  EXPECT_EQ(0, std::memcmp(clean.bytes().data(), r.record.bytes().data(), 256));
}

// Quotes are added only for a blank at either end or for a value that itself starts and ends with
// a quote; a quote in the middle stays bare. Byte 0xFF exports as a character that gets quoted
// like a blank, and 0x01 exports as a printable glyph.
TEST(ConfigText, QuotesOnlyWhereNeeded) {
  struct Row {
    const char* bytes;
    const char* text;
  };
  const Row rows[] = {
      {"plain", "plain"},
      {" lead", "\" lead\""},
      {"trail ", "\"trail \""},
      {"\"quoted\"", "\"\"quoted\"\""},
      {"in \"side\" x", "in \"side\" x"},
      {"", ""},
      {"\xFF", "\"\xC2\xA0\""},
      {"\x01", "\xE2\x98\xBA"},
  };
  // Each row also goes back through importText, which shows the quoting and code page mapping are
  // undone exactly.
  for (const Row& r : rows) {
    EXPECT_EQ(r.text, tools::valueText(r.bytes)) << r.bytes;
    // And back through an import.
    tools::ImportResult back = tools::importText(std::string("menuTitle = ") + r.text + "\n");
    ASSERT_TRUE(back.ok()) << r.text;
    EXPECT_EQ(r.bytes, back.record.menuTitle()) << r.text;
  }
}

// Import tolerates a UTF-8 byte order mark, CR LF, indented comments, blanks and tabs around names
// and values, an offset name in lower case, upper-case names, and a last line with no line end.
TEST(ConfigText, ImportTakesCommentsBlankLinesCrLfOffsetNamesAndAnyCase) {
  tools::ImportResult r = tools::importText(
      "\xEF\xBB\xBF# kept in git\r\n"
      "\r\n"
      "   # indented comment\n"
      "PCBOARDDIR=C:\\BBS\r\n"
      "c91 = @X4F   \r\n"
      "\tmenuTitle\t=\tTabs around\t\n"
      "archiverName = ARJ.EXE");  // no line end after the last line
  ASSERT_TRUE(r.ok()) << r.errors.front();
  EXPECT_EQ("C:\\BBS", r.record.pcboardDir());
  EXPECT_EQ("@X4F", r.record.colour(91));
  EXPECT_EQ("Tabs around", r.record.menuTitle());
  EXPECT_EQ("ARJ.EXE", r.record.archiverName());
  // Fields that are not given stay empty; they are not filled from defaults.
  EXPECT_EQ("", r.record.listFilePath());  // not given: empty
}

// Each bad text yields exactly one error, prefixed with its 1-based line number. A field given
// twice is caught even under another name or case, and the message points to the first line.
TEST(ConfigText, ImportRefusals) {
  struct Row {
    const char* text;
    const char* error;
  };
  const Row rows[] = {
      {"menuTitle\n", "line 1: expected NAME = VALUE"},
      {"# c\ncolour = @X1F\n", "line 2: no field is called \"colour\""},
      {"menuTitle = a\n\nMENUTITLE = b\n", "line 3: menuTitle is given again (first on line 1)"},
      {"C96 = @X1F\ntitleColour = @X1E\n", "line 2: titleColour is given again (first on line 1)"},
      {"archiverName = ABCDEFGH.EXEX\n",
       "line 1: archiverName takes at most 12 characters; \"ABCDEFGH.EXEX\" has 13"},
      {"frameColour = @X1FF\n",
       "line 1: C91 (frameColour) takes at most 4 characters; \"@X1FF\" has 5"},
      {"menuTitle = caf\xC3\n", "line 1: menuTitle: not UTF-8"},
      {"menuTitle = 5 \xE2\x82\xAC\n",
       "line 1: menuTitle: U+20AC (\xE2\x82\xAC) has no code page 437 form"},
  };
  for (const Row& r : rows) {
    tools::ImportResult result = tools::importText(r.text);
    // ASSERT on the count keeps errors[0] in range.
    ASSERT_EQ(1u, result.errors.size()) << r.text;
    EXPECT_EQ(r.error, result.errors[0]);
  }
}

// A malformed colour is only a warning: the import succeeds, the value is stored as written, and
// the warning carries its line number.
TEST(ConfigText, ImportWarnsAboutColoursWithTheirLine) {
  tools::ImportResult r = tools::importText("pcboardDir = C:\\PCB\nsizeColour = @X0\n");
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(1u, r.warnings.size());
  EXPECT_EQ(0u, r.warnings[0].find("line 2: C136 (sizeColour): \"@X0\" is not @X"));
  EXPECT_EQ("@X0", r.record.colour(136));
}
