#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// While the child runs, its end is looked for between waits for output.
constexpr int kPollMs = 50;
// Once it has ended, output still on its way is read until the terminal
// reports that nobody holds it any more, or until it stays silent this long
// (a descendant kept it open).
constexpr int kDrainMs = 200;

// The child running now (its pid is also its process group's id), for the
// termination handlers; 0 while none runs.
volatile sig_atomic_t gRunningChild = 0;

// Forgets the running child once it has been waited for; startChild sets it.
class RunningChildScope {
 public:
  RunningChildScope() = default;
  ~RunningChildScope() { gRunningChild = 0; }
  RunningChildScope(const RunningChildScope&) = delete;
  RunningChildScope& operator=(const RunningChildScope&) = delete;
};

void sleepMilliseconds(long ms) {
  struct timespec pause {
    0, ms * 1000000L
  };
  ::nanosleep(&pause, nullptr);
}

// Whether the child has ended, without reaping it: while it is a zombie its
// process group's id cannot be given to another group.
bool hasEnded(pid_t pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return true;
  return info.si_pid == pid;
}

// SIGTERM to the group, a grace time to go, then SIGKILL to what is left of
// it: an archiver that ignores SIGTERM, or a descendant that outlives it,
// ends all the same. Async-signal-safe.
void endGroup(pid_t pid) {
  // Before its setsid() the child is not yet its group's leader.
  if (::kill(-pid, SIGTERM) != 0) ::kill(pid, SIGTERM);
  constexpr long kStepMs = 10;
  for (long waited = 0; waited < kChildGraceTime.count() && !hasEnded(pid); waited += kStepMs)
    sleepMilliseconds(kStepMs);
  if (::kill(-pid, SIGKILL) != 0) ::kill(pid, SIGKILL);
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() { reset(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Where the child's standard output and standard error go: the parent reads
// `reader`; the child gets `writer` (not close-on-exec, so it survives into
// the child; the parent closes its copy after the fork).
struct OutputChannel {
  FileDescriptor reader;
  FileDescriptor writer;
};

bool openTerminalChannel(OutputChannel& channel, TerminalSize size) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return false;
  channel.reader.reset(master);
  char name[128];
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
      ::ptsname_r(master, name, sizeof name) != 0)
    return false;
  int slave = ::open(name, O_RDWR | O_NOCTTY);
  if (slave < 0) return false;
  channel.writer.reset(slave);
  // The child's bytes arrive as it wrote them: no CR added before LF.
  struct termios modes;
  if (::tcgetattr(slave, &modes) == 0) {
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    ::tcsetattr(slave, TCSANOW, &modes);
  }
  struct winsize ws {};
  ws.ws_row = static_cast<unsigned short>(size.rows > 0 ? size.rows : 1);
  ws.ws_col = static_cast<unsigned short>(size.cols > 0 ? size.cols : 1);
  ::ioctl(slave, TIOCSWINSZ, &ws);
  return true;
}

bool openPipeChannel(OutputChannel& channel) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  channel.reader.reset(fds[0]);
  channel.writer.reset(fds[1]);
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  return true;
}

// The child starts with default signal handling and nothing blocked: what
// this process ignores (SIGXFSZ, for one) is not the archiver's business.
// Defaults first: a termination signal held back over the fork then ends
// the child rather than running our handler in it.
void resetSignals() {
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) ::signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Holds back the termination signals while a child is forked, so that a
// signal's handler always finds the child it has to end.
class TerminationSignalsHeld {
 public:
  TerminationSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, sig);
    ::sigprocmask(SIG_BLOCK, &held, &saved_);
  }
  ~TerminationSignalsHeld() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
  TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

// In the forked child: set up its standard files and exec. On failure the
// errno goes back through the close-on-exec pipe.
[[noreturn]] void execInChild(const char* hostPath, char* const* argv, int outputFd,
                              bool ownSession, pid_t parent, int errorPipe) {
  resetSignals();
  // Its own session, without a controlling terminal: a child that opens
  // /dev/tty to ask a question fails instead of drawing over our screen.
  // Either way a process group of its own, which we end with it.
  if (ownSession)
    ::setsid();
  else
    ::setpgid(0, 0);
  // Killed when we are, since no handler of ours can end it then.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(128 + SIGKILL);
  int in = ::open("/dev/null", O_RDONLY);
  if (in > 0) {
    ::dup2(in, STDIN_FILENO);
    ::close(in);
  }
  if (outputFd >= 0) {
    ::dup2(outputFd, STDOUT_FILENO);
    ::dup2(outputFd, STDERR_FILENO);
    if (outputFd > STDERR_FILENO) ::close(outputFd);
  }
  ::execv(hostPath, argv);
  int error = errno;
  ssize_t ignored = ::write(errorPipe, &error, sizeof error);
  (void)ignored;
  ::_exit(127);
}

std::vector<char*> argumentVector(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

ChildStatus statusOf(int waitStatus) {
  ChildStatus status;
  if (WIFSIGNALED(waitStatus)) {
    status.killed = true;
    status.code = WTERMSIG(waitStatus);
  } else if (WIFEXITED(waitStatus)) {
    status.code = WEXITSTATUS(waitStatus);
  }
  return status;
}

// Blocks until the child has ended; its wait status.
int waitForChild(pid_t pid) {
  int waitStatus = 0;
  while (::waitpid(pid, &waitStatus, 0) < 0) {
    if (errno != EINTR) return 0;  // already reaped by someone else: nothing to report
  }
  return waitStatus;
}

// When a child's time is up; unset for no limit.
class Deadline {
 public:
  explicit Deadline(ChildTimeLimit limit)
      : set_(limit > ChildTimeLimit::zero()), at_(Clock::now() + limit) {}
  bool set() const { return set_; }
  bool passed() const { return set_ && Clock::now() >= at_; }
  // Milliseconds left, at most `cap`; `cap` without a limit.
  int millisecondsLeft(int cap) const {
    if (!set_) return cap;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at_ - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, cap));
  }

 private:
  bool set_;
  Clock::time_point at_;
};

// Waits, without reaping it, until the child has ended (true) or the
// deadline has passed (false). A pidfd wakes us the moment it ends; without
// one the child is looked at every 50 ms.
bool waitUntil(pid_t pid, const Deadline& deadline) {
  constexpr int kStepMs = 50;
  FileDescriptor pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  while (!hasEnded(pid)) {
    if (deadline.passed()) return false;
    int wait = deadline.millisecondsLeft(pidfd.get() >= 0 ? 60000 : kStepMs);
    if (pidfd.get() >= 0) {
      struct pollfd p {
        pidfd.get(), POLLIN, 0
      };
      ::poll(&p, 1, std::max(wait, 1));
    } else {
      sleepMilliseconds(std::max(wait, 1));
    }
  }
  return true;
}

// Forks and execs; returns the child's pid, or -1 with `startError` set
// (the child, if any, already reaped). The child is the running child from
// the fork on.
pid_t startChild(const std::string& hostPath, const std::vector<std::string>& argv, int outputFd,
                 bool ownSession, int& startError) {
  std::vector<char*> args = argumentVector(argv);
  int errorPipe[2];
  if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
    startError = errno;
    return -1;
  }
  FileDescriptor errorReader(errorPipe[0]), errorWriter(errorPipe[1]);
  // What this process has buffered comes before anything the child writes.
  std::fflush(nullptr);
  pid_t parent = ::getpid();
  pid_t pid;
  {
    TerminationSignalsHeld held;
    pid = ::fork();
    if (pid < 0) {
      startError = errno;
      return -1;
    }
    if (pid == 0)
      execInChild(hostPath.c_str(), args.data(), outputFd, ownSession, parent, errorPipe[1]);
    // Its group exists before any signal of ours can look for it (setsid
    // makes its own, and would fail on a group made here).
    if (!ownSession) ::setpgid(pid, pid);
    gRunningChild = pid;
  }

  errorWriter.reset();
  int error = 0;
  ssize_t n;
  while ((n = ::read(errorReader.get(), &error, sizeof error)) < 0 && errno == EINTR) {
  }
  if (n == static_cast<ssize_t>(sizeof error)) {
    waitForChild(pid);
    gRunningChild = 0;
    startError = error;
    return -1;
  }
  return pid;
}

// Reads what is there; true once the channel is at its end (EOF, or EIO
// from a terminal that no process holds any more).
bool readAvailable(int fd, const std::function<void(std::string_view)>& onOutput) {
  char buf[4096];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      onOutput(std::string_view(buf, static_cast<size_t>(n)));
      continue;
    }
    if (n == 0) return true;
    if (errno == EINTR) continue;
    return errno != EAGAIN && errno != EWOULDBLOCK;
  }
}

// Passes the child's output on until it has ended and its output is drained.
// A child still running at the deadline has its group ended (`timedOut`).
int pumpOutput(pid_t pid, int fd, const std::function<void(std::string_view)>& onOutput,
               const Deadline& deadline, bool& timedOut) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  bool ended = false, drained = false;
  int waitStatus = 0;
  while (!(ended && drained)) {
    if (!drained) {
      struct pollfd p {
        fd, POLLIN, 0
      };
      int ready = ::poll(&p, 1, ended ? kDrainMs : kPollMs);
      if (ready > 0)
        drained = readAvailable(fd, onOutput);
      else if (ready == 0)
        drained = ended;
      else if (errno != EINTR)
        drained = true;
    }
    if (!ended) {
      // Out of time, or silent for good and left only to end.
      if (deadline.passed() || (drained && !waitUntil(pid, deadline))) {
        endGroup(pid);
        timedOut = true;
      }
      if (timedOut || drained) {
        waitStatus = waitForChild(pid);
        ended = true;
      } else {
        pid_t w = ::waitpid(pid, &waitStatus, WNOHANG);
        if (w == pid || (w < 0 && errno != EINTR)) ended = true;
      }
    }
  }
  return waitStatus;
}

}  // namespace

ChildStatus runChild(const std::string& hostPath, const std::vector<std::string>& argv,
                     ChildTimeLimit limit) {
  ChildStatus status;
  RunningChildScope running;
  pid_t pid = startChild(hostPath, argv, -1, false, status.startError);
  if (pid < 0) return status;
  Deadline deadline(limit);
  if (!deadline.set()) return statusOf(waitForChild(pid));
  if (!waitUntil(pid, deadline)) {
    endGroup(pid);
    ChildStatus ended = statusOf(waitForChild(pid));
    ended.timedOut = true;
    return ended;
  }
  return statusOf(waitForChild(pid));
}

ChildStatus runChildOnTerminal(const std::string& hostPath, const std::vector<std::string>& argv,
                               TerminalSize size,
                               const std::function<void(std::string_view)>& onOutput,
                               ChildTimeLimit limit) {
  ChildStatus status;
  OutputChannel channel;
  if (!openTerminalChannel(channel, size)) {
    channel.reader.reset();
    channel.writer.reset();
    if (!openPipeChannel(channel)) {
      status.startError = errno;
      return status;
    }
  }
  RunningChildScope running;
  pid_t pid = startChild(hostPath, argv, channel.writer.get(), true, status.startError);
  // Only the child holds the writing end now, so its end shows as the end of
  // the output.
  channel.writer.reset();
  if (pid < 0) return status;
  bool timedOut = false;
  status = statusOf(pumpOutput(pid, channel.reader.get(), onOutput, Deadline(limit), timedOut));
  status.timedOut = timedOut;
  return status;
}

void endRunningChildNow() {
  pid_t pid = gRunningChild;
  if (pid > 0) endGroup(pid);
}

}  // namespace platform
