// The program search: DOS's candidates and directory order, carried over to
// host names that match ignoring the case of a to z.
#include "platform/program_search.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "platform/system_error.h"
#include "tests/support/test_util.h"

using testing_util::makeDirs;
using testing_util::ScopedTempDir;
using testing_util::writeFile;

namespace {

// Host layout below the temporary directory: c/ is drive C: (current
// directory C:\PCB), d/ is drive D:, bin1/ and bin2/ are on PATH.
struct Board {
  ScopedTempDir dir;
  platform::DosDrives drives;
  Board()
      : drives(platform::DosDrives::fromMapText("C=" + dir.path() + "/c;D=" + dir.path() + "/d",
                                                dir.path() + "/c/PCB")) {
    for (const char* d : {"/c/PCB", "/d", "/bin1", "/bin2"}) makeDirs(dir.path() + d);
  }
  // Paths ending in '/' are made as folders, the rest as (empty) files.
  void make(const std::vector<std::string>& paths) {
    for (const auto& p : paths) {
      if (p.back() == '/')
        makeDirs(dir.path() + "/" + p);
      else
        writeFile(dir.path() + "/" + p, "");
    }
  }
  std::string searchPath() const { return dir.path() + "/bin1:" + dir.path() + "/bin2"; }
};

std::string workingDirectory() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? buf : "";
}

}  // namespace

TEST(ProgramSearch, CandidatesAndDirectoriesInDosOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    const char* found;  // below the temporary directory; "" when not found
  } cases[] = {
      // Directory order first, the three candidates in each directory.
      {"PKZIP", {"bin1/PKZIP.EXE", "bin2/PKZIP"}, "bin1/PKZIP.EXE"},
      {"PKZIP", {"bin1/PKZIP.EXE", "bin1/PKZIP.COM", "bin1/PKZIP"}, "bin1/PKZIP"},
      {"PKZIP", {"bin1/PKZIP.EXE", "bin1/PKZIP.COM"}, "bin1/PKZIP.COM"},
      {"PKZIP", {"c/PCB/PKZIP.EXE", "bin1/PKZIP"}, "c/PCB/PKZIP.EXE"},  // current directory first
      {"PKZIP", {"c/PKZIP"}, ""},  // the drive's root is not searched
      // Names match ignoring the case of a to z.
      {"7Z", {"bin2/7z"}, "bin2/7z"},
      {"ARJ", {"bin1/arj.exe"}, "bin1/arj.exe"},
      {"pkzip.exe", {"bin1/pkzip", "bin2/PKZIP.EXE"}, "bin2/PKZIP.EXE"},  // has an extension
      {"LHA.COM", {"bin1/lha", "bin1/LHA.EXE"}, ""},
      {"LHA.COM", {"bin1/LHA", "bin2/lha.com"}, "bin2/lha.com"},
      // Only files count.
      {"PKZIP", {"c/PCB/PKZIP/", "bin1/PKZIP"}, "bin1/PKZIP"},
      {"PKZIP", {"bin1/pkzip/", "bin1/PKZIP.EXE"}, "bin1/PKZIP.EXE"},
      // A directory part: that directory only, never PATH.
      {"C:\\UTIL\\ARJ", {"c/UTIL/arj.exe", "bin1/ARJ"}, "c/UTIL/arj.exe"},
      {"C:\\UTIL\\ZIP", {"c/UTIL/", "bin1/ZIP"}, ""},
      {"\\util\\ARJ", {"c/UTIL/ARJ.COM"}, "c/UTIL/ARJ.COM"},
      {"..\\UTIL\\ARJ", {"c/UTIL/ARJ"}, "c/UTIL/ARJ"},
      {"TOOLS/ARJ", {"c/PCB/TOOLS/ARJ.EXE"}, "c/PCB/TOOLS/ARJ.EXE"},
      {"Q:\\UTIL\\ARJ", {"bin1/ARJ"}, ""},  // unmapped drive
      // A drive alone: that drive's current directory, then PATH.
      {"d:arj", {"d/ARJ.EXE", "bin1/ARJ"}, "d/ARJ.EXE"},
      {"D:ARJ", {"bin1/ARJ"}, "bin1/ARJ"},
      // No file name, or a wildcard: never found.
      {"", {"bin1/PKZIP"}, ""},
      {"C:\\UTIL\\", {"c/UTIL/"}, ""},
      {"PK*.EXE", {"bin1/PKZIP.EXE", "bin1/PK*.EXE"}, ""},
      {"PKZIP.?XE", {"bin1/PKZIP.EXE"}, ""},
  };
  for (const auto& c : cases) {
    Board board;
    board.make(c.files);
    auto found = platform::findProgram(board.drives, c.name, board.searchPath());
    if (*c.found) {
      EXPECT_EQ(board.dir.path() + "/" + c.found, found.value_or("(none)")) << c.name;
    } else {
      EXPECT_FALSE(found) << c.name << " found " << *found;
    }
  }
}

TEST(ProgramSearch, EmptyAndRelativePathEntriesAreTheWorkingDirectory) {
  Board board;
  board.make({"wd/PKZIP", "wd/tools/ARJ.EXE"});
  std::string before = workingDirectory();
  ASSERT_EQ(0, ::chdir((board.dir.path() + "/wd").c_str()));
  std::string wd = workingDirectory();
  std::string path = board.dir.path() + "/bin1::tools";
  auto pkzip = platform::findProgram(board.drives, "PKZIP.EXE", path);
  auto zip = platform::findProgram(board.drives, "PKZIP", path);
  auto arj = platform::findProgram(board.drives, "ARJ", path);
  ASSERT_EQ(0, ::chdir(before.c_str()));
  EXPECT_FALSE(pkzip);
  EXPECT_EQ(wd + "/PKZIP", zip.value_or("(none)"));
  EXPECT_EQ(wd + "/tools/ARJ.EXE", arj.value_or("(none)"));
}

TEST(ProgramSearch, WithoutPathOnlyTheCurrentDirectory) {
  Board board;
  board.make({"bin1/PKZIP", "c/PCB/ARJ"});
  EXPECT_FALSE(platform::findProgram(board.drives, "PKZIP", ""));
  EXPECT_EQ(board.dir.path() + "/c/PCB/ARJ",
            platform::findProgram(board.drives, "ARJ", "").value_or("(none)"));
}
