// The built programs end to end: exit codes and messages, nothing written
// before the inputs are read, and both builds writing the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>

#include "tests/support/test_util.h"

using testing_util::BoardBuilder;
using testing_util::BoardConference;
using testing_util::conferenceFile;
using testing_util::conferenceRecord;
using testing_util::dirListRecord;
using testing_util::dosText;
using testing_util::fileEntry;
using testing_util::readFile;
using testing_util::RunResult;
using testing_util::smallConference;
using testing_util::writeFile;

namespace {

class Program : public ::testing::Test {
 protected:
  testing_util::ScopedTempDir dir;
  BoardBuilder board{dir.path()};

  RunResult tallix(std::vector<std::string> args = {}, std::map<std::string, std::string> env = {},
                   const char* program = TALLIX_PATH) {
    env.emplace("TALLIX_DRIVES", board.driveMapText());
    env.emplace("TERM", "");  // no terminal: the plain display
    return testing_util::runProgram(program, args, dir.path(), env);
  }
  void expectError(const RunResult& r, int number, const std::string& message) {
    EXPECT_EQ(number, r.exitCode) << r.out << r.err;
    EXPECT_EQ("\n" + message + "\n", r.out);
  }
  std::vector<std::string> filesUnder(const std::string& root) {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::recursive_directory_iterator(root))
      if (e.is_regular_file()) names.push_back(e.path().string().substr(root.size()));
    std::sort(names.begin(), names.end());
    return names;
  }
};

}  // namespace

TEST_F(Program, CompleteRunExitsZeroSilently) {
  board.conference(smallConference()).write();
  RunResult r = tallix({"/NL"});
  EXPECT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_EQ("", r.out);
  EXPECT_TRUE(testing_util::fileExists(board.host("C:\\PCB\\DIRMENU0")));
}

TEST_F(Program, HelpReadsAndWritesNothing) {
  for (const char* arg : {"/?", "-h", "--help"}) {
    RunResult r =
        testing_util::runProgram(TALLIX_PATH, {arg}, dir.path(), {{"TALLIX_DRIVES", "bad"}});
    EXPECT_EQ(0, r.exitCode);
    EXPECT_NE(std::string::npos, r.out.find("/NL"));
    EXPECT_NE(std::string::npos, r.out.find("TALLIX_DRIVES"));
  }
  EXPECT_TRUE(filesUnder(dir.path()).empty());
}

// 78 in every mode: --audit's 1 means differences found.
TEST_F(Program, MalformedDriveMapIsExitCode78) {
  board.conference(smallConference()).write();
  for (std::vector<std::string> args :
       {std::vector<std::string>{}, {"--audit"}, {"--check"}, {"/NL"}}) {
    RunResult r =
        testing_util::runProgram(TALLIX_PATH, args, dir.path(), {{"TALLIX_DRIVES", "C:/x"}});
    EXPECT_EQ(78, r.exitCode);
    EXPECT_NE(std::string::npos, r.err.find("TALLIX_DRIVES"));
    EXPECT_EQ("", r.out);
  }
}

TEST_F(Program, ConfigurationErrors) {
  RunResult missing = tallix();
  expectError(missing, 2, "Error Opening Config File!");
  EXPECT_TRUE(filesUnder(dir.path()).empty());  // nothing created

  board.conference(smallConference()).write();
  writeFile(dir.path() + "/TALLIX.CFG",
            testing_util::configBytes(testing_util::sampleConfig()).substr(0, 255));
  expectError(tallix(), 5, "Error Reading File!");

  writeFile(dir.path() + "/TALLIX.CFG",
            testing_util::configBytes(testing_util::sampleConfig()) + std::string(44, 'z'));
  EXPECT_EQ(0, tallix({"/NL"}).exitCode);
}

TEST_F(Program, PcboardInputErrors) {
  struct Case {
    std::string name;
    std::function<void(BoardBuilder&)> spoil;
    int number;
    std::string message;
  } cases[] = {
      {"no PCBOARD.DAT",
       [](BoardBuilder& b) { std::remove(b.host("C:\\PCB\\PCBOARD.DAT").c_str()); }, 3,
       "Error Opening PCBoard.dat file!"},
      {"30-line PCBOARD.DAT",
       [](BoardBuilder& b) {
         b.writeDos("C:\\PCB\\PCBOARD.DAT", testing_util::pcboardDat("C:\\PCB\\CNAMES", 30));
       },
       12, "Error Opening CNAMES.@@@ File!"},
      {"1001 conferences",
       [](BoardBuilder& b) {
         std::vector<std::string> recs;
         for (int i = 0; i < 1001; ++i)
           recs.push_back(
               conferenceRecord("C", "C:\\PCB\\M" + std::to_string(i), "C:\\PCB\\CONF0\\DIR.LST"));
         b.writeDos("C:\\PCB\\CNAMES.@@@", conferenceFile(recs));
       },
       6, "Too Many Conferences to Process!"},
      {"record size 0",
       [](BoardBuilder& b) { b.writeDos("C:\\PCB\\CNAMES.@@@", std::string(600, '\0')); }, 5,
       "Error Reading File!"},
      {"501 directories",
       [](BoardBuilder& b) {
         std::string lst;
         for (int i = 0; i < 501; ++i) lst += dirListRecord("C:\\PCB\\CONF0\\DIR1", "D");
         b.writeDos("C:\\PCB\\CONF0\\DIR.LST", lst);
       },
       7, "Too Many Directories to Process!"},
      {"no DIR.LST",
       [](BoardBuilder& b) { std::remove(b.host("C:\\PCB\\CONF0\\DIR.LST").c_str()); }, 13,
       "Error Opening DIR.LST File!"},
      {"no DIR file", [](BoardBuilder& b) { std::remove(b.host("C:\\PCB\\CONF0\\DIR2").c_str()); },
       14, "Error Opening DIRn File!"},
      {"unmapped drive in a DIR path",
       [](BoardBuilder& b) {
         b.writeDos("C:\\PCB\\CONF0\\DIR.LST", dirListRecord("Q:\\DIR1", "Q"));
       },
       14, "Error Opening DIRn File!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_util::ScopedTempDir fresh;
    board = BoardBuilder(fresh.path());
    board.conference(smallConference()).write();
    c.spoil(board);
    RunResult r = testing_util::runProgram(TALLIX_PATH, {}, fresh.path(),
                                           {{"TALLIX_DRIVES", board.driveMapText()}, {"TERM", ""}});
    EXPECT_EQ(c.number, r.exitCode) << r.out << r.err;
    EXPECT_EQ("\n" + c.message + "\n", r.out);
    // A failed run never leaves a half-written menu or list behind.
    EXPECT_FALSE(testing_util::fileExists(board.host("C:\\PCB\\DIRMENU0")));
    EXPECT_FALSE(testing_util::fileExists(board.host("C:\\PCB\\ALLFILES.LST")));
    for (const auto& name : filesUnder(fresh.path()))
      EXPECT_EQ(std::string::npos, name.find(".tmp")) << name;
  }
}

TEST_F(Program, MixedCaseHostTreeIsFound) {
  board.conference(smallConference()).write();
  std::filesystem::rename(board.host("C:\\PCB\\CONF0"), dir.path() + "/PCB/conf0");
  std::filesystem::rename(dir.path() + "/PCB/conf0/DIR1", dir.path() + "/PCB/conf0/dir1");
  std::filesystem::rename(dir.path() + "/PCB", dir.path() + "/Pcb");
  RunResult r = tallix({"/NL"});
  EXPECT_EQ(0, r.exitCode) << r.out;
  EXPECT_TRUE(testing_util::fileExists(dir.path() + "/Pcb/conf0/DIR1.HDR"));
  EXPECT_TRUE(testing_util::fileExists(dir.path() + "/Pcb/DIRMENU0"));
}

TEST_F(Program, ListOnAFullDeviceIsError11WithoutHanging) {
  board.conference(smallConference()).write();
  common::ConfigRecord config = testing_util::sampleConfig();
  config.setField(common::kListFilePath, "F:\\FULL");
  board.config(config).write();
  RunResult r = tallix({}, {{"TALLIX_DRIVES", board.driveMapText() + ";F=/dev"}});
  expectError(r, 11, "Error Writing to File!");
}

TEST_F(Program, BothBuildsWriteTheSameBytes) {
  board.conference(smallConference()).write();
  auto snapshot = [&](const char* program) {
    RunResult r = tallix({}, {}, program);
    EXPECT_EQ(0, r.exitCode) << program << r.out;
    std::map<std::string, std::string> files;
    for (const auto& name : filesUnder(dir.path())) files[name] = readFile(dir.path() + name);
    return files;
  };
  // Both runs fall within one minute, so the "Last Update" lines agree too.
  std::map<std::string, std::string> a, b;
  for (int attempt = 0; attempt < 3; ++attempt) {
    a = snapshot(TALLIX_PATH);
    b = snapshot(TALLIX186_PATH);
    if (a == b) break;
  }
  EXPECT_EQ(a, b);
}

namespace {

// The same bytes on every run: a linear congruential generator.
class Lcg {
 public:
  uint32_t next(uint32_t below) {
    state_ = state_ * 1664525u + 1013904223u;
    return (state_ >> 8) % below;
  }

 private:
  uint32_t state_ = 12345;
};

// A DIR file with every kind of line the scan treats differently: entries
// with codes and bars, continuation lines, free text, '%' lines, empty DOS
// lines, lines of several thousand bytes, a strip string, an end-of-file mark.
std::string generatedDirFile(Lcg& rng, int lines) {
  static const char* kWords[] = {"Doom",    "@X0Fcolour", "| bar", "shareware", "@X1E",
                                 "STRIPME", "a|b",        "@X",    "utility",   "| "};
  std::string out = "%C:\\PCB\\GEN\\DIR.HDR\r\n";
  for (int i = 0; i < lines; ++i) {
    std::string text;
    int words = 1 + static_cast<int>(rng.next(rng.next(20) == 0 ? 2000 : 12));
    for (int w = 0; w < words; ++w) text += std::string(kWords[rng.next(10)]) + " ";
    switch (rng.next(6)) {
      case 0:
        out += std::string(31, ' ') + "| " + text + "\r\n";
        break;
      case 1:
        out += "\r\n";
        break;
      case 2:
        out += "* " + text + "\r\n";
        break;
      default:
        out += testing_util::fileEntry("F" + std::to_string(i) + ".ZIP", rng.next(5'000'000),
                                       "01-02-93", text) +
               "\r\n";
    }
  }
  return out + "\x1A";
}

// Every file under `root` with its bytes, after a run of `program` there.
std::map<std::string, std::string> runAndSnapshot(const char* program, const std::string& root,
                                                  const std::string& cwd) {
  RunResult r =
      testing_util::runProgram(program, {}, cwd, {{"TALLIX_DRIVES", "C=" + root}, {"TERM", ""}});
  EXPECT_EQ(0, r.exitCode) << program << r.out << r.err;
  std::map<std::string, std::string> files;
  for (auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_regular_file()) files[e.path().string()] = readFile(e.path().string());
  return files;
}

// Both builds over one board; runs within one minute agree on "Last Update".
void expectBothBuildsAgree(const std::string& root, const std::string& cwd) {
  std::map<std::string, std::string> a, b;
  for (int attempt = 0; attempt < 3; ++attempt) {
    a = runAndSnapshot(TALLIX_PATH, root, cwd);
    b = runAndSnapshot(TALLIX186_PATH, root, cwd);
    if (a == b) break;
  }
  EXPECT_EQ(a, b);
}

}  // namespace

TEST(BothBuilds, SampleBoardGivesTheSameBytes) {
  testing_util::ScopedTempDir dir;
  std::filesystem::copy(std::string(TALLIX_SOURCE_DIR) + "/demo/board", dir.path(),
                        std::filesystem::copy_options::recursive);
  testing_util::writeFile(dir.path() + "/PCB/TALLIX.CFG",
                          testing_util::configBytes(testing_util::sampleConfig()));
  expectBothBuildsAgree(dir.path(), dir.path() + "/PCB");
}

TEST(BothBuilds, GeneratedBoardGivesTheSameBytes) {
  testing_util::ScopedTempDir dir;
  BoardBuilder board(dir.path());
  Lcg rng;
  for (int c = 0; c < 3; ++c) {
    std::string folder = "C:\\PCB\\CONF" + std::to_string(c);
    BoardConference conference{
        "Conference " + std::to_string(c), folder + "\\DIRMENU", folder + "\\DIR.LST", {}};
    for (int d = 1; d <= 4; ++d)
      conference.dirs.push_back({folder + "\\DIR" + std::to_string(d),
                                 {"Directory " + std::to_string(d), generatedDirFile(rng, 400)}});
    board.conference(conference);
  }
  board.stripList("STRIPME\r\n").write();
  expectBothBuildsAgree(dir.path(), dir.path());
}
