// Tallix's error numbers, their messages, and the number each input failure
// ends a run with.
#pragma once

#include <string>
#include <string_view>

#include "common/input_failure.h"
#include "common/settings_file.h"
#include "platform/diagnostic.h"

namespace counter {

enum ErrorNumber : int {
  kErrOpening = 2,
  kErrOpeningPcboardDat = 3,
  kErrClosing = 4,
  kErrReading = 5,
  kErrTooManyConferences = 6,
  kErrTooManyDirectories = 7,
  kErrSeek = 9,
  kErrWriting = 11,
  kErrOpeningCnames = 12,
  kErrOpeningDirList = 13,
  kErrOpeningDirFile = 14,
  kErrAllocDirList = 15,
  kErrAllocCnames = 16,
  kErrSettings = 17,  // TALLIX.INI refused; nothing has been written
  // Any other allocation that fails; the number and text the screen kit
  // gives when it finds too little memory at start.
  kErrNoMemory = 254,
};

// Exit code of tallix when TALLIX_DRIVES is malformed: EX_CONFIG of
// <sysexits.h>. Not the other programs' 1, which --audit gives for
// differences found.
inline constexpr int kDriveMapExitCode = 78;

// The fixed message of an error number ("Error Opening Config File!", ...).
std::string_view errorMessage(int number);

// A run-ending failure: the error number (the exit code, and the index of
// the fixed message) and what went wrong for the diagnostic line.
class RunError : public platform::Failure {
 public:
  explicit RunError(int number, platform::Diagnostic what = {})
      : Failure(number, std::move(what)) {}
  // A failure whose detail is one text (a TALLIX.INI line and its problem).
  RunError(int number, std::string detail)
      : RunError(number, platform::Diagnostic{std::move(detail), {}, {}, {}, {}, {}}) {}
  int number() const { return exitCode(); }
};

// Raises error `number` for the failure `error` of the call on `dosPath`:
// "<operation> <dosPath> (host ...): <reason>; <where>".
[[noreturn]] void failOnFile(const platform::DosDrives& drives, int number, std::string operation,
                             std::string_view dosPath, const platform::SystemError& error,
                             std::string where = {});

// TALLIX.INI refused as a whole at the first line it cannot take: error 17.
RunError settingsError(const common::SettingsProblem& problem);

// The error number Tallix gives each input failure.
int errorNumberFor(common::InputFailure failure);

// Every input failure ends the run. `where` names where the file being read
// was named (a DIR.LST: its conference), for failures that do not say.
class RunEndingFailures : public common::InputFailureHandler {
 public:
  void fail(common::InputFailure failure, const platform::Diagnostic& what) override {
    platform::Diagnostic d = what;
    if (d.where.empty()) d.where = where;
    throw RunError(errorNumberFor(failure), std::move(d));
  }
  std::string where;
};

}  // namespace counter
