/*
 * Tests DosFile and the platform file calls against a temporary folder mapped as drive C:. Names
 * are found without regard to case, so r.txt opens R.TXT. The tests cover line-end translation in
 * text mode and whole lines with every byte in binary mode. They also cover a file replaced only
 * on commit, read-only files, renames that never overwrite, seeking back while writing, and the
 * critical error handler on a full device.
 */
#include "platform/dos_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/critical_error.h"
#include "platform/system_error.h"
#include "tests/test_util.h"

using platform::DosDrives;
using platform::DosFile;
using platform::OpenMode;
using testing_util::readFile;
using testing_util::ScopedTempDir;
using testing_util::writeFile;

class DosFileTest : public ::testing::Test {
 protected:
  ScopedTempDir dir;
  DosDrives drives = DosDrives::fromMapText("C=" + dir.path(), dir.path());
  std::string host(const std::string& name) { return dir.path() + "/" + name; }
};

// Writing text turns each LF into CR LF. Reading text drops the CR of each line end and the lone
// CR in tw\ro, and it stops at the 0x1A mark, so the line after the mark is never read.
TEST_F(DosFileTest, TextModeTranslatesLineEndsBothWays) {
  auto out = DosFile::open(drives, "T.TXT", OpenMode::WriteText);
  ASSERT_TRUE(out);
  out->write("a\nb\n\nc");
  ASSERT_TRUE(out->close());
  EXPECT_EQ("a\r\nb\r\n\r\nc", readFile(host("T.TXT")));

  writeFile(host("R.TXT"),
            "one\r\ntw\ro\r\n\x1A"
            "after mark\r\n");
  auto in = DosFile::open(drives, "r.txt", OpenMode::ReadText);
  ASSERT_TRUE(in);
  std::string_view line;
  std::vector<std::string> lines;
  while (in->readLine(line)) lines.emplace_back(line);
  EXPECT_EQ((std::vector<std::string>{"one\n", "two\n"}), lines);
}

// A 200000-byte line comes back whole and CR LF stays. 0x1A is an ordinary byte in the last line,
// which has no line end.
TEST_F(DosFileTest, BinaryReadKeepsEveryByteAndLongLinesWhole) {
  std::string longLine(200000, 'x');
  writeFile(host("B"), "a\r\n" + longLine + "\r\nend\x1A");
  auto in = DosFile::open(drives, "B", OpenMode::ReadBinary);
  ASSERT_TRUE(in);
  std::string_view line;
  ASSERT_TRUE(in->readLine(line));
  EXPECT_EQ("a\r\n", line);
  ASSERT_TRUE(in->readLine(line));
  EXPECT_EQ(longLine + "\r\n", line);
  ASSERT_TRUE(in->readLine(line));
  EXPECT_EQ("end\x1A", line);
  EXPECT_FALSE(in->readLine(line));
}

TEST_F(DosFileTest, MissingFileGivesItsError) {
  auto missing = DosFile::open(drives, "NOPE", OpenMode::ReadBinary);
  EXPECT_FALSE(missing);
  EXPECT_EQ("No such file or directory", platform::systemErrorText(missing.error().code));
  EXPECT_FALSE(DosFile::open(drives, "", OpenMode::ReadBinary));
}

TEST_F(DosFileTest, ReplacingKeepsOldFileUntilCommittedAndKeepsPermissions) {
  writeFile(host("MENU"), "old");
  ::chmod(host("MENU").c_str(), 0640);
  {
    // openReplacing writes elsewhere until commit. Flushed bytes do not reach MENU, and both
    // dropping the file and calling close leave the old content in place.
    auto out = DosFile::openReplacing(drives, "menu", OpenMode::WriteBinary);
    ASSERT_TRUE(out);
    out->write("new");
    ASSERT_TRUE(out->flush());
    EXPECT_EQ("old", readFile(host("MENU")));  // callers still see the old file
  }                                            // never committed: thrown away
  EXPECT_EQ("old", readFile(host("MENU")));
  {
    auto out = DosFile::openReplacing(drives, "menu", OpenMode::WriteBinary);
    out->write("new");
    ASSERT_TRUE(out->close());  // close() puts nothing in place
  }
  EXPECT_EQ("old", readFile(host("MENU")));
  auto out = DosFile::openReplacing(drives, "menu", OpenMode::WriteBinary);
  out->write("new");
  ASSERT_TRUE(out->commit());
  EXPECT_EQ("new", readFile(host("MENU")));
  struct stat st;
  ::stat(host("MENU").c_str(), &st);
  // Commit keeps the old file's mode 0640 and leaves only MENU in the folder.
  EXPECT_EQ(0640u, st.st_mode & 0777);
  // No temporary file is left behind.
  int entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(1, entries);
}

TEST_F(DosFileTest, ReadOnlyFilesAreNeitherReplacedNorDeleted) {
  writeFile(host("RO"), "keep");
  ::chmod(host("RO").c_str(), 0444);
  // With mode 0444, both replacing and deleting are refused and the content stays.
  EXPECT_FALSE(DosFile::openReplacing(drives, "RO", OpenMode::WriteText));
  EXPECT_FALSE(platform::deleteFile(drives, "RO"));
  EXPECT_EQ("keep", readFile(host("RO")));
}

TEST_F(DosFileTest, RenameNeverReplaces) {
  writeFile(host("A"), "a");
  writeFile(host("B"), "b");
  // B exists, so the rename fails and B keeps its content. After the second rename, A no longer
  // exists as an ordinary file.
  EXPECT_FALSE(platform::renameFile(drives, "A", "B"));
  EXPECT_EQ("b", readFile(host("B")));
  EXPECT_TRUE(platform::renameFile(drives, "A", "C"));
  EXPECT_EQ("a", readFile(host("C")));
  EXPECT_TRUE(platform::isOrdinaryFile(drives, "c"));
  EXPECT_FALSE(platform::isOrdinaryFile(drives, "a"));
}

TEST_F(DosFileTest, SeekBackPatchesWrittenBytes) {
  auto out = DosFile::open(drives, "L", OpenMode::WriteBinary);
  out->write(std::string(4, '\0'));
  out->write("tail");
  // After 8 bytes, seeking -8 from the current position returns to the start, so HEAD overwrites
  // the four NULs. Seeking to the end then appends after tail.
  ASSERT_TRUE(out->seek(-8, platform::Whence::Current));
  out->write("HEAD");
  ASSERT_TRUE(out->seek(0, platform::Whence::End));
  out->write("!");
  ASSERT_TRUE(out->close());
  EXPECT_EQ("HEADtail!", readFile(host("L")));
}

// A full device is a critical error: the handler's answer decides.
TEST(DosFileCritical, FullDeviceOffersTheErrorToTheHandler) {
  // F: maps to /dev, so F:\FULL is /dev/full, whose writes fail with ENOSPC on Linux.
  DosDrives drives = DosDrives::fromMapText("F=/dev", "/");
  struct Case {
    platform::CriticalAnswer answer;
    bool writeSucceeds;
  } cases[] = {{platform::CriticalAnswer::Cancel, false}, {platform::CriticalAnswer::Ignore, true}};
  for (const auto& c : cases) {
    int asked = 0;
    platform::pushCriticalErrorHandler([&](const platform::CriticalErrorInfo& info) {
      ++asked;
      EXPECT_EQ("writing", info.operation);
      return c.answer;
    });
    auto out = DosFile::open(drives, "F:\\FULL", OpenMode::WriteBinary);
    ASSERT_TRUE(out);
    out->write("data");
    // The write itself is not checked. By the end of flush the handler has been asked once: Cancel
    // makes flush fail and Ignore makes it succeed.
    EXPECT_EQ(c.writeSucceeds, out->flush());
    EXPECT_EQ(1, asked);
    out->close();
    // Popping each case's handler keeps it from answering in the next case.
    platform::popCriticalErrorHandler();
  }
}
