// Running a child program and waiting for it: DOS's "load and execute" on the
// host. The child gets an argument vector (never a shell), this process's
// environment and standard input from /dev/null: the run is unattended, so a
// child that asks a question reads end of file instead of waiting for ever.
// The child leads a process group of its own, which is ended with it: when
// its time limit passes, and when this process ends by a signal
// (endRunningChildNow) or is killed (the kernel kills the child then).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal.h"

namespace platform {

struct ChildStatus {
  int startError = 0;     // errno when the program could not be started; 0 when it ran
  bool killed = false;    // it ran and was ended by a signal
  int code = 0;           // its exit code, or the signal's number when killed
  bool timedOut = false;  // it ran past its time limit, and its group was ended

  bool started() const { return startError == 0; }
  bool succeeded() const { return started() && !killed && !timedOut && code == 0; }
};

// How long a child may run; zero or less: no limit.
using ChildTimeLimit = std::chrono::seconds;

// Runs `hostPath` with `argv` (argv[0] included) on this process's standard
// output and standard error, and waits for it to end.
ChildStatus runChild(const std::string& hostPath, const std::vector<std::string>& argv,
                     ChildTimeLimit limit = ChildTimeLimit::zero());

// Runs `hostPath` with its standard output and standard error on a new
// pseudo-terminal of `size`, so that it writes as it would to a console, and
// hands every piece of its output to `onOutput` as it arrives, byte for byte
// (the terminal adds no CR before LF). Returns when the child has ended and
// its output is drained; output of descendants that outlive it and stay
// silent is not waited for. Without pseudo-terminals the output is read
// through a pipe instead.
ChildStatus runChildOnTerminal(const std::string& hostPath, const std::vector<std::string>& argv,
                               TerminalSize size,
                               const std::function<void(std::string_view)>& onOutput,
                               ChildTimeLimit limit = ChildTimeLimit::zero());

// How long an ended group is given to go after SIGTERM before SIGKILL.
inline constexpr std::chrono::milliseconds kChildGraceTime{1000};

// Ends the process group of the child running now, if any: SIGTERM, then,
// after kChildGraceTime or as soon as the child has gone, SIGKILL for
// whatever of the group is left. Async-signal-safe: the termination
// handlers call it before this process ends.
void endRunningChildNow();

}  // namespace platform
