/*
 * Maps each failure of the shared readers to the exit Prepix raises for it, or to nothing for
 * those it lets pass. exitFor is a plain switch. PrepixInputFailures::fail adds its own location
 * to the diagnostic and throws the mapped exit, so a reader goes on only when exitFor gives
 * nullopt.
 */
#include "preparer/prepix_failures.h"

namespace preparer {

std::optional<PrepixExit> exitFor(common::InputFailure failure, const platform::Diagnostic& what) {
  using common::InputFailure;
  switch (failure) {
    case InputFailure::ConfigOpen:
      return PrepixExit(kExitCannotOpen, "Cannot open configuration file", {}, what);
    case InputFailure::PcboardDatOpen:
      return PrepixExit(kExitCannotOpen, "Cannot open PCBoard.dat file!\n", {}, what);
    case InputFailure::ConferenceFileOpen:
      return PrepixExit(kExitCannotOpen, "Cannot open CNAMES.@@@ file", {}, what);
    case InputFailure::ConferenceRecordSize:
      return PrepixExit(kExitConferenceRecordSize, "Unable to read CNAMES.@@@ file", {}, what);
    case InputFailure::TooManyConferences:
      return PrepixExit(kExitTooManyConferences, "Exceeded Max Conference Limit!", {}, what);
    case InputFailure::ConferenceAllocation:
      return PrepixExit(kExitAllocation, "Memory Allocation Error!", {}, what);
    case InputFailure::DirListOpen:
      return PrepixExit(kExitCannotOpen, "Cannot open DIR.LST file!", {}, what);
    case InputFailure::TooManyDirectories:
      return PrepixExit(kExitTooManyDirectories, "Exceeded Max Directory Limit!", {}, what);
    case InputFailure::DirListAllocation:
      return PrepixExit(kExitAllocation, "Unable to Allocate Memory for DLIST", {}, what);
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
  // A value outside the listed enumerators falls out of the switch and passes like the ignored
  // failures.
  return std::nullopt;
}

void PrepixInputFailures::fail(common::InputFailure failure, const platform::Diagnostic& what) {
  // The copy leaves the caller's diagnostic unchanged; only an empty where is filled, so a
  // location the reader gave wins.
  platform::Diagnostic d = what;
  if (d.where.empty()) d.where = where;
  if (auto exit = exitFor(failure, d)) throw *exit;
}

}  // namespace preparer
