/*
 * Keeps one process-wide stack of critical-error handlers, at most kMaxCriticalHandlers deep, and
 * hands each device failure to whichever handler is on top. A caller pushes a handler before its
 * work and pops it after. A failing call whose errno isDeviceError accepts asks offerCriticalError
 * for an answer. CriticalAbort carries the failed call's info and builds the sysop's line from it.
 */
#include "platform/critical_error.h"

#include <cerrno>
#include <vector>

namespace platform {
namespace {
// DOS kept one handler vector per process; so does this layer.
std::vector<CriticalErrorHandler>& handlerStack() {
  static std::vector<CriticalErrorHandler> stack;
  return stack;
}
}  // namespace

bool pushCriticalErrorHandler(CriticalErrorHandler handler) {
  auto& stack = handlerStack();
  // The push is refused once the limit is reached, and no older handler is dropped; the caller
  // sees false.
  if (static_cast<int>(stack.size()) >= kMaxCriticalHandlers) return false;
  stack.push_back(std::move(handler));
  return true;
}

void popCriticalErrorHandler() {
  auto& stack = handlerStack();
  if (!stack.empty()) stack.pop_back();
}

int criticalHandlerDepth() { return static_cast<int>(handlerStack().size()); }

bool isDeviceError(int hostErrno) {
  switch (hostErrno) {
    case EIO:
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EROFS:
    case ENXIO:
      return true;
    default:
      return false;
  }
}

Diagnostic CriticalAbort::diagnostic() const {
  return Diagnostic{info_.operation + " failed on",
                    info_.dosPath,
                    "host " + info_.hostPath,
                    reasonText(info_.hostErrno),
                    "answered Abort in the critical-error window",
                    {}};
}

CriticalAnswer offerCriticalError(const CriticalErrorInfo& info) {
  auto& stack = handlerStack();
  if (stack.empty()) return CriticalAnswer::Cancel;
  // Copy: a handler may push or pop while it runs.
  CriticalErrorHandler top = stack.back();
  return top(info);
}

}  // namespace platform
