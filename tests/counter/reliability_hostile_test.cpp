// Hostile boards, end to end: whatever PCBoard's files and the configuration
// hold, a run of tallix ends with the error number the case calls for or
// completes. It never crashes or hangs, never leaves a temporary file, and
// writes nothing outside the folder the board is mapped from.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

#include "platform/dos_file.h"
#include "platform/system_error.h"
#include "tests/support/test_util.h"

using testing_util::BoardBuilder;
using testing_util::BoardConference;
using testing_util::conferenceRecord;
using testing_util::dirListRecord;
using testing_util::dosText;
using testing_util::fileEntry;
using testing_util::readFile;
using testing_util::RunResult;
using testing_util::writeFile;

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Long enough for a sanitizer build on a busy machine; a run that is still
// going then is taken as hanging.
constexpr int kTimeLimitSeconds = 120;

// The error exit's messages, as the error table has them.
const std::map<int, std::string> kMessages = {
    {2, "Error Opening Config File!"},   {3, "Error Opening PCBoard.dat file!"},
    {5, "Error Reading File!"},          {12, "Error Opening CNAMES.@@@ File!"},
    {13, "Error Opening DIR.LST File!"}, {14, "Error Opening DIRn File!"},
};

// The same bytes on every run: a linear congruential generator.
std::string garbage(size_t size, uint32_t seed) {
  std::string out(size, '\0');
  for (char& c : out) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return out;
}

// A CNAMES.@@@ with the given 16-bit record size and one well-formed record.
std::string conferencesSized(uint16_t recordSize) {
  std::string out;
  out += static_cast<char>(recordSize & 0xFF);
  out += static_cast<char>(recordSize >> 8);
  return out + conferenceRecord("Main Board", "C:\\PCB\\DIRMENU0", "C:\\PCB\\CONF0\\DIR.LST");
}

// `text` followed by "\.", then "\" when needed, to exactly `width` bytes: a
// path that fills its field without a NUL and still names the same place.
std::string padPath(std::string text, size_t width) {
  while (text.size() + 2 <= width) text += "\\.";
  if (text.size() < width) text += "\\";
  return text;
}

// The folder a case runs in: the board (mapped as C:) and, beside it, files
// no run may change.
class Scene {
 public:
  Scene() : board_(top_.path() + "/board") {
    testing_util::makeDirs(board_.root());
    writeFile(top_.path() + "/canary.txt", "left alone\n");
    writeFile(top_.path() + "/outside/DIR1",
              dosText(fileEntry("OUT.ZIP", 1000, "01-01-91", "x") + "\n"));
    BoardConference c = testing_util::mainConference();
    c.dirs.push_back(
        {"C:\\PCB\\CONF0\\DIR1",
         {"Games", dosText(fileEntry("DOOM.ZIP", 2345678, "12-10-93", "Doom") + "\n")}});
    board_.conference(c).write();
  }

  BoardBuilder& board() { return board_; }
  const std::string& top() const { return top_.path(); }
  std::string host(std::string_view dosPath) const { return board_.host(dosPath); }
  void put(std::string_view dosPath, std::string_view bytes) const {
    board_.writeDos(dosPath, bytes);
  }
  void putConfig(const common::ConfigRecord& record) const {
    writeFile(board_.root() + "/TALLIX.CFG", testing_util::configBytes(record));
  }
  void putDirList(std::string_view record) const { put("C:\\PCB\\CONF0\\DIR.LST", record); }
  // Replaces a file of the board by a symbolic link to `target`.
  void link(std::string_view dosPath, const std::string& target) const {
    fs::remove(host(dosPath));
    fs::create_symlink(target, host(dosPath));
  }

  // Every file outside the board, with its bytes.
  std::map<std::string, std::string> outside() const {
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(top_.path()); it != fs::end(it); ++it) {
      if (it->path() == board_.root()) {
        it.disable_recursion_pending();
        continue;
      }
      files[it->path().string()] = it->is_regular_file() ? readFile(it->path().string()) : "";
    }
    return files;
  }

  std::vector<std::string> temporaryFiles() const {
    return testing_util::temporaryFiles(board_.root());
  }

  RunResult run() const { return runThrough({}); }
  // tallix started by `wrapper` (a program and its arguments, tallix's path
  // appended), such as a resource limit or a measurement.
  RunResult runThrough(std::vector<std::string> wrapper) const {
    if (wrapper.empty())
      return testing_util::runProgram(TALLIX_PATH, {}, board_.root(),
                                      {{"TALLIX_DRIVES", board_.driveMapText()}, {"TERM", ""}},
                                      kTimeLimitSeconds);
    std::string program = wrapper.front();
    wrapper.erase(wrapper.begin());
    wrapper.push_back(TALLIX_PATH);
    return testing_util::runProgram(program, wrapper, board_.root(),
                                    {{"TALLIX_DRIVES", board_.driveMapText()}, {"TERM", ""}},
                                    kTimeLimitSeconds);
  }

 private:
  testing_util::ScopedTempDir top_;
  BoardBuilder board_;
};

struct HostileCase {
  const char* name;
  std::function<void(Scene&)> make;
  int exitCode;
};

std::vector<HostileCase> hostileCases() {
  const std::string dir1 = "C:\\PCB\\CONF0\\DIR1";
  return {
      // DIR files of any bytes.
      {"binary garbage as the DIR file", [=](Scene& s) { s.put(dir1, garbage(64 * 1024, 1)); }, 0},
      {"garbage without a line end",
       [=](Scene& s) {
         std::string g = garbage(256 * 1024, 2);
         for (char& c : g)
           if (c == '\n') c = 'x';
         s.put(dir1, g);
       },
       0},
      {"NUL bytes inside lines",
       [=](Scene& s) {
         s.put(dir1, dosText("DOOM\0.ZIP  1234\0  12-10-93  Do\0om\n"s + "\0\0\0\n| \0@X\0F\n"s +
                             fileEntry("A.ZIP", 5000, "01-01-91", "a") + "\n"));
       },
       0},
      {"a 1 MB line",
       [=](Scene& s) {
         s.put(dir1, fileEntry("BIG.ZIP", 1000, "01-01-91", std::string(1 << 20, 'A')) + "\r\n");
       },
       0},
      {"a 1 MB line of colour codes and bars",
       [=](Scene& s) {
         std::string line;
         while (line.size() < (1u << 20)) line += "@X1F| @x";
         s.put(dir1, line + "\r\n" + line);
       },
       0},
      {"only line ends and end-of-file marks",
       [=](Scene& s) { s.put(dir1, "\r\n\n\r\x1a\x1a\r\n"); }, 0},

      // DIR paths with "..": they never leave the drive.
      {"DIR path with .. inside the drive",
       [](Scene& s) { s.putDirList(dirListRecord("C:\\PCB\\CONF0\\..\\CONF0\\DIR1", "Games")); },
       0},
      {"DIR path with .. above the drive's root",
       [](Scene& s) { s.putDirList(dirListRecord("C:\\..\\..\\PCB\\CONF0\\DIR1", "Games")); }, 0},
      {"DIR path climbing out to a file beside the board",
       [](Scene& s) { s.putDirList(dirListRecord("C:\\..\\..\\canary.txt", "Out")); }, 14},
      {"relative DIR path climbing out",
       [](Scene& s) { s.putDirList(dirListRecord("..\\..\\..\\outside\\DIR1", "Out")); }, 14},

      // TALLIX.CFG: fields filled to their width without a NUL, and empty.
      {"every configuration field full",
       [](Scene& s) {
         common::ConfigRecord r;
         auto fill = [&](const common::ConfigField& f, const std::string& text) {
           ASSERT_EQ(f.width, text.size());
           std::copy(text.begin(), text.end(), r.bytes().begin() + static_cast<long>(f.offset));
         };
         fill(common::kPcboardDir, padPath("C:\\PCB", 36));
         fill(common::kMenuTitle, std::string(55, 'T'));
         for (int i = 0; i < common::kColourFieldCount; ++i)
           fill(common::ConfigField{"c", 91 + 5 * static_cast<size_t>(i), 5}, "@X1F@");
         fill(common::kListFilePath, "C:\\PCB\\" + std::string(39, 'L'));
         fill(common::kArchivePath, "C:\\PCB\\" + std::string(39, 'Z'));
         fill(common::kArchiverName, "PKZIP.EXEEEEE");
         s.putConfig(r);
       },
       0},
      {"full PCBoard directory naming nothing",
       [](Scene& s) {
         common::ConfigRecord r = testing_util::sampleConfig();
         std::fill_n(r.bytes().begin(), 36, 'P');
         s.putConfig(r);
       },
       3},
      {"empty PCBoard directory", [](Scene& s) { s.putConfig(testing_util::sampleConfig("")); }, 3},
      {"empty list-file path",
       [](Scene& s) {
         common::ConfigRecord r = testing_util::sampleConfig();
         r.setField(common::kListFilePath, "");
         s.putConfig(r);
       },
       2},
      {"empty title, colours, archive path and archiver name",
       [](Scene& s) {
         common::ConfigRecord r = testing_util::sampleConfig();
         for (size_t i = common::kMenuTitle.offset; i < common::kListFilePath.offset; ++i)
           r.bytes()[i] = 0;
         r.setField(common::kArchivePath, "");
         r.setField(common::kArchiverName, "");
         s.putConfig(r);
       },
       0},
      {"all-NUL configuration", [](Scene& s) { s.putConfig(common::ConfigRecord()); }, 3},
      {"empty TALLIX.CFG", [](Scene& s) { writeFile(s.board().root() + "/TALLIX.CFG", ""); }, 5},

      // CNAMES.@@@: fields filled without a NUL, and empty.
      {"every conference field full",
       [](Scene& s) {
         std::string r = conferenceRecord("", "", "");
         std::fill_n(r.begin(), 453, 'N');
         std::string menu = "C:\\PCB\\" + std::string(22, 'M');
         std::string dirList = padPath("C:\\PCB\\CONF0", 33 - 8) + "\\DIR.LST";
         r.replace(453, 29, menu);
         r.replace(482, 33, dirList);
         std::fill(r.begin() + 515, r.end(), 'X');
         s.put("C:\\PCB\\CNAMES.@@@", testing_util::conferenceFile({r}));
       },
       0},
      {"empty conference name",
       [](Scene& s) {
         s.put("C:\\PCB\\CNAMES.@@@", testing_util::conferenceFile({conferenceRecord(
                                          "", "C:\\PCB\\DIRMENU0", "C:\\PCB\\CONF0\\DIR.LST")}));
       },
       0},
      {"every menu-file path empty",
       [](Scene& s) {
         s.put("C:\\PCB\\CNAMES.@@@", testing_util::conferenceFile(
                                          {conferenceRecord("A", "", "C:\\PCB\\CONF0\\DIR.LST"),
                                           conferenceRecord("B", "", "C:\\PCB\\CONF0\\DIR.LST")}));
       },
       0},
      {"empty DIR.LST path",
       [](Scene& s) {
         s.put("C:\\PCB\\CNAMES.@@@",
               testing_util::conferenceFile({conferenceRecord("A", "C:\\PCB\\DIRMENU0", "")}));
       },
       13},
      {"CNAMES.@@@ record size 0",
       [](Scene& s) { s.put("C:\\PCB\\CNAMES.@@@", conferencesSized(0)); }, 5},
      {"CNAMES.@@@ record size -548",
       [](Scene& s) {
         s.put("C:\\PCB\\CNAMES.@@@", conferencesSized(static_cast<uint16_t>(-548)));
       },
       5},
      {"CNAMES.@@@ record size -32768",
       [](Scene& s) { s.put("C:\\PCB\\CNAMES.@@@", conferencesSized(0x8000)); }, 5},
      {"CNAMES.@@@ record size 1",
       [](Scene& s) { s.put("C:\\PCB\\CNAMES.@@@", conferencesSized(1)); }, 5},
      {"CNAMES.@@@ record size 65535",
       [](Scene& s) { s.put("C:\\PCB\\CNAMES.@@@", conferencesSized(65535)); }, 5},
      {"CNAMES.@@@ of one byte",
       [](Scene& s) { s.put("C:\\PCB\\CNAMES.@@@", std::string(1, '\x24')); }, 5},
      {"CNAMES.@@@ record size 600",
       [](Scene& s) { s.put("C:\\PCB\\CNAMES.@@@", conferencesSized(600) + std::string(52, 'x')); },
       0},
      {"NUL inside PCBOARD.DAT's line 31",
       [](Scene& s) {
         s.put("C:\\PCB\\PCBOARD.DAT", testing_util::pcboardDat("C:\\PCB\\CNAMES\0junk"s));
       },
       12},

      // DIR.LST: fields filled without a NUL, and empty.
      {"every DIR.LST field full",
       [](Scene& s) {
         std::string path = "C:\\PCB\\CONF0\\" + std::string(17, 'D');
         s.put(path, dosText(fileEntry("A.ZIP", 5000, "01-01-91", "a") + "\n"));
         std::string r = path + std::string(30, 'F') + std::string(35, 'E') + "\x04";
         s.putDirList(r);
       },
       0},
      {"empty DIR path", [](Scene& s) { s.putDirList(dirListRecord("", "Nothing")); }, 14},
      {"all-NUL DIR.LST record", [](Scene& s) { s.putDirList(std::string(96, '\0')); }, 14},
      {"empty description", [=](Scene& s) { s.putDirList(dirListRecord(dir1, "")); }, 0},
      {"empty DIR.LST", [](Scene& s) { s.putDirList(""); }, 0},
      {"binary garbage as DIR.LST", [](Scene& s) { s.putDirList(garbage(96 * 40, 3)); }, 14},

      // Folders, devices and pipes where files belong.
      {"DIR path naming a folder",
       [](Scene& s) { s.putDirList(dirListRecord("C:\\PCB\\CONF0", "Folder")); }, 14},
      {"DIR path naming a link to /dev/zero", [=](Scene& s) { s.link(dir1, "/dev/zero"); }, 14},
      {"DIR path naming a link to /dev/null", [=](Scene& s) { s.link(dir1, "/dev/null"); }, 14},
      // A pipe nobody writes to reads as empty; opening it does not wait.
      {"DIR path naming a pipe",
       [=](Scene& s) {
         fs::remove(s.host(dir1));
         ASSERT_EQ(0, ::mkfifo(s.host(dir1).c_str(), 0600));
       },
       0},
      {"DIR.LST naming a folder",
       [](Scene& s) {
         fs::remove(s.host("C:\\PCB\\CONF0\\DIR.LST"));
         testing_util::makeDirs(s.host("C:\\PCB\\CONF0\\DIR.LST"));
       },
       13},
      {"DIR.LST naming a link to /dev/zero",
       [](Scene& s) { s.link("C:\\PCB\\CONF0\\DIR.LST", "/dev/zero"); }, 13},
      {"CNAMES.@@@ naming a folder",
       [](Scene& s) {
         fs::remove(s.host("C:\\PCB\\CNAMES.@@@"));
         testing_util::makeDirs(s.host("C:\\PCB\\CNAMES.@@@"));
       },
       12},
      {"PCBOARD.DAT naming a link to /dev/zero",
       [](Scene& s) { s.link("C:\\PCB\\PCBOARD.DAT", "/dev/zero"); }, 3},
      {"TALLIX.CFG naming a link to /dev/zero",
       [](Scene& s) { s.link("C:\\TALLIX.CFG", "/dev/zero"); }, 2},
      {"menu file naming a folder",
       [](Scene& s) { testing_util::makeDirs(s.host("C:\\PCB\\DIRMENU0")); }, 2},
  };
}

TEST(HostileBoards, EachEndsWithItsExitCodeAndTouchesNothingOutside) {
  for (const auto& c : hostileCases()) {
    SCOPED_TRACE(c.name);
    Scene scene;
    c.make(scene);
    if (::testing::Test::HasFatalFailure()) continue;
    auto before = scene.outside();
    RunResult r = scene.run();
    EXPECT_FALSE(r.timedOut) << "still running after " << kTimeLimitSeconds << " s";
    EXPECT_EQ(c.exitCode, r.exitCode) << r.out << r.err;
    if (c.exitCode != 0) {
      EXPECT_EQ("\n" + kMessages.at(c.exitCode) + "\n", r.out);
    }
    EXPECT_EQ(before, scene.outside());
    EXPECT_EQ(std::vector<std::string>{}, scene.temporaryFiles());
  }
}

// The file layer under the runs above: what a read mode opens.
TEST(HostileFiles, ReadModesOpenOrdinaryFilesAndPipesOnly) {
  testing_util::ScopedTempDir dir;
  auto drives = platform::DosDrives::fromMapText("C=" + dir.path(), dir.path());
  writeFile(dir.path() + "/FILE", "data\n");
  testing_util::makeDirs(dir.path() + "/FOLDER");
  fs::create_symlink("/dev/zero", dir.path() + "/ZERO");
  fs::create_symlink("/dev/null", dir.path() + "/NULL");
  ASSERT_EQ(0, ::mkfifo((dir.path() + "/PIPE").c_str(), 0600));
  struct Case {
    const char* path;
    bool opens;
    std::string content;
  };
  const Case cases[] = {
      {"C:\\FILE", true, "data\n"}, {"C:\\FOLDER", false, ""}, {"C:\\ZERO", false, ""},
      {"C:\\NULL", false, ""},      {"C:\\PIPE", true, ""},  // no writer: empty, and opening does
                                                             // not wait
  };
  for (const auto& c : cases) {
    for (auto mode : {platform::OpenMode::ReadBinary, platform::OpenMode::ReadText}) {
      SCOPED_TRACE(c.path);
      auto file = platform::DosFile::open(drives, c.path, mode);
      ASSERT_EQ(c.opens, static_cast<bool>(file));
      if (!file) {
        EXPECT_EQ(EACCES, file.error().code);
        continue;
      }
      std::string got;
      std::string_view line;
      while (file->readLine(line)) got += line;
      EXPECT_EQ(c.content, got);
    }
  }
}

// The runs that complete write where the board says, and only there.
TEST(HostileBoards, DotDotAboveTheRootStaysOnTheDrive) {
  Scene scene;
  scene.putDirList(dirListRecord("C:\\..\\..\\PCB\\CONF0\\DIR1", "Games"));
  RunResult r = scene.run();
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_TRUE(testing_util::fileExists(scene.host("C:\\PCB\\CONF0\\DIR1.HDR")));
  EXPECT_FALSE(testing_util::fileExists(scene.top() + "/PCB"));
}

TEST(HostileBoards, LongLinesReachTheListWhole) {
  Scene scene;
  std::string description(1 << 20, 'A');
  std::string line = fileEntry("BIG.ZIP", 1000, "01-01-91", description) + "\r\n";
  scene.put("C:\\PCB\\CONF0\\DIR1", line);
  RunResult r = scene.run();
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  std::string list = readFile(scene.host("C:\\PCB\\ALLFILES.LST"));
  // One 722-byte header block, then the line as it was (nothing to clean).
  ASSERT_EQ(722 + line.size(), list.size());
  EXPECT_EQ(line, list.substr(722));
}

// Sanitizer builds reserve terabytes of address space and double the
// resident memory: the memory tests measure the plain build only.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryMeasured = false;
#else
constexpr bool kMemoryMeasured = true;
#endif

// Peak resident memory of a run in KiB, as /usr/bin/time reports it.
int64_t peakResidentKib(const Scene& scene, RunResult& result) {
  std::string report = scene.top() + "/time.txt";
  result = scene.runThrough({"/usr/bin/time", "-o", report, "-f", "%M"});
  return std::stoll(readFile(report));
}

// A board whose DIR1 is `head`, then zero bytes up to `size`, then `tail`:
// a sparse file, so no disk holds its gigabytes.
void putSparseDir(Scene& scene, const std::string& head, int64_t size, const std::string& tail) {
  std::string path = scene.host("C:\\PCB\\CONF0\\DIR1");
  writeFile(path, head);
  ASSERT_EQ(0, ::truncate(path.c_str(), size));
  FILE* f = std::fopen(path.c_str(), "ab");
  ASSERT_NE(nullptr, f);
  std::fwrite(tail.data(), 1, tail.size(), f);
  std::fclose(f);
}

// One line of 2 GiB: read in pieces (twice, as a strip string must be looked
// for in the whole cleaned line before any of it is written), never held.
TEST(HostileBoards, TwoGigabyteLineInFlatMemory) {
  Scene scene;
  scene.board().stripList("STRIPME\r\n").write();
  std::string head = fileEntry("BIG.ZIP", 123456, "01-01-91", "a line with no end @X1F");
  std::string next = fileEntry("NEXT.ZIP", 1000, "01-01-91", "the line after") + "\r\n";
  putSparseDir(scene, head, int64_t{2} << 30, "STR@X0FIPME\r\n" + next);
  RunResult r;
  int64_t kib = peakResidentKib(scene, r);
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  // The long line's cleaned text holds the strip string, so only the next
  // line follows the header block.
  std::string list = readFile(scene.host("C:\\PCB\\ALLFILES.LST"));
  ASSERT_EQ(722 + next.size(), list.size());
  EXPECT_EQ(next, list.substr(722));
  if (kMemoryMeasured) {
    EXPECT_LT(kib, 8 * 1024);
  }
}

TEST(HostileBoards, TenMillionLinesInFlatMemory) {
  Scene scene;
  std::string dir;
  dir.reserve(10'000'000 * 5);
  for (int i = 0; i < 10'000'000; ++i) dir += "A 1\r\n";
  scene.put("C:\\PCB\\CONF0\\DIR1", dir);
  RunResult r;
  int64_t kib = peakResidentKib(scene, r);
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  std::string list = readFile(scene.host("C:\\PCB\\ALLFILES.LST"));
  ASSERT_EQ(722 + dir.size(), list.size());
  EXPECT_TRUE(list.compare(722, std::string::npos, dir) == 0);
  if (kMemoryMeasured) {
    EXPECT_LT(kib, 8 * 1024);
  }
}

// The web library and the new-files list on a directory whose pages come to
// many times the memory bound: its pages go out part by part as the entries
// are read, so memory stays as flat as the scan's.
TEST(HostileBoards, WebLibraryOfALargeDirectoryInFlatMemory) {
  Scene scene;
  scene.board()
      .settings(
          "[new-files]\r\ndays = 7\r\nlist = C:\\PCB\\NEWFILES.LST\r\n"
          "[web]\r\nfolder = C:\\PCB\\WEB\r\n")
      .write();
  std::string dir;
  for (int i = 0; i < 150'000; ++i)
    dir += fileEntry("F" + std::to_string(i) + ".ZIP", 1000 + i, "01-01-91",
                     "A description of some length & <markup> @X0Fto escape and clean") +
           "\r\n";
  scene.put("C:\\PCB\\CONF0\\DIR1", dir);
  RunResult r;
  int64_t kib = peakResidentKib(scene, r);
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  std::string web = scene.host("C:\\PCB\\WEB");
  size_t pages = 0, bytes = 0;
  for (const auto& entry : fs::directory_iterator(web)) {
    ++pages;
    bytes += entry.file_size();
  }
  EXPECT_GT(bytes, size_t{20} << 20);  // the pages are far beyond the bound
  EXPECT_GT(pages, 30u);
  if (kMemoryMeasured) {
    EXPECT_LT(kib, 8 * 1024) << "peak resident KiB";
  }
}

// Under every address-space limit from "cannot start" to "enough", a run
// completes or ends through the error exit: its message on standard output,
// no temporary file left, the last good list untouched. Never an abort.
TEST(HostileBoards, AnyMemoryLimitEndsInTheErrorExit) {
  if (!kMemoryMeasured) GTEST_SKIP() << "sanitizer build";
  Scene scene;
  const std::string oldList = "the last good list\r\n";
  writeFile(scene.host("C:\\PCB\\ALLFILES.LST"), oldList);
  bool sawErrorExit = false;
  for (int64_t kib = 2048; kib <= 64 * 1024; kib += 64) {
    SCOPED_TRACE("limit " + std::to_string(kib) + " KiB");
    RunResult r = scene.runThrough({"/usr/bin/prlimit", "--as=" + std::to_string(kib * 1024)});
    if (r.exitCode == 127) continue;  // the loader could not map the program
    EXPECT_EQ(std::vector<std::string>{}, scene.temporaryFiles());
    if (r.exitCode == 0) break;
    ASSERT_EQ(254, r.exitCode) << r.out << r.err;
    EXPECT_EQ("\nInsufficient memory for program -- exiting!\n", r.out);
    EXPECT_NE(std::string::npos, r.err.find("tallix: a memory allocation failed")) << r.err;
    EXPECT_EQ(oldList, readFile(scene.host("C:\\PCB\\ALLFILES.LST")));
    sawErrorExit = true;
  }
  EXPECT_TRUE(sawErrorExit);
}

}  // namespace
