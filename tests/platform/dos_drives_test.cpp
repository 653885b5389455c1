#include "platform/dos_drives.h"

#include <gtest/gtest.h>

#include "tests/support/test_util.h"

using platform::DosDrives;
using platform::DriveMapError;
using testing_util::ScopedTempDir;
using testing_util::writeFile;

TEST(DosDrives, MalformedMapsAreRefused) {
  const char* bad[] = {"C", "C=", "CC=/tmp", "1=/tmp", "=/tmp", "C=/a;c=/b", "C=/tmp;X"};
  for (const char* mapText : bad)
    EXPECT_THROW(DosDrives::fromMapText(mapText, "/"), DriveMapError) << mapText;
}

TEST(DosDrives, EmptyMapMakesWorkingDirectoryDriveC) {
  DosDrives drives = DosDrives::fromMapText("", "/srv/x");
  EXPECT_EQ('C', drives.currentDrive());
  EXPECT_EQ("/srv/x", drives.driveRoot('c'));
  EXPECT_EQ("", drives.driveRoot('D'));
}

TEST(DosDrives, CurrentDriveFollowsWorkingDirectory) {
  DosDrives inside = DosDrives::fromMapText("c=/bbs/c; D=/bbs/d", "/bbs/d/pcb");
  EXPECT_EQ('D', inside.currentDrive());
  DosDrives outside = DosDrives::fromMapText("E=/bbs/e;C=/bbs/c", "/home");
  EXPECT_EQ('C', outside.currentDrive());
  DosDrives noC = DosDrives::fromMapText("E=/bbs/e;F=/bbs/f", "/home");
  EXPECT_EQ('E', noC.currentDrive());
}

class Resolution : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dir.path();
    writeFile(root + "/c/pcb/Dir1", "x");
    writeFile(root + "/c/pcb/conf/DIR.LST", "x");
    writeFile(root + "/c/Mixed/file", "x");
    writeFile(root + "/c/mixed/FILE", "x");  // two spellings of one DOS name
    writeFile(root + "/d/games/DIR1", "x");
  }
  ScopedTempDir dir;
  std::string root;
};

TEST_F(Resolution, Table) {
  DosDrives drives = DosDrives::fromMapText("C=" + root + "/c;d=" + root + "/d", root + "/c/pcb");
  struct Case {
    const char* dos;
    const char* host;  // relative to root; nullptr: fails
  } cases[] = {
      {"C:\\PCB\\DIR1", "/c/pcb/Dir1"},  // case-blind match
      {"c:/pcb/dir1", "/c/pcb/Dir1"},    // either separator, any case
      {"DIR1", "/c/pcb/Dir1"},           // relative to the DOS current directory
      {"CONF\\dir.lst", "/c/pcb/conf/DIR.LST"},
      {"\\PCB\\.\\\\DIR1", "/c/pcb/Dir1"},       // root-relative; empty and . ignored
      {"..\\..\\..\\PCB\\DIR1", "/c/pcb/Dir1"},  // .. never leaves the drive
      {"C:\\PCB\\NEW.HDR", "/c/pcb/NEW.HDR"},    // a new name keeps its spelling
      {"D:\\GAMES\\dir1", "/d/games/DIR1"},
      {"C:\\MIXED\\FILE", "/c/Mixed/file"},  // first in byte order: "Mixed" < "mixed"
      {"C:\\mixed\\FILE", "/c/mixed/FILE"},  // an exact match wins
      {"E:\\ANY", nullptr},                  // unmapped drive
      {"C:\\NOPE\\DIR1", nullptr},           // missing folder on the way
      {"C:\\PCB\\DIR1\\X", nullptr},         // a file is no folder
  };
  for (const auto& c : cases) {
    auto host = drives.resolve(c.dos);
    if (c.host == nullptr) {
      EXPECT_FALSE(host.has_value()) << c.dos;
    } else {
      ASSERT_TRUE(host.has_value()) << c.dos;
      EXPECT_EQ(root + c.host, *host) << c.dos;
    }
  }
}

TEST_F(Resolution, WorkingDirectoryOutsideEveryDrive) {
  writeFile(root + "/work/TALLIX.CFG", "x");
  DosDrives drives = DosDrives::fromMapText("C=" + root + "/c", root + "/work");
  EXPECT_EQ(root + "/work/TALLIX.CFG", drives.resolve("tallix.cfg").value());
  EXPECT_EQ(root + "/c/pcb/Dir1", drives.resolve("C:\\PCB\\DIR1").value());
}
