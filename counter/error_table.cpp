/*
 * Turns Tallix's error numbers into their fixed messages and builds the RunError that ends a run.
 * Failures come from three sources: a failed file call, a refused settings line, or an input
 * failure reported by the readers. The exit code is the error number.
 */
#include "counter/error_table.h"

#include <string>
#include <utility>

namespace counter {

// Any number without a case, such as 8 or 10, gives an empty view. The returned literals have
// static storage, so the view never dangles.
std::string_view errorMessage(int number) {
  switch (number) {
    case kErrOpening:
      return "Error Opening Config File!";
    case kErrOpeningPcboardDat:
      return "Error Opening PCBoard.dat file!";
    case kErrClosing:
      return "Error Closing File!";
    case kErrReading:
      return "Error Reading File!";
    case kErrTooManyConferences:
      return "Too Many Conferences to Process!";
    case kErrTooManyDirectories:
      return "Too Many Directories to Process!";
    case kErrSeek:
      return "Seek Error!";
    case kErrWriting:
      return "Error Writing to File!";
    case kErrOpeningCnames:
      return "Error Opening CNAMES.@@@ File!";
    case kErrOpeningDirList:
      return "Error Opening DIR.LST File!";
    case kErrOpeningDirFile:
      return "Error Opening DIRn File!";
    case kErrAllocDirList:
      return "Unable to Allocate for DLST array!";
    case kErrAllocCnames:
      return "Unable to Allocate for CNAMES array!";
    case kErrSettings:
      return "Error in TALLIX.INI!";
    case kErrNoMemory:
      return "Insufficient memory for program -- exiting!";
    default:
      return "";
  }
}

void failOnFile(const platform::DosDrives& drives, int number, std::string operation,
                std::string_view dosPath, const platform::SystemError& error, std::string where) {
  // fileDiagnostic fills in the operation, path, host path and reason. Any `where` it set is
  // replaced on the next line by the caller's, which may be empty.
  platform::Diagnostic what =
      platform::fileDiagnostic(drives, std::move(operation), dosPath, error);
  what.where = std::move(where);
  throw RunError(number, std::move(what));
}

RunError settingsError(const common::SettingsProblem& problem) {
  std::string where = std::string(common::kSettingsFileName);
  if (problem.line > 0) where += " line " + std::to_string(problem.line);
  return RunError(kErrSettings, where + ": " + problem.message);
}

int errorNumberFor(common::InputFailure failure) {
  using common::InputFailure;
  // Several failures share a number. Every close failure gives 4, and a record read or a bad
  // record size gives 5, so the exit code alone does not tell them apart.
  switch (failure) {
    case InputFailure::ConfigOpen:
      return kErrOpening;
    case InputFailure::ConfigRead:
      return kErrReading;
    case InputFailure::ConfigClose:
      return kErrClosing;
    case InputFailure::PcboardDatOpen:
      return kErrOpeningPcboardDat;
    case InputFailure::PcboardDatClose:
      return kErrClosing;
    case InputFailure::ConferenceFileOpen:
      return kErrOpeningCnames;
    case InputFailure::ConferenceRecordSize:
      return kErrReading;
    case InputFailure::TooManyConferences:
      return kErrTooManyConferences;
    case InputFailure::ConferenceFileSeek:
      return kErrSeek;
    case InputFailure::ConferenceRecordRead:
      return kErrReading;
    case InputFailure::ConferenceAllocation:
      return kErrAllocCnames;
    case InputFailure::ConferenceFileClose:
      return kErrClosing;
    case InputFailure::DirListOpen:
      return kErrOpeningDirList;
    case InputFailure::TooManyDirectories:
      return kErrTooManyDirectories;
    case InputFailure::DirListAllocation:
      return kErrAllocDirList;
    case InputFailure::DirListRecordRead:
      return kErrReading;
    case InputFailure::DirListClose:
      return kErrClosing;
  }
  // Reached only for a value outside the listed enumerators, which falls back to error 5.
  return kErrReading;
}

}  // namespace counter
