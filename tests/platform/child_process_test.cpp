// The child process: its status, start failures with their errno, and the
// pseudo-terminal that carries its output byte for byte.
#include "platform/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/system_error.h"
#include "tests/support/test_util.h"

using platform::ChildStatus;
using testing_util::readFile;
using testing_util::ScopedTempDir;
using testing_util::writeFile;

namespace {

// Rows then columns of every pseudo-terminal these tests open; the terminal test expects `stty
// size` to print "12 74", so a change to either number must change that expectation too.
constexpr platform::TerminalSize kInterior{12, 74};

// Writes a "#!/bin/sh" script named `name` into `dir` and returns its path; mode 0755 makes it
// runnable, while the start-failure test passes 0644 so that exec fails with EACCES. The chmod
// result is not checked.
std::string script(const ScopedTempDir& dir, const std::string& name, const std::string& body,
                   mode_t mode = 0755) {
  std::string path = dir.path() + "/" + name;
  writeFile(path, "#!/bin/sh\n" + body + "\n");
  ::chmod(path.c_str(), mode);
  return path;
}

// The status of one run on a terminal, with every byte the terminal carried, appended in the order
// it arrived.
struct Captured {
  ChildStatus status;
  std::string output;
};

// The callback captures `c` by reference and appends each chunk to it; this works because the run
// has returned before `c` is returned. The default argv {"X"} shows that argv[0] need not match
// the file's name.
Captured onTerminal(const std::string& path, std::vector<std::string> argv = {"X"}) {
  Captured c;
  c.status = platform::runChildOnTerminal(path, argv, kInterior,
                                          [&c](std::string_view bytes) { c.output += bytes; });
  return c;
}

}  // namespace

// Each script ends by exiting or by signalling itself, and each is run with and without a
// terminal; both kinds of run must report the same `killed` and `code`. `succeeded()` must hold
// only for a plain exit 0, so "exit 255" gives killed false, code 255 and no success.
TEST(ChildProcess, StatusTellsExitCodeOrSignal) {
  struct Case {
    const char* body;
    bool killed;
    int code;
  } cases[] = {
      {"exit 0", false, 0},
      {"exit 1", false, 1},
      {"exit 255", false, 255},
      {"kill -TERM $$", true, SIGTERM},
      {"kill -KILL $$", true, SIGKILL},
  };
  ScopedTempDir dir;
  for (const auto& c : cases) {
    std::string path = script(dir, "ARC", c.body);
    for (bool terminal : {false, true}) {
      ChildStatus s = terminal ? onTerminal(path).status : platform::runChild(path, {"ARC"});
      EXPECT_TRUE(s.started()) << c.body;
      EXPECT_EQ(c.killed, s.killed) << c.body << " terminal " << terminal;
      EXPECT_EQ(c.code, s.code) << c.body << " terminal " << terminal;
      EXPECT_EQ(!c.killed && c.code == 0, s.succeeded()) << c.body;
    }
  }
}

// Each path makes exec fail in its own way: a missing file gives ENOENT; a script without execute
// bits, or a folder, gives EACCES; a runnable file that begins "MZ" and has no "#!" line gives
// ENOEXEC. Both kinds of run must report not started, with that errno in `startError`.
TEST(ChildProcess, StartFailureCarriesTheExecError) {
  ScopedTempDir dir;
  writeFile(dir.path() + "/JUNK.EXE", std::string("MZ\x90\x00\x03", 5));  // a DOS program
  ::chmod((dir.path() + "/JUNK.EXE").c_str(), 0755);
  struct Case {
    std::string path;
    int error;
    const char* text;
  } cases[] = {
      {dir.path() + "/MISSING", ENOENT, "No such file or directory"},
      {script(dir, "NOEXEC", "exit 0", 0644), EACCES, "Permission denied"},
      {dir.path(), EACCES, "Permission denied"},
      {dir.path() + "/JUNK.EXE", ENOEXEC, "Exec format error"},
  };
  for (const auto& c : cases) {
    for (bool terminal : {false, true}) {
      ChildStatus s = terminal ? onTerminal(c.path).status : platform::runChild(c.path, {"X"});
      EXPECT_FALSE(s.started()) << c.path;
      EXPECT_FALSE(s.succeeded()) << c.path;
      EXPECT_EQ(c.error, s.startError) << c.path << " terminal " << terminal;
      EXPECT_EQ(c.text, platform::systemErrorText(s.startError));
    }
  }
}

// Arguments holding a space, a variable, a glob, a separator and backquotes must reach the fake
// archiver unchanged, one per log line. The log path goes through the environment, which is set
// just before the call and removed just after, so later tests do not see it.
TEST(ChildProcess, ArgumentsArriveAsGivenWithoutAShell) {
  ScopedTempDir dir;
  std::string log = dir.path() + "/log";
  ::setenv("FAKE_ARCHIVER_LOG", log.c_str(), 1);
  ChildStatus s =
      platform::runChild(ARCHIVER_FAKE_PATH, {"PKZIP", "a b", "$HOME", "*", ";", "`x`"});
  ::unsetenv("FAKE_ARCHIVER_LOG");
  EXPECT_TRUE(s.succeeded());
  // clang-format off
  EXPECT_EQ(std::string("exec ") + ARCHIVER_FAKE_PATH + "\n"
            "PKZIP\n"
            "a b\n"
            "$HOME\n"
            "*\n"
            ";\n"
            "`x`\n",
            readFile(log));
  // clang-format on
}

TEST(ChildProcess, TerminalPassesTheBytesAsWritten) {
  ScopedTempDir dir;
  // Tab, backspace, carriage return, bell and CRLF must come back exactly. A bare "\n" arrives as
  // "\n" and not "\r\n", so the terminal does not translate newlines.
  Captured c = onTerminal(script(dir, "ARC", "printf 'a\\tb\\bc\\rd\\ne\\007f\\r\\n'"));
  EXPECT_TRUE(c.status.succeeded());
  EXPECT_EQ("a\tb\bc\rd\ne\af\r\n", c.output);
}

TEST(ChildProcess, OutputIsATerminalOfTheGivenSizeAndInputIsEmpty) {
  ScopedTempDir dir;
  // Standard output and error must both be the terminal while standard input is not. Input is at
  // its end at once, so `read` returns 1, and `stty` then reports the kInterior size.
  Captured c = onTerminal(script(dir, "ARC",
                                 "[ -t 1 ] && echo out-tty\n"
                                 "[ -t 2 ] && echo err-tty >&2\n"
                                 "[ -t 0 ] || echo in-not-tty\n"
                                 "read x; echo \"read $?\"\n"
                                 "stty -F /dev/stdout size"));
  // clang-format off
  EXPECT_EQ("out-tty\n"
            "err-tty\n"
            "in-not-tty\n"
            "read 1\n"
            "12 74\n",
            c.output);
  // clang-format on
}

TEST(ChildProcess, LongOutputArrivesWhole) {
  ScopedTempDir dir;
  // 5000 lines followed by "last" with no newline must all arrive in order, and the exit code 3
  // must still be reported after that much output.
  Captured c =
      onTerminal(script(dir, "ARC",
                        "i=0; while [ $i -lt 5000 ]; do echo \"line $i\"; i=$((i+1)); done\n"
                        "printf 'last'; exit 3"));
  std::string expected;
  for (int i = 0; i < 5000; ++i) expected += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(expected + "last", c.output);
  EXPECT_EQ(3, c.status.code);
}

TEST(ChildProcess, DescendantKeepingTheTerminalIsNotWaitedFor) {
  ScopedTempDir dir;
  // The descendant holds the terminal until the test lets it go: it waits
  // for a line on a FIFO it opens for reading and writing (so the open
  // never waits), written once the child's run has returned.
  std::string fifo = dir.path() + "/release";
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  // The backgrounded subshell keeps the terminal open after the script returns; the run must end
  // when the child exits, with only "early" captured, and must not wait for every holder of the
  // terminal.
  Captured c =
      onTerminal(script(dir, "ARC", "(read -r line <>'" + fifo + "'; echo late) &\necho early"));
  EXPECT_TRUE(c.status.succeeded());
  EXPECT_EQ("early\n", c.output);
  // O_NONBLOCK makes the open fail at once, instead of hanging the test, when no reader holds the
  // FIFO.
  int release = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (release >= 0) {  // else the descendant went with the terminal
    EXPECT_EQ(1, ::write(release, "\n", 1));
    ::close(release);
  }
}

TEST(ChildProcess, ChildStartsWithDefaultSignalHandling) {
  ScopedTempDir dir;
  // Sets SIGXFSZ to ignored for the run and puts it back afterwards; the child's SigIgn mask must
  // still show none of signals 1 to 31 ignored, so the run resets this disposition for the child.
  auto old = std::signal(SIGXFSZ, SIG_IGN);  // as the run has it
  Captured c = onTerminal(script(dir, "ARC", "grep SigIgn /proc/self/status"));
  std::signal(SIGXFSZ, old);
  // Signals 1 to 31 all at their defaults. The C library keeps 32 and 33
  // for itself, and a parent (GNU make) may have left them ignored.
  ASSERT_EQ(0u, c.output.rfind("SigIgn:\t", 0)) << c.output;
  // The hex mask after the eight characters of "SigIgn:\t"; bit n-1 stands for signal n, so
  // 0x7FFFFFFF covers signals 1 to 31 and leaves out 32 and 33.
  uint64_t ignored = std::stoull(c.output.substr(8), nullptr, 16);
  EXPECT_EQ(0u, ignored & 0x7FFFFFFFull) << c.output;
}

namespace {

// Reads a pid that a script wrote to a file; std::stoi throws if the file is empty or does not
// start with a number.
pid_t pidIn(const std::string& path) { return std::stoi(readFile(path)); }

}  // namespace

// A child past its time limit has its whole process group ended: a hanging
// one, one that ignores SIGTERM, and a descendant of either, with or
// without a terminal.
TEST(ChildProcess, TimeLimitEndsTheChildsWholeGroup) {
  struct Case {
    const char* what;
    const char* trap;
  } cases[] = {
      {"hangs", ""},
      {"ignores SIGTERM", "trap '' TERM\n"},
  };
  for (const auto& c : cases) {
    for (bool terminal : {false, true}) {
      ScopedTempDir dir;
      // The script writes its own pid and its background sleep's pid to files, then waits, so it
      // outlives the limit whether or not it ignores SIGTERM.
      std::string path =
          script(dir, "ARC",
                 std::string(c.trap) + "echo $$ > " + dir.path() +
                     "/child\nsleep 60 &\necho $! > " + dir.path() + "/descendant\nwait\nsleep 60");
      std::vector<std::string> argv{"ARC"};
      platform::ChildTimeLimit limit{1};
      ChildStatus status = terminal ? platform::runChildOnTerminal(
                                          path, argv, kInterior, [](std::string_view) {}, limit)
                                    : platform::runChild(path, argv, limit);
      EXPECT_TRUE(status.timedOut) << c.what << " terminal " << terminal;
      EXPECT_FALSE(status.succeeded()) << c.what;
      // The descendant's pid is checked too, so ending only the direct child would fail this test.
      EXPECT_TRUE(testing_util::processEnds(pidIn(dir.path() + "/child"))) << c.what;
      EXPECT_TRUE(testing_util::processEnds(pidIn(dir.path() + "/descendant"))) << c.what;
    }
  }
}

// Children that exit at once must not be marked timedOut, one on a terminal with the default limit
// and one off a terminal with a limit of 60; a non-zero exit is still not a timeout.
TEST(ChildProcess, ChildWithinItsTimeLimitIsNotTimedOut) {
  ScopedTempDir dir;
  Captured c = onTerminal(script(dir, "ARC", "echo done; exit 3"));
  EXPECT_FALSE(c.status.timedOut);
  ChildStatus s =
      platform::runChild(script(dir, "ARC2", "exit 0"), {"X"}, platform::ChildTimeLimit{60});
  EXPECT_FALSE(s.timedOut);
  EXPECT_TRUE(s.succeeded());
}
