// Running a child program and waiting for it: DOS's "load and execute" on the
// host. The child gets an argument vector (never a shell), this process's
// environment and standard input from /dev/null: the run is unattended, so a
// child that asks a question reads end of file instead of waiting for ever.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ChildStatus {
  int startError = 0;   // errno when the program could not be started; 0 when it ran
  bool killed = false;  // it ran and was ended by a signal
  int code = 0;         // its exit code, or the signal's number when killed

  bool started() const { return startError == 0; }
  bool succeeded() const { return started() && !killed && code == 0; }
};

struct TerminalSize {
  int rows;
  int cols;
};

// The size of the terminal this process's standard output is on, if it is one.
std::optional<TerminalSize> consoleSize();

// Runs `hostPath` with `argv` (argv[0] included) on this process's standard
// output and standard error, and waits for it to end.
ChildStatus runChild(const std::string& hostPath, const std::vector<std::string>& argv);

// Runs `hostPath` with its standard output and standard error on a new
// pseudo-terminal of `size`, so that it writes as it would to a console, and
// hands every piece of its output to `onOutput` as it arrives, byte for byte
// (the terminal adds no CR before LF). Returns when the child has ended and
// its output is drained; output of descendants that outlive it and stay
// silent is not waited for. Without pseudo-terminals the output is read
// through a pipe instead.
ChildStatus runChildOnTerminal(const std::string& hostPath, const std::vector<std::string>& argv,
                               TerminalSize size,
                               const std::function<void(std::string_view)>& onOutput);

}  // namespace platform
