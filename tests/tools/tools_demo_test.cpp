// The sample board: demo/board is exactly what demo/make-board writes, and
// make demo's script runs tallix on a copy through to the archive.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "tests/support/test_util.h"

using testing_util::readFile;
using testing_util::runProgram;
using testing_util::RunResult;

namespace fs = std::filesystem;

namespace {

// Returns the paths of regular files under `root` with `root` stripped, so each keeps its leading
// '/' (such as "/PCB/..."). The list is sorted, so two trees can be compared as plain lists.
std::vector<std::string> filesUnder(const std::string& root) {
  std::vector<std::string> names;
  for (auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) names.push_back(e.path().string().substr(root.size()));
  std::sort(names.begin(), names.end());
  return names;
}

const std::string kDemo = std::string(TALLIX_SOURCE_DIR) + "/demo";

}  // namespace

// Runs make-board into the scratch folder with a 60-second limit. The two trees must hold the same
// file names and byte-identical contents. Two files are also pinned to fixed sizes: 2742 bytes and
// 384 bytes.
TEST(DemoBoard, BoardInTheRepositoryIsTheScriptsOutput) {
  testing_util::ScopedTempDir dir;
  RunResult r =
      runProgram("/bin/bash", {kDemo + "/make-board", dir.path() + "/board"}, dir.path(), {}, 60);
  ASSERT_EQ(0, r.exitCode) << r.err;
  std::vector<std::string> made = filesUnder(dir.path() + "/board");
  ASSERT_EQ(filesUnder(kDemo + "/board"), made);
  for (const std::string& name : made)
    EXPECT_EQ(readFile(kDemo + "/board" + name), readFile(dir.path() + "/board" + name)) << name;
  EXPECT_EQ(2u + 5 * 548, readFile(dir.path() + "/board/PCB/CNAMES.@@@").size());
  EXPECT_EQ(4u * 96, readFile(dir.path() + "/board/PCB/MAIN/DIR.LST").size());
}

TEST(DemoBoard, DirLinesFitSeventyEightColumns) {
  // Checks only DIR files, skipping DIR.LST. A file with a line that lacks CR LF fails the test.
  for (const std::string& name : filesUnder(kDemo + "/board")) {
    if (name.find("/DIR") == std::string::npos || name.find("DIR.LST") != std::string::npos)
      continue;
    std::string text = readFile(kDemo + "/board" + name);
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find("\r\n", start);
      ASSERT_NE(std::string::npos, end) << name << ": every line ends in CR LF";
      std::string line = text.substr(start, end - start);
      size_t columns = line.size();
      // An @X code followed by two hexadecimal digits takes no screen column, so it is subtracted.
      // For example, "@X1FDOOM" counts as 4 columns.
      for (size_t at = line.find("@X"); at != std::string::npos; at = line.find("@X", at + 1))
        if (at + 3 < line.size() && std::isxdigit(static_cast<unsigned char>(line[at + 2])) &&
            std::isxdigit(static_cast<unsigned char>(line[at + 3])))
          columns -= 4;
      EXPECT_LE(columns, 78u) << name << ": " << line;
      start = end + 2;
      // Stops when everything after the last CR LF is a single 0x1A byte.
      if (text.compare(start, std::string::npos, "\x1A") == 0) break;  // DIR4's end-of-file mark
    }
  }
}

TEST(DemoBoard, RunDemoLeavesMenusHeadersListAndArchive) {
  testing_util::ScopedTempDir dir;
  std::string build = fs::path(TALLIX_PATH).parent_path().string();
  // The build folder is the folder holding the tallix binary. TMPDIR points into the scratch
  // folder so the script's copy lands there, and TERM is emptied. The script gets a 120-second
  // limit.
  RunResult r = runProgram("/bin/bash", {kDemo + "/run-demo", build}, dir.path(),
                           {{"TMPDIR", dir.path()}, {"TERM", ""}}, 120);
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  // The script's output names each file written, indented by two spaces and followed by a space.
  // That is the pattern searched for here.
  for (const char* written :
       {"PCB/MAIN/DIRMENU", "PCB/PROG/DIRMENU", "PCB/HAM/DIRMENU", "PCB/MAIN/DIR1.HDR",
        "PCB/HAM/DIR2.HDR", "PCB/ALLFILES.LST", "PCB/ALLFILES.ZIP"})
    EXPECT_NE(std::string::npos, r.out.find("  " + std::string(written) + " ")) << written;
  EXPECT_NE(std::string::npos, r.out.find("tallix ended with exit code 0."));
  EXPECT_NE(std::string::npos, r.out.find("Main Board File Directory Summary"));
  // The scratch copy holds the board and the results; the repository is untouched.
  std::vector<std::string> scratch;
  for (auto& e : fs::directory_iterator(dir.path())) scratch.push_back(e.path().filename());
  // The scratch folder must hold exactly one entry, the script's copy. The board's drive C lies in
  // its "c" folder.
  ASSERT_EQ(1u, scratch.size());
  std::string c = dir.path() + "/" + scratch[0] + "/c";
  EXPECT_EQ(256u, readFile(c + "/PCB/TALLIX.CFG").size());
  EXPECT_TRUE(fs::exists(dir.path() + "/" + scratch[0] + "/DIRMENU.html"));
  EXPECT_FALSE(fs::exists(kDemo + "/board/PCB/MAIN/DIRMENU"));

  // TALLIX.INI: the private conference stays out of the public lists, today's
  // uploads make the new-files list, and the web library's path is printed.
  for (const char* written : {"PCB/NEWFILES.LST", "PCB/NEWFILES.ZIP", "PCB/WEB/index.html",
                              "PCB/WEB/conf0.html", "PCB/SYSOP/DIRMENU"})
    EXPECT_NE(std::string::npos, r.out.find("  " + std::string(written) + " ")) << written;
  EXPECT_NE(std::string::npos, r.out.find("NITEOWL.ZIP"));
  EXPECT_NE(std::string::npos,
            r.out.find("The web file library (TALLIX.INI [web]): " + c + "/PCB/WEB/index.html"));
  // PCBKEYS.ZIP must appear in none of the three public lists, and no conf3.html page may be
  // written.
  for (const char* list : {"/PCB/ALLFILES.LST", "/PCB/NEWFILES.LST", "/PCB/WEB/new.html"})
    EXPECT_EQ(std::string::npos, readFile(c + list).find("PCBKEYS.ZIP")) << list;
  EXPECT_FALSE(fs::exists(c + "/PCB/WEB/conf3.html"));
}
