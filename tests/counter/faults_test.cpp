// Faults during a run: a full disk, a read-only folder, a DIR file that goes
// away, a critical error answered Retry or Cancel, Ctrl-C. Callers never see
// half a file, and a failed run leaves the last good files as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "counter/run_driver.h"
#include "tests/support/recording_display.h"
#include "tests/support/test_util.h"

using testing_util::BoardBuilder;
using testing_util::BoardConference;
using testing_util::dosText;
using testing_util::fileEntry;
using testing_util::readFile;
using testing_util::temporaryFiles;
using testing_util::writeFile;

namespace {

std::string manyEntries(int count) { return testing_util::fileEntries(count); }

// One conference with two DIR files of `entries` lines each; because DIR2 comes second, a test can
// spoil it once DIR1's outputs are finished.
BoardConference twoDirectories(int entries = 3) {
  BoardConference c = testing_util::mainConference();
  c.dirs.push_back({"C:\\PCB\\CONF0\\DIR1", {"First", manyEntries(entries)}});
  c.dirs.push_back({"C:\\PCB\\CONF0\\DIR2", {"Second", manyEntries(entries)}});
  return c;
}

class Faults : public ::testing::Test {
 protected:
  testing_util::ScopedTempDir dir;
  BoardBuilder board{dir.path()};
  testing_util::RecordingDisplay display;

  // Runs in this process, so hooks on the recording display can step in mid-run; `extraDrives` is
  // appended to the map text, as ";F=<host folder>", to map one more letter.
  int runInProcess(std::vector<std::string> args = {}, std::string extraDrives = "") {
    auto drives = platform::DosDrives::fromMapText(board.driveMapText() + extraDrives, dir.path());
    counter::RunContext context{drives, display, display, std::tm{}};
    return counter::run(args, context);
  }
  std::string file(const std::string& dosPath) { return readFile(board.host(dosPath)); }
  // Seeds outputs of an earlier run; expectOldOutputsKept then checks that a failed run left each
  // of them unchanged and left no temporary files.
  void writeOldOutputs() {
    board.writeDos("C:\\PCB\\DIRMENU0", "old menu");
    board.writeDos("C:\\PCB\\ALLFILES.LST", "old list");
    board.writeDos("C:\\PCB\\CONF0\\DIR2.HDR", "old header");
  }
  void expectOldOutputsKept() {
    EXPECT_EQ("old menu", file("C:\\PCB\\DIRMENU0"));
    EXPECT_EQ("old list", file("C:\\PCB\\ALLFILES.LST"));
    EXPECT_EQ("old header", file("C:\\PCB\\CONF0\\DIR2.HDR"));
    EXPECT_EQ(std::vector<std::string>{}, temporaryFiles(dir.path()));
  }
};

// Mounts a small tmpfs for the test's life; skips where mounting is not allowed.
class ScopedTmpfs {
 public:
  ScopedTmpfs(const std::string& where, const char* options) : where_(where) {
    testing_util::makeDirs(where);
    // mounted_ stays false when mount fails, usually for lack of privilege, and the tests then
    // skip.
    mounted_ = ::mount("tmpfs", where.c_str(), "tmpfs", 0, options) == 0;
  }
  ~ScopedTmpfs() {
    // MNT_DETACH unmounts lazily, so teardown does not fail while something still holds the mount.
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  bool remountReadOnly() {
    return ::mount("tmpfs", where_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  std::string where_;
  bool mounted_ = false;
};

}  // namespace

TEST_F(Faults, DirFileThatDisappearsDuringTheRun) {
  board.conference(twoDirectories()).write();
  writeOldOutputs();
  display.onEvent = [&](const std::string& event) {
    // The event fires as the second directory starts, so DIR2 is gone by the time the run opens
    // it, and the run ends with 14.
    if (event == "showDirectory 1") std::remove(board.host("C:\\PCB\\CONF0\\DIR2").c_str());
  };
  EXPECT_EQ(14, runInProcess());
  EXPECT_EQ(832u, file("C:\\PCB\\CONF0\\DIR1.HDR").size());  // the earlier directory is complete
  expectOldOutputsKept();
}

TEST_F(Faults, CriticalErrorRetriedAfterTheFaultIsCleared) {
  board.conference(twoDirectories(200)).write();
  // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with EFBIG instead of killing the test
  // process.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit original{};
  ::getrlimit(RLIMIT_FSIZE, &original);
  rlimit small = original;
  small.rlim_cur = 4096;  // the list needs far more: a "full disk"
  ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &small));
  // The handler lifts the limit before answering Retry, so the retried write succeeds and exactly
  // one question is asked.
  display.onCritical = [&](const platform::CriticalErrorInfo& info) {
    EXPECT_EQ(EFBIG, info.hostErrno);
    ::setrlimit(RLIMIT_FSIZE, &original);  // the sysop makes room
    return platform::CriticalAnswer::Retry;
  };
  int code = runInProcess();
  ::setrlimit(RLIMIT_FSIZE, &original);
  EXPECT_EQ(0, code);
  EXPECT_EQ(1, display.criticalQuestions);
  std::string list = file("C:\\PCB\\ALLFILES.LST");
  // Two blocks of 722 bytes plus 2 × 200 lines of 60 bytes: 1444 + 24000 = 25444 bytes.
  EXPECT_EQ(2 * 722u + 2 * 200 * 60u, list.size());              // 60-byte entry lines
  EXPECT_EQ(std::string::npos, list.substr(0, 722).find('\0'));  // both blocks patched
  EXPECT_EQ(std::vector<std::string>{}, temporaryFiles(dir.path()));
}

TEST_F(Faults, CriticalErrorCancelledEndsWithTheWriteError) {
  board.conference(twoDirectories(200)).write();
  writeOldOutputs();
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit original{};
  ::getrlimit(RLIMIT_FSIZE, &original);
  rlimit small = original;
  small.rlim_cur = 4096;
  ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &small));
  display.onCritical = [](const platform::CriticalErrorInfo&) {
    return platform::CriticalAnswer::Cancel;
  };
  int code = runInProcess();
  ::setrlimit(RLIMIT_FSIZE, &original);
  // Cancel ends the run with the write error's number, 11.
  EXPECT_EQ(11, code);
  EXPECT_GE(display.criticalQuestions, 1);
  expectOldOutputsKept();
}

TEST_F(Faults, FullDiskWhileTheListIsWritten) {
  // A 64 KiB tmpfs mapped as F: holds the list, and 2 × 1000 entry lines of 60 bytes (120000
  // bytes) cannot fit, so the write fails on a truly full disk.
  ScopedTmpfs tmpfs(dir.path() + "/full", "size=64k");
  if (!tmpfs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  common::ConfigRecord config = testing_util::sampleConfig();
  config.setField(common::kListFilePath, "F:\\ALLFILES.LST");
  board.config(config).conference(twoDirectories(1000)).write();
  writeFile(dir.path() + "/full/ALLFILES.LST", "old list");
  board.writeDos("C:\\PCB\\DIRMENU0", "old menu");
  EXPECT_EQ(11, runInProcess({}, ";F=" + dir.path() + "/full"));
  EXPECT_EQ("old list", readFile(dir.path() + "/full/ALLFILES.LST"));
  EXPECT_EQ("old menu", file("C:\\PCB\\DIRMENU0"));
  EXPECT_EQ(std::vector<std::string>{}, temporaryFiles(dir.path()));
}

TEST_F(Faults, HeaderFileInAReadOnlyFolder) {
  ScopedTmpfs tmpfs(dir.path() + "/ro", "size=1m");
  if (!tmpfs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  BoardConference c = twoDirectories();
  c.dirs.push_back({"D:\\DIR3", {"Read-only", manyEntries(2)}});
  board.conference(c).write();
  // DIR3 is written before the remount, since afterwards nothing under /ro can be created or
  // replaced, DIR3.HDR included, so the run ends with 2.
  writeFile(dir.path() + "/ro/DIR3", readFile(board.host("C:\\PCB\\CONF0\\DIR1")));
  writeFile(dir.path() + "/ro/DIR3.HDR", "old header");
  board.writeDos("C:\\PCB\\DIRMENU0", "old menu");
  ASSERT_TRUE(tmpfs.remountReadOnly());
  EXPECT_EQ(2, runInProcess({}, ";D=" + dir.path() + "/ro"));
  EXPECT_EQ("old header", readFile(dir.path() + "/ro/DIR3.HDR"));
  EXPECT_EQ(832u, file("C:\\PCB\\CONF0\\DIR2.HDR").size());  // earlier directories complete
  EXPECT_EQ("old menu", file("C:\\PCB\\DIRMENU0"));
}

TEST_F(Faults, InterruptLeavesNoTemporaryFilesAndOldFilesIntact) {
  board.conference(twoDirectories()).write();
  writeOldOutputs();
  // DIR2 is a pipe nobody writes to yet: the run waits there, mid-conference.
  std::string fifo = board.host("C:\\PCB\\CONF0\\DIR2");
  std::remove(fifo.c_str());
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0644));
  // Opening the FIFO read-write does not block and keeps a writer attached, so the child's read
  // waits instead of seeing end of file.
  int writer = ::open(fifo.c_str(), O_RDWR);  // a writer that never writes: reads wait
  ASSERT_GE(writer, 0);
  pid_t pid = -1;
  // Its outputs are being written once DIR1's header has its temporary file.
  ASSERT_TRUE(testing_util::createdAfter(board.host("C:\\PCB\\CONF0"), ".~DIR1.HDR.", [&] {
    pid = ::fork();
    // Only the child goes on; it uses _exit so it never runs the parent's exit handlers or test
    // teardown.
    if (pid != 0) return;
    ::setenv("TALLIX_DRIVES", board.driveMapText().c_str(), 1);
    ::unsetenv("TERM");
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    ::execl(TALLIX_PATH, TALLIX_PATH, nullptr);
    ::_exit(127);
  }));
  // At least two temporary files exist when SIGINT arrives, so the final check proves that files
  // actually created were removed.
  EXPECT_GE(temporaryFiles(dir.path()).size(), 2u);
  ::kill(pid, SIGINT);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(writer);
  ASSERT_TRUE(WIFEXITED(status));
  // An interrupted run exits with 128 + SIGINT, that is 130.
  EXPECT_EQ(128 + SIGINT, WEXITSTATUS(status));
  std::remove(fifo.c_str());
  EXPECT_EQ("old menu", file("C:\\PCB\\DIRMENU0"));
  EXPECT_EQ("old list", file("C:\\PCB\\ALLFILES.LST"));
  EXPECT_EQ(std::vector<std::string>{}, temporaryFiles(dir.path()));
}
