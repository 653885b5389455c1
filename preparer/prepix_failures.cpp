#include "preparer/prepix_failures.h"

namespace preparer {

std::optional<PrepixExit> exitFor(common::InputFailure failure) {
  using common::InputFailure;
  switch (failure) {
    case InputFailure::ConfigOpen:
      return PrepixExit{kExitCannotOpen, "Cannot open configuration file", {}};
    case InputFailure::PcboardDatOpen:
      return PrepixExit{kExitCannotOpen, "Cannot open PCBoard.dat file!\n", {}};
    case InputFailure::ConferenceFileOpen:
      return PrepixExit{kExitCannotOpen, "Cannot open CNAMES.@@@ file", {}};
    case InputFailure::ConferenceRecordSize:
      return PrepixExit{kExitConferenceRecordSize, "Unable to read CNAMES.@@@ file", {}};
    case InputFailure::TooManyConferences:
      return PrepixExit{kExitTooManyConferences, "Exceeded Max Conference Limit!", {}};
    case InputFailure::ConferenceAllocation:
      return PrepixExit{kExitAllocation, "Memory Allocation Error!", {}};
    case InputFailure::DirListOpen:
      return PrepixExit{kExitCannotOpen, "Cannot open DIR.LST file!", {}};
    case InputFailure::TooManyDirectories:
      return PrepixExit{kExitTooManyDirectories, "Exceeded Max Directory Limit!", {}};
    case InputFailure::DirListAllocation:
      return PrepixExit{kExitAllocation, "Unable to Allocate Memory for DLIST", {}};
    // Prepix reads the configuration in text mode and takes whatever
    // arrives; the other results it never looked at.
    case InputFailure::ConfigRead:
    case InputFailure::ConfigClose:
    case InputFailure::PcboardDatClose:
    case InputFailure::ConferenceFileSeek:
    case InputFailure::ConferenceRecordRead:
    case InputFailure::ConferenceFileClose:
    case InputFailure::DirListRecordRead:
    case InputFailure::DirListClose:
      return std::nullopt;
  }
  return std::nullopt;
}

void PrepixInputFailures::fail(common::InputFailure failure) {
  if (auto exit = exitFor(failure)) throw *exit;
}

}  // namespace preparer
