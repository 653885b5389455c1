/*
 * Checks how the 256-byte configuration record is read: the field offsets, fields cut at their
 * width when no NUL ends them, the PCBoard folder normalised in place, and TALLIX.CFG located and
 * sized on a mapped drive. readFails maps drive C to a temporary folder and gives back the
 * InputFailure that readConfiguration throws, or nothing when reading succeeds.
 */
#include "common/config_record.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/test_util.h"

using common::ConfigRecord;
using common::InputFailure;
using testing_util::ScopedTempDir;
using Failed = testing_util::FailedInput;
using Throwing = testing_util::ThrowingFailures;
using testing_util::writeFile;

namespace {

std::optional<InputFailure> readFails(const std::string& dir) {
  // Drive C and the current folder are both the temporary folder, so TALLIX.CFG is looked for
  // there.
  auto drives = platform::DosDrives::fromMapText("C=" + dir, dir);
  Throwing onFailure;
  try {
    common::readConfiguration(drives, onFailure);
  } catch (const Failed& f) {
    return f.failure;
  }
  return std::nullopt;
}
}  // namespace

TEST(ConfigRecord, LayoutOffsets) {
  std::string bytes(256, '\0');
  // Writes the text with no terminating NUL; the zero bytes already in the record end each field.
  auto put = [&](size_t at, const char* s) { bytes.replace(at, std::strlen(s), s); };
  put(0, "C:\\PCB");
  put(36, "Title");
  put(91, "@X1F");
  put(146, "@X07");
  put(151, "C:\\LIST");
  put(197, "C:\\ARC.ZIP");
  put(243, "PKZIP.EXE");
  ConfigRecord r = ConfigRecord::fromBytes(bytes);
  EXPECT_EQ("C:\\PCB", r.pcboardDir());
  EXPECT_EQ("Title", r.menuTitle());
  EXPECT_EQ("@X1F", r.colour(91));
  EXPECT_EQ("", r.colour(96));
  EXPECT_EQ("@X07", r.colour(146));
  EXPECT_EQ("C:\\LIST", r.listFilePath());
  EXPECT_EQ("C:\\ARC.ZIP", r.archivePath());
  EXPECT_EQ("PKZIP.EXE", r.archiverName());
}

// With no NUL anywhere, each field ends at its width: 36 bytes for the PCBoard folder, 5 for a
// colour and 13 for the archiver name (243 + 13 = 256, the record's end).
TEST(ConfigRecord, FieldWithoutNulEndsAtItsWidth) {
  std::string bytes(256, 'A');
  ConfigRecord r = ConfigRecord::fromBytes(bytes);
  EXPECT_EQ(std::string(36, 'A'), r.pcboardDir());
  EXPECT_EQ(std::string(5, 'A'), r.colour(91));
  EXPECT_EQ(std::string(13, 'A'), r.archiverName());
}

TEST(ConfigRecord, NormalisePcboardDir) {
  struct Case {
    const char* stored;
    const char* normal;
  } cases[] = {
      {"c:\\pcb   ", "C:\\PCB"},
      {"", ""},
      {"c:\\pcb\\", "C:\\PCB\\"},
      {"d:\\bbs\xE9\x81", "D:\\BBS\xE9\x81"},
  };
  for (const auto& c : cases) {
    ConfigRecord r;
    r.setField(common::kPcboardDir, c.stored);
    EXPECT_EQ(c.normal, common::normalisePcboardDir(r));
    EXPECT_EQ(c.normal, r.pcboardDir());
    // The normal form is also written back into the record, so normalising a second time is a
    // no-op.
    EXPECT_EQ(c.normal, common::normalisePcboardDir(r));  // twice changes nothing
  }
}

TEST(ReadConfiguration, SizesAndErrors) {
  ScopedTempDir dir;
  EXPECT_EQ(InputFailure::ConfigOpen, readFails(dir.path()));
  writeFile(dir.path() + "/TALLIX.CFG", std::string(255, '\0'));
  // A file one byte short of a whole record is refused as a read failure, not an open failure.
  EXPECT_EQ(InputFailure::ConfigRead, readFails(dir.path()));
  std::string big(300, '\0');
  big.replace(0, 8, "c:\\pcb  ");
  big.replace(256, 5, "extra");
  writeFile(dir.path() + "/tallix.cfg", big);  // found case-blind
  // With the 255-byte file removed, only the lower-case name is left, so success shows that the
  // lookup ignores case; the 44 bytes after the record are ignored.
  std::remove((dir.path() + "/TALLIX.CFG").c_str());
  EXPECT_EQ(std::nullopt, readFails(dir.path()));
  auto drives = platform::DosDrives::fromMapText("C=" + dir.path(), dir.path());
  Throwing onFailure;
  EXPECT_EQ("C:\\PCB", common::readConfiguration(drives, onFailure).pcboardDir());
}
