// PCBoard's own files, read only: PCBOARD.DAT (line 31 names the conference
// file), CNAMES.@@@ (the conferences) and each conference's DIR.LST (its file
// directories).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/input_failure.h"
#include "platform/dos_drives.h"

namespace common {

inline constexpr int kMaxConferences = 1000;
inline constexpr int kMaxDirectories = 500;
inline constexpr size_t kConferenceRecordSize = 548;
inline constexpr size_t kDirListRecordSize = 96;

struct ConferenceEntry {
  std::string menuFilePath;    // at most 29 characters, as stored
  std::string dirListPath;     // at most 33 characters, as stored
  std::string conferenceName;  // at most 14 characters, as stored
  int number = 0;              // the record's position in CNAMES.@@@: PCBoard's conference number
  bool isPublic = true;        // byte 14 of the record is not 0
};

using ConferenceTable = std::vector<ConferenceEntry>;

struct DirListRecord {
  char bytes[kDirListRecordSize];
};

using DirectoryList = std::vector<DirListRecord>;

struct DirectoryFields {
  std::string dirPath;         // at most 30 characters, trimmed
  std::string dirDescription;  // at most 35 characters, trimmed
};

// "<pcboardDir>\PCBOARD.DAT".
std::string pcboardDatPath(std::string_view pcboardDir);

// The CNAMES.@@@ path: the 31st line of PCBOARD.DAT, trimmed, with ".@@@"
// appended, upper-cased. Empty when the file has fewer than 31 lines.
std::string findConferenceFile(const platform::DosDrives& drives, std::string_view pcboardDatPath,
                               InputFailureHandler& onFailure);

// The distinct conferences of CNAMES.@@@ in file order. Records are stepped
// by the size in the file's header, taking the leading 548 bytes of each; a
// record whose menu-file path equals a kept one (ignoring the case of a to z)
// or is empty is skipped.
ConferenceTable loadConferenceTable(const platform::DosDrives& drives, std::string_view path,
                                    InputFailureHandler& onFailure);

// The whole 96-byte records of a DIR.LST, at most 500.
DirectoryList loadDirectoryList(const platform::DosDrives& drives, std::string_view path,
                                InputFailureHandler& onFailure);

DirectoryFields directoryFields(const DirListRecord& record);

// The folder that holds the directory's files (bytes 30 to 59), trimmed;
// empty when the field is blank.
std::string filesFolder(const DirListRecord& record);

// One CNAMES.@@@ record's fields, as loadConferenceTable takes them.
ConferenceEntry conferenceEntryFrom(std::string_view record548);

}  // namespace common
