// counter/: one Tallix run, from the command line to the exit code. The run
// reports what it does through RunDisplay (display.h) and never knows whether
// a terminal exists; run-ending failures are raised as RunError at the
// failing call and turned into the error exit in one place (run_driver.cpp).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "common/input_failure.h"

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

// The fixed message of an error number ("Error Opening Config File!", ...).
std::string_view errorMessage(int number);

// A run-ending failure; its number is the exit code. `detail`, when given,
// tells a Linux sysop which host file and why, on standard error beside the
// fixed message.
class RunError : public std::runtime_error {
 public:
  explicit RunError(int number, std::string detail = {});
  int number() const { return number_; }
  // What the sysop needs beyond the fixed message (file, line, reason), for
  // standard error; empty when the message says it all.
  const std::string& detail() const { return detail_; }

 private:
  int number_;
  std::string detail_;
};

// The error number Tallix gives each input failure.
int errorNumberFor(common::InputFailure failure);

// Every input failure ends the run.
class RunEndingFailures : public common::InputFailureHandler {
 public:
  void fail(common::InputFailure failure) override { throw RunError(errorNumberFor(failure)); }
};

}  // namespace counter
