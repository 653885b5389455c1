// Device-level failures (a full disk, an I/O error, a read-only medium) are
// first offered to the top of a stack of handlers, as DOS offered them to
// its INT 24h handler. The answer decides what the failing call does.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace platform {

enum class CriticalAnswer { Ignore, Retry, Abort, Cancel };

// Exit code of a process ended by an Abort answer: distinct from every error
// number and from the window kit's 254 and 255.
inline constexpr int kCriticalAbortExitCode = 24;

// Thrown by the failing call when the answer is Abort and the handler did not
// end the process itself: the program's main ends with
// kCriticalAbortExitCode, after the files being written were thrown away.
class CriticalAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "aborted at a critical error"; }
};

struct CriticalErrorInfo {
  std::string operation;  // "reading", "writing", "opening", "closing", ...
  std::string hostPath;
  std::string dosPath;
  int hostErrno = 0;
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
