// How a Prepix run ends early: one exception carrying the exit code and the
// texts, raised where the failure happens and caught at the program's one
// exit place, which writes the texts and returns the code.
#pragma once

#include <optional>
#include <string>

#include "common/input_failure.h"
#include "platform/diagnostic.h"

namespace preparer {

// Exit codes.
inline constexpr int kExitAllocation = 93;
inline constexpr int kExitTooManyDirectories = 94;
inline constexpr int kExitTooManyConferences = 95;
inline constexpr int kExitConferenceRecordSize = 96;
inline constexpr int kExitUsage = 98;
inline constexpr int kExitCannotOpen = 99;  // also a failed rename

// The run-ending failure of every program (platform/diagnostic.h), with the
// texts Prepix writes for it. Its exit code is Failure::exitCode().
struct PrepixExit : platform::Failure {
  PrepixExit(int exitCode, std::string stdoutText, std::string stderrText = {},
             platform::Diagnostic what = {})
      : Failure(exitCode, std::move(what)),
        code(exitCode),
        text(std::move(stdoutText)),
        errorText(std::move(stderrText)) {}
  // The same as exitCode(); goes once no caller reads it (one test still does).
  int code;
  std::string text;       // for standard output, written as it is
  std::string errorText;  // for the error output, written first; mostly empty
};

// Prepix's text and exit code for a failure of the shared readers, or
// nullopt for the failures Prepix lets pass (closes, the seek, record reads).
std::optional<PrepixExit> exitFor(common::InputFailure failure,
                                  const platform::Diagnostic& what = {});

// Raises exitFor(failure) when there is one; otherwise returns and the
// reader goes on.
class PrepixInputFailures : public common::InputFailureHandler {
 public:
  void fail(common::InputFailure failure, const platform::Diagnostic& what) override;
  std::string where;  // where the file being read was named, for failures that do not say
};

}  // namespace preparer
