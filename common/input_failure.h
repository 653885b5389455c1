// The ways reading the configuration and PCBoard's files can fail. Each
// program decides what a failure means (Tallix: an error number and the error
// exit; Prepix: its own text and exit code, or carrying on).
#pragma once

#include "platform/diagnostic.h"

namespace common {

enum class InputFailure {
  ConfigOpen,
  ConfigRead,
  ConfigClose,
  PcboardDatOpen,
  PcboardDatClose,
  ConferenceFileOpen,
  ConferenceRecordSize,
  TooManyConferences,
  ConferenceFileSeek,
  ConferenceRecordRead,
  ConferenceAllocation,
  ConferenceFileClose,
  DirListOpen,
  TooManyDirectories,
  DirListAllocation,
  DirListRecordRead,
  DirListClose,
};

class InputFailureHandler {
 public:
  virtual ~InputFailureHandler() = default;
  // Called at the failing step with what went wrong (the file, where the
  // host has it, the system's reason, the record). It either ends the work
  // (by throwing) or returns, and the reader then goes on as if the step had
  // succeeded.
  virtual void fail(InputFailure failure, const platform::Diagnostic& what) = 0;
};

}  // namespace common
