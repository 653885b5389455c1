// Programs run in the background by the tests that need two runs at once:
// a child whose standard error the test can read as it comes, and a DIR file
// that holds a run mid-board until the test lets it go.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_util.h"

namespace testing_util {

// A program started in the background, ended by the test.
class Child {
 public:
  // With `readErr`, its standard error comes through a pipe the test reads
  // (readErrUntil).
  Child(const std::string& program, const std::string& cwd,
        const std::vector<std::pair<std::string, std::string>>& env, bool readErr = false,
        const std::vector<std::string>& args = {}) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int err[2] = {-1, -1};
    if (readErr && ::pipe2(err, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ != 0) {
      if (readErr) ::close(err[1]);
      errRead_ = err[0];
      return;
    }
    for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
    ::unsetenv("TERM");
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(readErr ? err[1] : null, 2);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      wait();
    }
    if (errRead_ >= 0) ::close(errRead_);
  }
  // What it has written to standard error so far, read to its end.
  const std::string& errToEnd() {
    readErrUntil(std::string(1, '\0'));
    return errText_;
  }
  // Reads its standard error until `text` has come (true) or it is closed.
  bool readErrUntil(const std::string& text) {
    char buffer[256];
    while (errText_.find(text) == std::string::npos) {
      ssize_t got = ::read(errRead_, buffer, sizeof buffer);
      if (got <= 0) return false;
      errText_.append(buffer, static_cast<size_t>(got));
    }
    return true;
  }
  pid_t pid() const { return pid_; }
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  int errRead_ = -1;
  std::string errText_;
};

// A DIR file that is a pipe with a silent writer holds a run mid-board, with
// the board locked, until the test lets it go.
class HeldDir {
 public:
  explicit HeldDir(const std::string& hostPath, std::string content)
      : path_(hostPath), content_(std::move(content)) {
    std::remove(path_.c_str());
    ::mkfifo(path_.c_str(), 0644);
    writer_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);  // the runs must not hold it
  }
  void release() {
    if (writer_ < 0) return;
    (void)!::write(writer_, content_.data(), content_.size());
    ::close(writer_);
    writer_ = -1;
  }
  ~HeldDir() { release(); }

 private:
  std::string path_, content_;
  int writer_ = -1;
};

// Conference `number` of `dirs` directories with `entryCount` entries each:
// menu C:\PCB\DIRMENUn, DIR files C:\PCB\CONFn\DIR1...
inline BoardConference numberedConference(int number, int dirs, int entryCount) {
  std::string n = std::to_string(number);
  BoardConference c{
      "Conference " + n, "C:\\PCB\\DIRMENU" + n, "C:\\PCB\\CONF" + n + "\\DIR.LST", {}};
  for (int d = 1; d <= dirs; ++d)
    c.dirs.push_back({"C:\\PCB\\CONF" + n + "\\DIR" + std::to_string(d),
                      {"Directory " + std::to_string(d), fileEntries(entryCount)}});
  return c;
}

// A board in a temporary folder and the environment its runs get.
class BoardRuns : public ::testing::Test {
 protected:
  ScopedTempDir dir;
  BoardBuilder board{dir.path()};
  std::vector<std::pair<std::string, std::string>> env() {
    return {{"TALLIX_DRIVES", board.driveMapText()}};
  }
  std::string file(const std::string& dosPath) { return readFile(board.host(dosPath)); }
  // With TALLIX_LOCK_WAIT set to `wait` seconds.
  std::map<std::string, std::string> envMap(const char* wait) {
    return {{"TALLIX_DRIVES", board.driveMapText()}, {"TALLIX_LOCK_WAIT", wait}};
  }
};

}  // namespace testing_util
