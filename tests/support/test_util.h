// Shared test helpers: a scoped temporary directory, a builder that writes a
// PCBoard board the way real boards look (blank-padded DIR.LST fields,
// 548-byte conference records), and a runner for the built programs.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/config_record.h"
#include "common/input_failure.h"

namespace testing_util {

// A reader failure, thrown by ThrowingFailures so a test can see which one.
struct FailedInput {
  common::InputFailure failure;
  platform::Diagnostic what;
};
class ThrowingFailures : public common::InputFailureHandler {
 public:
  void fail(common::InputFailure f, const platform::Diagnostic& what) override {
    throw FailedInput{f, what};
  }
};

class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void writeFile(const std::string& hostPath, std::string_view bytes);
std::string readFile(const std::string& hostPath);
bool fileExists(const std::string& hostPath);
// Whether the process `pid` ends (is gone, or a zombie left for init to
// reap), waited for on its process descriptor for at most ten seconds.
bool processEnds(int pid);
void makeDirs(const std::string& hostPath);

// Text with every "\n" written as "\r\n", as DOS files have it.
std::string dosText(std::string_view unixText);
// Lines as a DOS file holds them: each ended by CR LF.
std::string dosLines(const std::vector<std::string>& lines);

// A 96-byte DIR.LST record: fields blank-padded, no NUL, as PCBoard's setup writes them.
std::string dirListRecord(std::string_view dirPath, std::string_view description,
                          std::string_view filesPath = "", char sortType = 0);

// A 548-byte conference record.
std::string conferenceRecord(std::string_view name, std::string_view menuPath,
                             std::string_view dirListPath, bool isPublic = true);

// CNAMES.@@@: the 2-byte record size, then the records (each padded to recordSize).
std::string conferenceFile(const std::vector<std::string>& records, int recordSize = 548);

// PCBOARD.DAT with `lines` lines, line 31 (if present) naming `cnamesBase`.
std::string pcboardDat(std::string_view cnamesBase, int lines = 40);

// A run's local time: month 1 to 12, weekday 0 for Sunday.
std::tm localTime(int year, int month, int day, int hour, int minute, int weekday);

// Sun, Jan 02 2000 at 09:07 PM, the run time of tests whose expected texts
// carry it.
std::tm sundayEvening();

// A DIR-file entry line: name, size right-aligned to byte 20, date, description.
std::string fileEntry(std::string_view name, int64_t size, std::string_view date,
                      std::string_view description);
// `count` entries "FILE0.ZIP" ... in DOS text, 60 bytes a line with its CR LF.
std::string fileEntries(int count);

// The file layer's temporary files and folders (".~NAME.PID.N.tmp")
// anywhere under `root`.
std::vector<std::string> temporaryFiles(const std::string& root);
// Runs `start`, then returns once a file whose name begins with `prefix`
// is created in `folder` (false if the watch fails). The folder is watched
// from before `start` runs, so nothing is missed; no polling.
bool createdAfter(const std::string& folder, const std::string& prefix,
                  const std::function<void()>& start);
// Every file under `root` (not folders), as paths relative to it, sorted.
std::vector<std::string> treeFiles(const std::string& root);

// A record with the usual colour codes and the given paths, all DOS paths.
common::ConfigRecord sampleConfig(std::string_view pcboardDir = "C:\\PCB");
std::string configBytes(const common::ConfigRecord& record);

// A board under one directory mapped as drive C: (PCB\ holds PCBOARD.DAT,
// CNAMES.@@@ and the conference folders).
struct BoardConference {
  std::string name;
  std::string menuFile;  // DOS path
  std::string dirList;   // DOS path
  // DOS DIR path -> (description, DIR file content); written in this order.
  std::vector<std::pair<std::string, std::pair<std::string, std::string>>> dirs;
  bool isPublic = true;  // byte 14 of the conference record
};

// "Main Board": menu C:\PCB\DIRMENU0, directories listed in
// C:\PCB\CONF0\DIR.LST; none yet.
BoardConference mainConference();
// mainConference with DIR1 "Games" (DOOM.ZIP, 2,345,678 bytes) and DIR2
// "Utilities" (empty).
BoardConference smallConference();

class BoardBuilder {
 public:
  explicit BoardBuilder(std::string root);
  const std::string& root() const { return root_; }
  // Host path of a DOS path on drive C: (no case folding: fixtures are upper case).
  std::string host(std::string_view dosPath) const;
  void writeDos(std::string_view dosPath, std::string_view bytes) const;

  BoardBuilder& config(const common::ConfigRecord& record);
  BoardBuilder& conference(BoardConference conference);
  BoardBuilder& stripList(std::string_view content);
  // TALLIX.INI beside TALLIX.CFG.
  BoardBuilder& settings(std::string_view content);
  // Writes TALLIX.CFG, PCBOARD.DAT, CNAMES.@@@, every DIR.LST and DIR file.
  void write() const;

  std::string driveMapText() const { return "C=" + root_; }

 private:
  std::string root_;
  common::ConfigRecord config_;
  std::vector<BoardConference> conferences_;
  std::string stripList_;
  bool hasStripList_ = false;
  std::string settings_;
  bool hasSettings_ = false;
};

struct RunResult {
  int exitCode = -1;      // 128 + signal when killed
  bool timedOut = false;  // killed (SIGKILL) after the time limit
  std::string out;
  std::string err;
};

// Runs a program with an argument vector in `cwd`, with extra environment
// entries set over the inherited ones, standard input from /dev/null. With a
// time limit (seconds, 0: none) a program still running then is killed, so a
// hang fails the test instead of stalling the suite.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd, const std::map<std::string, std::string>& env = {},
                     int timeLimitSeconds = 0);

// Why a test that reads our outputs with a real client program (a browser,
// DOSBox, a feed reader) cannot run here: `file`, which Debian's `package`
// installs, is missing. nullopt when it is there. With TALLIX_REQUIRE_CLIENTS
// set (CI sets it, after ensure-deps installed them) a missing client also
// fails the test, so it is never passed over unseen.
std::optional<std::string> missingClient(const std::string& file, const std::string& package);

}  // namespace testing_util
