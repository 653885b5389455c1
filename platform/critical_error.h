// Device-level failures (a full disk, an I/O error, a read-only medium) are
// first offered to the top of a stack of handlers, as DOS offered them to
// its INT 24h handler. The answer decides what the failing call does.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "platform/diagnostic.h"

namespace platform {

enum class CriticalAnswer { Ignore, Retry, Abort, Cancel };

// Exit code of a process ended by an Abort answer: distinct from every error
// number and from the window kit's 254 and 255.
inline constexpr int kCriticalAbortExitCode = 24;

struct CriticalErrorInfo {
  std::string operation;  // "reading", "writing", "opening", "closing", ...
  std::string hostPath;
  std::string dosPath;
  int hostErrno = 0;
};

// Thrown by the failing call when the answer is Abort, and carried up
// through every caller to the program's run, which throws away the files
// being written, gives the terminal back and ends with
// kCriticalAbortExitCode. The handler only answers: a handler that ended the
// process itself would leave the run's outputs and its terminal to a
// second, hidden path. `info` names the call that failed, for the sysop's
// line on standard error.
class CriticalAbort : public std::exception {
 public:
  explicit CriticalAbort(CriticalErrorInfo info) : info_(std::move(info)) {}
  const char* what() const noexcept override { return "aborted at a critical error"; }
  const CriticalErrorInfo& info() const { return info_; }
  // "writing failed on C:\PCB\DIRMENU0 (host ...): No space left on
  // device; answered Abort in the critical-error window"
  Diagnostic diagnostic() const;

 private:
  CriticalErrorInfo info_;
};

using CriticalErrorHandler = std::function<CriticalAnswer(const CriticalErrorInfo&)>;

inline constexpr int kMaxCriticalHandlers = 20;

// Returns false when the stack already holds kMaxCriticalHandlers.
bool pushCriticalErrorHandler(CriticalErrorHandler handler);
void popCriticalErrorHandler();
int criticalHandlerDepth();

// True for the errno values that DOS would have raised as critical errors.
bool isDeviceError(int hostErrno);

// Asks the top handler; with no handler the answer is Cancel (fail the call).
CriticalAnswer offerCriticalError(const CriticalErrorInfo& info);

}  // namespace platform
