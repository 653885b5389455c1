// How outputs replace the board's files: a fault at any write, rename or open
// leaves every old file whole and no temporary file; links are written
// through; pipes, sockets and disks are refused without waiting; a killed
// run's temporary files go with the next run; two runs on one board take
// turns.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <thread>

#include "counter/run_driver.h"
#include "platform/board_lock.h"
#include "platform/critical_error.h"
#include "platform/dos_file.h"
#include "preparer/console.h"
#include "preparer/prepix_failures.h"
#include "preparer/prepix_run.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/program_runs.h"
#include "tests/support/recording_display.h"
#include "tests/support/string_console.h"
#include "tests/support/test_util.h"

using testing_util::BoardBuilder;
using testing_util::BoardConference;
using testing_util::Child;
using testing_util::dosText;
using testing_util::fileEntry;
using testing_util::readFile;
using testing_util::temporaryFiles;
using testing_util::writeFile;

namespace {

constexpr size_t kHdrSize = 832;    // the 822-byte block with CR LF line ends
constexpr size_t kListBlock = 722;  // each directory's block in the list
constexpr size_t kEntryLine = 60;   // one fileEntry() line with CR LF

std::string entries(int count) { return testing_util::fileEntries(count); }

BoardConference conference(int number, int dirs, int entryCount) {
  return testing_util::numberedConference(number, dirs, entryCount);
}

// One conference of two directories, with old outputs to keep.
class OutputCommit : public ::testing::Test {
 protected:
  testing_util::ScopedTempDir dir;
  BoardBuilder board{dir.path()};
  testing_util::RecordingDisplay display;
  testing_util::FaultyFileSystem fs;

  void SetUp() override {
    board.conference(conference(0, 2, 3)).write();
    resetOutputs();
  }
  void resetOutputs() {
    for (const auto& t : temporaryFiles(dir.path())) std::remove(t.c_str());
    for (const char* hdr : {"C:\\PCB\\CONF0\\DIR1.HDR", "C:\\PCB\\CONF0\\DIR2.HDR"})
      std::remove(board.host(hdr).c_str());
    board.writeDos("C:\\PCB\\DIRMENU0", "old menu");
    board.writeDos("C:\\PCB\\ALLFILES.LST", "old list");
    board.writeDos("C:\\PCB\\CONF0\\DIR1.HDR", "old header 1");
    board.writeDos("C:\\PCB\\CONF0\\DIR2.HDR", "old header 2");
  }
  int runInProcess() {
    auto drives = platform::DosDrives::fromMapText(board.driveMapText(), dir.path());
    drives.useFileSystem(fs);
    counter::RunContext context{drives, display, display, std::tm{}};
    return counter::run({}, context);
  }
  std::string file(const std::string& dosPath) { return readFile(board.host(dosPath)); }
};

// Every write of a run fails in turn, as a disk that fills up there would:
// the run ends with its error and no output is half replaced. Which outputs
// were already complete depends on where; each is whole, old or new.
TEST_F(OutputCommit, FullDiskAtEveryWriteLeavesEachOutputOldOrWhole) {
  ASSERT_EQ(0, runInProcess());
  const int writes = fs.writes;
  ASSERT_GT(writes, 3);
  for (int n = 1; n <= writes; ++n) {
    SCOPED_TRACE("write " + std::to_string(n));
    resetOutputs();
    fs.clearFaults();
    fs.failWrite = n;
    fs.diskFull = true;
    int code = runInProcess();
    EXPECT_TRUE(code == 11 || code == 4) << code;
    std::string menu = file("C:\\PCB\\DIRMENU0");
    EXPECT_TRUE(menu == "old menu" || menu.ends_with("\r\n\r\n")) << menu;
    EXPECT_EQ("old list", file("C:\\PCB\\ALLFILES.LST"));  // committed last of all
    for (const char* hdr : {"C:\\PCB\\CONF0\\DIR1.HDR", "C:\\PCB\\CONF0\\DIR2.HDR"}) {
      std::string h = file(hdr);
      EXPECT_TRUE(h.rfind("old header", 0) == 0 || h.size() == kHdrSize) << hdr << ": " << h;
    }
    EXPECT_EQ(std::vector<std::string>{}, temporaryFiles(dir.path()));
  }
}

struct FaultCase {
  const char* name;
  std::function<void(testing_util::FaultyFileSystem&, testing_util::RecordingDisplay&)> arrange;
  int exitCode;
};

// One fault at the second directory's header file; the first header is
// complete, the second keeps its old content, nothing temporary is left.
TEST_F(OutputCommit, FaultAtTheSecondHeaderKeepsItsOldFile) {
  const FaultCase cases[] = {
      // A write failing, the critical error answered Ignore: passed as done,
      // but the file with the hole never replaces the old one.
      {"ignored write",
       [](auto& fs, auto& d) {
         fs.failWriteTo = "DIR2.HDR.";
         d.answer = platform::CriticalAnswer::Ignore;
       },
       4},
      {"full disk", [](auto& fs, auto&) { fs.failWriteTo = "DIR2.HDR."; }, 11},
      // Abort: unwound to the run, which ends with its own code, the
      // unfinished files thrown away.
      {"aborted",
       [](auto& fs, auto& d) {
         fs.failWriteTo = "DIR2.HDR.";
         d.answer = platform::CriticalAnswer::Abort;
       },
       platform::kCriticalAbortExitCode},
      {"rename fails", [](auto& fs, auto&) { fs.failRenameTo = "DIR2.HDR"; }, 4},
      {"temporary file cannot be created", [](auto& fs, auto&) { fs.failOpenOf = "DIR2.HDR."; }, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    resetOutputs();
    fs.clearFaults();
    display.answer = platform::CriticalAnswer::Cancel;
    c.arrange(fs, display);
    EXPECT_EQ(c.exitCode, runInProcess());
    EXPECT_EQ("old header 2", file("C:\\PCB\\CONF0\\DIR2.HDR"));
    EXPECT_EQ("old menu", file("C:\\PCB\\DIRMENU0"));
    EXPECT_EQ("old list", file("C:\\PCB\\ALLFILES.LST"));
    EXPECT_EQ(std::vector<std::string>{}, temporaryFiles(dir.path()));
  }
}

// Tallix's own writes on the archive are the run's: a full disk while the
// copy for the archiver is made, or a rename of the finished copy that
// fails, is offered to the critical-error window and then ends the run
// with the run's number for writes (11) or for putting a file in place (4),
// the archive as it was. Only the archiver's own failures leave the run 0.
TEST_F(OutputCommit, FaultsOnTheArchiveCopyAreTheRunsFailures) {
  testing_util::ScopedTempDir bin;
  writeFile(bin.path() + "/PKZIP", "#!/bin/sh\nprintf 'list\\n' >> \"$2\"\n");
  ASSERT_EQ(0, ::chmod((bin.path() + "/PKZIP").c_str(), 0755));
  std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin.path() + ":/usr/bin:/bin").c_str(), 1);
  struct Case {
    const char* name;
    std::function<void(testing_util::FaultyFileSystem&, testing_util::RecordingDisplay&)> arrange;
    int exitCode;
    int asked;
    const char* archive;
  };
  const Case cases[] = {
      {"no fault", [](auto&, auto&) {}, 0, 0, "old archive\nlist\n"},
      {"full disk during the copy", [](auto& fs, auto&) { fs.failWriteTo = ".tmp/ALLFILES.ZIP"; },
       11, 1, "old archive\n"},
      {"full disk during the copy, ignored",
       [](auto& fs, auto& d) {
         fs.failWriteTo = ".tmp/ALLFILES.ZIP";
         d.answer = platform::CriticalAnswer::Ignore;
       },
       11, 1, "old archive\n"},
      {"full disk during the copy, aborted",
       [](auto& fs, auto& d) {
         fs.failWriteTo = ".tmp/ALLFILES.ZIP";
         d.answer = platform::CriticalAnswer::Abort;
       },
       platform::kCriticalAbortExitCode, 1, "old archive\n"},
      {"full disk during the copy, retried after room is made",
       [](auto& fs, auto& d) {
         fs.failWriteTo = ".tmp/ALLFILES.ZIP";
         // A sysop freeing room before Retry.
         d.onCritical = [&fs](const platform::CriticalErrorInfo&) {
           fs.clearFaults();
           return platform::CriticalAnswer::Retry;
         };
       },
       0, 1, "old archive\nlist\n"},
      {"the finished copy cannot be renamed",
       [](auto& fs, auto&) { fs.failRenameTo = "/ALLFILES.ZIP"; }, 4, 1, "old archive\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    resetOutputs();
    board.writeDos("C:\\PCB\\ALLFILES.ZIP", "old archive\n");
    fs.clearFaults();
    display.answer = platform::CriticalAnswer::Cancel;
    display.criticalQuestions = 0;
    display.onCritical = nullptr;
    c.arrange(fs, display);
    EXPECT_EQ(c.exitCode, runInProcess());
    EXPECT_EQ(c.asked, display.criticalQuestions);
    EXPECT_EQ(c.archive, file("C:\\PCB\\ALLFILES.ZIP"));
    EXPECT_EQ(std::vector<std::string>{}, temporaryFiles(dir.path()));
  }
  ::setenv("PATH", savedPath.c_str(), 1);
}

TEST_F(OutputCommit, ReadOnlyHeaderIsRefusedAndKept) {
  ::chmod(board.host("C:\\PCB\\CONF0\\DIR2.HDR").c_str(), 0444);
  EXPECT_EQ(2, runInProcess());
  EXPECT_EQ("old header 2", file("C:\\PCB\\CONF0\\DIR2.HDR"));
  EXPECT_EQ(kHdrSize, file("C:\\PCB\\CONF0\\DIR1.HDR").size());
  EXPECT_EQ(std::vector<std::string>{}, temporaryFiles(dir.path()));
}

// A sysop links a menu and a header into a web folder: the links stay and
// their targets get the new content.
TEST_F(OutputCommit, LinksAreWrittenThrough) {
  testing_util::makeDirs(dir.path() + "/web");
  writeFile(dir.path() + "/web/menu0.txt", "old menu");
  writeFile(dir.path() + "/web/dir1.hdr", "old header 1");
  for (auto [link, target] : {std::pair{"C:\\PCB\\DIRMENU0", "../web/menu0.txt"},
                              std::pair{"C:\\PCB\\CONF0\\DIR1.HDR", "../../web/dir1.hdr"}}) {
    std::remove(board.host(link).c_str());
    ASSERT_EQ(0, ::symlink(target, board.host(link).c_str()));
  }
  EXPECT_EQ(0, runInProcess());
  struct stat st;
  ASSERT_EQ(0, ::lstat(board.host("C:\\PCB\\DIRMENU0").c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(0, ::lstat(board.host("C:\\PCB\\CONF0\\DIR1.HDR").c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_NE(std::string::npos, readFile(dir.path() + "/web/menu0.txt").find("Conference Totals:"));
  EXPECT_EQ(kHdrSize, readFile(dir.path() + "/web/dir1.hdr").size());
  EXPECT_EQ(std::vector<std::string>{}, temporaryFiles(dir.path()));
}

// Outputs that are not ordinary files: refused (error 2) without waiting in
// open(), except character devices such as /dev/null.
TEST_F(OutputCommit, NonOrdinaryOutputs) {
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> make;  // false: cannot be made here
    int exitCode;
    const char* reason;  // on standard error, after the DOS and the host path
  };
  const Case cases[] = {
      {"dangling link", [](const std::string& p) { return ::symlink("NOWHERE", p.c_str()) == 0; },
       2, "dangling symbolic link"},
      {"pipe", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, 2,
       "a pipe, not an ordinary file"},
      {"socket",
       [](const std::string& p) {
         int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         if (p.size() >= sizeof addr.sun_path) return false;
         std::strcpy(addr.sun_path, p.c_str());
         bool made = ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
         ::close(s);
         return made;
       },
       2, "a socket, not an ordinary file"},
      {"block device",
       [](const std::string& p) {
         return ::mknod(p.c_str(), S_IFBLK | 0600, makedev(7, 200)) == 0;
       },
       2, "a disk device, not an ordinary file"},
      {"link to /dev/null",
       [](const std::string& p) { return ::symlink("/dev/null", p.c_str()) == 0; }, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    resetOutputs();
    std::string hdr = board.host("C:\\PCB\\CONF0\\DIR2.HDR");
    std::remove(hdr.c_str());
    if (!c.make(hdr)) {
      std::cout << "skipped: " << c.name << " cannot be made here\n";
      continue;
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.exitCode, runInProcess());
    std::string err = testing::internal::GetCapturedStderr();
    if (*c.reason) {
      EXPECT_EQ("tallix: cannot write header file C:\\PCB\\CONF0\\DIR2.HDR (host " + hdr +
                    "): " + c.reason + "\n",
                err);
    }
    struct stat st;
    EXPECT_EQ(0, ::lstat(hdr.c_str(), &st));  // still there, still what it was
    EXPECT_FALSE(S_ISREG(st.st_mode));
    std::remove(hdr.c_str());
  }
}

// A failing run puts in what it finished, and all of it before it lets go
// of the board: a run waiting for the board never sees a rename of another
// run's after it has taken over.
TEST_F(OutputCommit, FailingRunRenamesNothingAfterLettingGoOfTheBoard) {
  std::remove(board.host("C:\\PCB\\CONF0\\DIR2").c_str());  // error 14 there
  fs.clearFaults();
  EXPECT_EQ(14, runInProcess());
  std::vector<std::string> calls = fs.calls();
  size_t lastRename = 0, unlock = 0, renames = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].rfind("rename ", 0) == 0) {
      lastRename = i;
      ++renames;
    }
    if (calls[i].rfind("unlock ", 0) == 0) unlock = i;
  }
  EXPECT_EQ(1u, renames);  // DIR1's header, finished before the failure
  EXPECT_GT(unlock, lastRename);
  EXPECT_EQ(kHdrSize, file("C:\\PCB\\CONF0\\DIR1.HDR").size());
  EXPECT_EQ("old menu", file("C:\\PCB\\DIRMENU0"));
  EXPECT_EQ("old list", file("C:\\PCB\\ALLFILES.LST"));
}

// Under the board lock every leftover of ours goes, whatever process id it
// names: a killed container run's 1 (alive here, as init), this run's own
// id (the same id after a reboot), a live parent's, a gone one's; and a
// killed archiving run's scratch folder with the copy in it.
TEST_F(OutputCommit, TemporaryFilesOfKilledRunsGoWithTheNextRun) {
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string conf = board.host("C:\\PCB\\CONF0");
  const std::string pcb = board.host("C:\\PCB");
  std::vector<std::string> leftovers;
  for (long pid : {long{gone}, 1L, long{::getpid()}, long{::getppid()}})
    leftovers.push_back(conf + "/.~DIR1.HDR." + std::to_string(pid) + ".0.tmp");
  leftovers.push_back(pcb + "/.~DIRMENU0.1.3.tmp");
  for (const auto& path : leftovers) writeFile(path, "partial");
  const std::string scratch = pcb + "/.~ALLFILES.ZIP.1.24.tmp";
  testing_util::makeDirs(scratch);
  writeFile(scratch + "/ALLFILES.ZIP", "a whole copy");
  writeFile(scratch + "/zi0001", "");
  const std::string other = conf + "/.~notes.tmp";
  writeFile(other, "the sysop's");
  EXPECT_EQ(0, runInProcess());
  for (const auto& path : leftovers) EXPECT_FALSE(testing_util::fileExists(path)) << path;
  EXPECT_FALSE(testing_util::fileExists(scratch));
  EXPECT_TRUE(testing_util::fileExists(other));  // not of our pattern
}

// A folder reached by two spellings (the drive's root a link, a menu linked
// to a file beside it, whose target is spelt from the real root) is tidied
// once, before the run's first write there: the combined list the run is
// writing in it meanwhile stays.
TEST_F(OutputCommit, FolderSpeltTwoWaysIsTidiedOnce) {
  ASSERT_EQ(0, ::symlink(".", (dir.path() + "/c").c_str()));
  const std::string menu = board.host("C:\\PCB\\DIRMENU0");
  std::remove(menu.c_str());
  writeFile(board.host("C:\\PCB\\MENU0.TXT"), "old menu");
  ASSERT_EQ(0, ::symlink("MENU0.TXT", menu.c_str()));
  auto drives = platform::DosDrives::fromMapText("C=" + dir.path() + "/c", dir.path() + "/c");
  drives.useFileSystem(fs);
  counter::RunContext context{drives, display, display, std::tm{}};
  EXPECT_EQ(0, counter::run({}, context));
  EXPECT_NE(std::string::npos, file("C:\\PCB\\MENU0.TXT").find("Conference Totals:"));
  EXPECT_NE("old list", file("C:\\PCB\\ALLFILES.LST"));
  EXPECT_EQ(std::vector<std::string>{}, temporaryFiles(dir.path()));
}

// A program that writes without the board lock (tallixcfg) cannot tell a
// leftover from a file a run is writing now, in this PID namespace or
// another: it removes none.
TEST_F(OutputCommit, WithoutTheBoardLockNoLeftoverIsRemoved) {
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string pcb = board.host("C:\\PCB");
  const std::string leftover = pcb + "/.~TALLIX.INI." + std::to_string(gone) + ".0.tmp";
  writeFile(leftover, "partial");
  auto drives = platform::DosDrives::fromMapText(board.driveMapText(), dir.path());
  auto ini = platform::DosFile::openReplacing(drives, "C:\\PCB\\TALLIX.INI",
                                              platform::OpenMode::WriteBinary);
  ASSERT_TRUE(ini);
  ASSERT_TRUE(ini->write("[run]\r\n"));
  ASSERT_TRUE(ini->commit());
  EXPECT_EQ("[run]\r\n", file("C:\\PCB\\TALLIX.INI"));
  EXPECT_TRUE(testing_util::fileExists(leftover));
}

// prepix checks every write and the close of its temp file: a full disk is
// exit 99 naming the file, with the DIR file, the old companion and no temp
// file left. A failing rename keeps the old companion too, and removes the
// temp file.
TEST(PrepixCommit, FaultsKeepTheOldCompanion) {
  struct Case {
    const char* name;
    std::function<void(testing_util::FaultyFileSystem&)> arrange;
    std::string out;  // after the title and byline
    std::string err;
    bool tempLeft;
  };
  const std::string dirText = "  Head\r\n" + entries(2);
  // Not a terminal: the progress line ends with a line end.
  const std::string progress = "Processing: C:\\PCB\\CONF0\\DIR1" + std::string(18, ' ') + "\n";
  const Case cases[] = {
      {"full disk", [](auto& fs) { fs.failWriteTo = "$_$"; },
       progress + "\n\nCannot write C:\\PCB\\$_$.$$$\n", "prepix: ", false},
      {"rename fails", [](auto& fs) { fs.failRenameTo = "DIR1.TLX"; },
       progress + "\n\nPrepix was attempting to rename C:\\PCB\\$_$.$$$ to C:\\PCB\\CONF0\\DIR1.TLX"
                  "\n\nABORTING... please write down the message you see above,\n"
                  "and notify the author, Brannoc.  Thanks...\n\n\n",
       "There was a problem renaming the temp file : Error 5\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_util::ScopedTempDir dir;
    BoardBuilder board(dir.path());
    board.conference(conference(0, 1, 2)).write();
    board.writeDos("C:\\PCB\\CONF0\\DIR1", dirText);
    board.writeDos("C:\\PCB\\CONF0\\DIR1.TLX", "old companion");
    testing_util::FaultyFileSystem fs;
    c.arrange(fs);
    auto drives = platform::DosDrives::fromMapText(board.driveMapText(), dir.path());
    drives.useFileSystem(fs);
    testing_util::StringConsole console;
    int code = 0;
    try {
      preparer::runPrepix({}, drives, console);
    } catch (const preparer::PrepixExit& exit) {
      code = exit.exitCode();
      console.out(exit.text);
      console.err(exit.errorText);
      if (!exit.diagnostic().operation.empty())
        console.err(platform::diagnosticText("prepix", exit.diagnostic()));
    }
    EXPECT_EQ(99, code);
    std::string head = std::string(preparer::kTitle) + preparer::kByline + "\n\n";
    EXPECT_EQ(head + c.out, console.outText);
    EXPECT_EQ(c.err, console.errText.substr(0, c.err.size()));
    EXPECT_EQ("old companion", readFile(board.host("C:\\PCB\\CONF0\\DIR1.TLX")));
    EXPECT_EQ(dirText, readFile(board.host("C:\\PCB\\CONF0\\DIR1")));
    EXPECT_EQ(c.tempLeft, testing_util::fileExists(board.host("C:\\PCB\\$_$.$$$")));
  }
}

using KilledRuns = testing_util::BoardRuns;

// Killed at many points of a run: every output is afterwards its old content
// or its complete new content, and the next run leaves no temporary file.
TEST_F(KilledRuns, KillAtRandomPointsLeavesOldOrNewOutputs) {
  const int dirs = 40, entryCount = 200;
  board.conference(conference(0, dirs, entryCount)).conference(conference(1, dirs, entryCount));
  board.write();
  std::vector<std::string> outputs{"C:\\PCB\\DIRMENU0", "C:\\PCB\\DIRMENU1",
                                   "C:\\PCB\\ALLFILES.LST"};
  for (int n : {0, 1})
    for (int d = 1; d <= dirs; ++d)
      outputs.push_back("C:\\PCB\\CONF" + std::to_string(n) + "\\DIR" + std::to_string(d) + ".HDR");
  for (const auto& o : outputs) board.writeDos(o, "old");
  const std::vector<std::string> boardFiles = testing_util::treeFiles(dir.path());
  const size_t listSize = 2 * dirs * (kListBlock + entryCount * kEntryLine);

  std::mt19937 random(12);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    {
      Child run(TALLIX_PATH, dir.path(), env());
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 150000));
      ::kill(run.pid(), SIGKILL);
      run.wait();
    }
    for (const auto& o : outputs) {
      std::string content = file(o);
      if (content == "old") continue;
      if (o.ends_with(".HDR")) {
        EXPECT_EQ(kHdrSize, content.size()) << o;
      } else if (o.ends_with(".LST")) {
        EXPECT_EQ(listSize, content.size()) << o;
        EXPECT_EQ(std::string::npos, content.find('\0')) << o;  // every block patched
      } else {
        EXPECT_NE(std::string::npos, content.find("Conference Totals:")) << o;
        EXPECT_TRUE(content.ends_with("\r\n\r\n")) << o;
      }
    }
  }
  EXPECT_EQ(0, testing_util::runProgram(TALLIX_PATH, {}, dir.path(), envMap("60"), 120).exitCode);
  EXPECT_EQ(std::vector<std::string>{}, temporaryFiles(dir.path()));
  // Between runs the board holds its own files and the outputs, nothing else.
  EXPECT_EQ(boardFiles, testing_util::treeFiles(dir.path()));
}

}  // namespace
