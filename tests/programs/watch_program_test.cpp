// tallix --watch as a service runs it, with the kernel's own events: a small
// board, an upload appended as a board appends it, the .HDR file awaited
// through inotify (no sleeping), the menu row and the web page checked, then
// SIGTERM: exit code 0, nothing of ours left, the board lock free.
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>

#include <chrono>
#include <functional>
#include <string>

#include "tests/support/program_runs.h"

namespace {

using testing_util::BoardRuns;
using testing_util::Child;
using testing_util::readFile;

// Runs `act`, then waits, on the kernel's events and for at most `seconds`,
// until `name` is put in place in `folder` (renamed into it or written) and
// `done` holds: the watch may put it in place more than once.
bool replacedAfter(const std::string& folder, const std::string& name,
                   const std::function<void()>& act, const std::function<bool()>& done,
                   int seconds = 60) {
  int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0 || ::inotify_add_watch(fd, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0)
    return false;
  act();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool seen = false;
  while (!seen) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    alignas(inotify_event) char buffer[4096];
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    for (ssize_t at = 0; at < got;) {
      auto* event = reinterpret_cast<inotify_event*>(buffer + at);
      if (event->len > 0 && name == event->name && done()) seen = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::close(fd);
  return seen;
}

// An entry line appended as a board does: opened for append, one write, closed.
void appendEntry(const std::string& hostPath, const std::string& line) {
  int fd = ::open(hostPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::string bytes = line + "\r\n";
  ASSERT_EQ(static_cast<ssize_t>(bytes.size()), ::write(fd, bytes.data(), bytes.size()));
  ASSERT_EQ(0, ::close(fd));
}

bool lockIsFree(const std::string& hostDir) {
  int fd = ::open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (fd >= 0) ::close(fd);
  return free;
}

// The line of `text` that holds `part`.
std::string lineWith(const std::string& text, const std::string& part) {
  size_t at = text.find(part);
  if (at == std::string::npos) return {};
  size_t start = text.rfind('\n', at);
  start = start == std::string::npos ? 0 : start + 1;
  return text.substr(start, text.find('\n', at) - start);
}

class Watch : public BoardRuns {
 protected:
  void writeBoard(const std::string& settings) {
    board.config(testing_util::sampleConfig())
        .conference(testing_util::smallConference())
        .settings(settings);
    board.write();
  }
  // An upload to DIR1, and its .HDR file once that counts `count`.
  std::string upload(Child& tallix, const std::string& name, const std::string& count) {
    std::string line = testing_util::fileEntry(name, 54321, "01-02-00", "Uploaded");
    std::string header = board.host("C:\\PCB\\CONF0\\DIR1.HDR");
    bool replaced = replacedAfter(
        board.host("C:\\PCB\\CONF0"), "DIR1.HDR",
        [&] { appendEntry(board.host("C:\\PCB\\CONF0\\DIR1"), line); },
        [&] { return readFile(header).find(count) != std::string::npos; });
    if (!replaced) {
      ::kill(tallix.pid(), SIGTERM);
      ADD_FAILURE() << "no DIR1.HDR with " << count << " after the upload; tallix said:\n"
                    << tallix.errToEnd();
    }
    return readFile(header);
  }
};

TEST_F(Watch, AnUploadReachesTheHeaderTheMenuAndThePage) {
  writeBoard("[web]\nfolder = C:\\PCB\\WEB\n[watch]\nsettle = 0\n");
  Child tallix(TALLIX_PATH, dir.path(), env(), true, {"--watch"});
  ASSERT_TRUE(tallix.readErrUntil("; watching "));
  EXPECT_NE(std::string::npos, file("C:\\PCB\\CONF0\\DIR1.HDR").find("1 Files using 2,345 Kbytes"));

  // DOOM.ZIP's 2,345 Kb and the upload's 54.
  upload(tallix, "UPLOAD.ZIP", "2 Files using 2,399 Kbytes");
  ASSERT_TRUE(tallix.readErrUntil("C:\\PCB\\CONF0\\DIR1 changed: "));
  ASSERT_TRUE(tallix.readErrUntil(" in place ("));
  std::string row = lineWith(file("C:\\PCB\\DIRMENU0"), "Games");
  EXPECT_NE(std::string::npos, row.find("   2        ")) << row;
  EXPECT_NE(std::string::npos, row.find("2,399")) << row;
  EXPECT_NE(std::string::npos, file("C:\\PCB\\WEB\\conf0.html").find("UPLOAD.ZIP"));

  // A DIR file replaced whole, as prepix --install puts a prepared one in
  // place (renamed over it): counted from the board, not from memory.
  std::string dirFile = board.host("C:\\PCB\\CONF0\\DIR1");
  std::string header = board.host("C:\\PCB\\CONF0\\DIR1.HDR");
  EXPECT_TRUE(replacedAfter(
      board.host("C:\\PCB\\CONF0"), "DIR1.HDR",
      [&] {
        testing_util::writeFile(dirFile + ".NEW", testing_util::fileEntries(3));
        ASSERT_EQ(0, std::rename((dirFile + ".NEW").c_str(), dirFile.c_str()));
      },
      [&] { return readFile(header).find("3 Files using 3 Kbytes") != std::string::npos; }))
      << readFile(header);

  ASSERT_EQ(0, ::kill(tallix.pid(), SIGTERM));
  EXPECT_EQ(0, tallix.wait());
  EXPECT_TRUE(testing_util::temporaryFiles(dir.path()).empty());
  EXPECT_TRUE(lockIsFree(board.host("C:\\PCB")));
}

// A TALLIX.INI spoilt while it watches: the full run it asks for is not
// made, the last good settings stay, and uploads are still counted.
// SIGHUP asks for a full run.
TEST_F(Watch, ABadSettingsFileKeepsTheLastGoodSettings) {
  writeBoard("[watch]\nsettle = 0\n");
  Child tallix(TALLIX_PATH, dir.path(), env(), true, {"--watch"});
  ASSERT_TRUE(tallix.readErrUntil("; watching "));
  testing_util::writeFile(dir.path() + "/TALLIX.INI", "[watch]\nsettle = soon\n");
  ASSERT_TRUE(tallix.readErrUntil("keeping the last good settings\n"));
  EXPECT_TRUE(tallix.readErrUntil("error 17 (Error in TALLIX.INI!): TALLIX.INI line 2"));
  upload(tallix, "UPLOAD.ZIP", "2 Files using 2,399 Kbytes");

  testing_util::writeFile(dir.path() + "/TALLIX.INI", "[watch]\nsettle = 0\n");
  ASSERT_TRUE(tallix.readErrUntil("TALLIX.INI changed): done"));
  ASSERT_EQ(0, ::kill(tallix.pid(), SIGHUP));
  ASSERT_TRUE(tallix.readErrUntil("full run (SIGHUP): done"));
  ASSERT_EQ(0, ::kill(tallix.pid(), SIGINT));
  EXPECT_EQ(0, tallix.wait());
  EXPECT_TRUE(testing_util::temporaryFiles(dir.path()).empty());
}

// Told to stop while another run holds the board (a nightly run, prepix):
// the update's wait for the lock ends at once, nothing is written, exit 0,
// well within a service manager's stop timeout.
TEST_F(Watch, AStopWhileAnotherRunHoldsTheBoardEndsTheWait) {
  writeBoard("[watch]\nsettle = 0\n");
  auto environment = env();
  environment.emplace_back("TALLIX_LOCK_WAIT", "20");
  Child tallix(TALLIX_PATH, dir.path(), environment, true, {"--watch"});
  ASSERT_TRUE(tallix.readErrUntil("; watching "));
  std::string before = file("C:\\PCB\\CONF0\\DIR1.HDR");
  int held = ::open(board.host("C:\\PCB").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(0, ::flock(held, LOCK_EX));
  appendEntry(board.host("C:\\PCB\\CONF0\\DIR1"),
              testing_util::fileEntry("UPLOAD.ZIP", 54321, "01-02-00", "Uploaded"));
  ASSERT_TRUE(tallix.readErrUntil("waiting for another run on "));
  ASSERT_EQ(0, ::kill(tallix.pid(), SIGTERM));
  EXPECT_EQ(0, tallix.wait());
  ::close(held);
  // Not after the wait's 20 s: then the update or full run it was waiting
  // for would say it gave up.
  const std::string& said = tallix.errToEnd();
  EXPECT_EQ(std::string::npos, said.find("cannot be had")) << said;
  EXPECT_EQ(std::string::npos, said.find("after 20 s")) << said;
  EXPECT_EQ(before, file("C:\\PCB\\CONF0\\DIR1.HDR"));
  EXPECT_TRUE(testing_util::temporaryFiles(dir.path()).empty());
}

}  // namespace
