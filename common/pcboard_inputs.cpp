/*
 * Reads PCBoard's own files in the order a run needs them. PCBOARD.DAT gives the conference file's
 * path, that file gives the conference table, and each conference's DIR.LST gives fixed 96-byte
 * directory records whose fields are cut out on demand. Every failing step goes to the
 * InputFailureHandler. When the handler returns, the reader carries on with what it has, often an
 * empty path, table or list.
 */
#include "common/pcboard_inputs.h"

#include <cstring>
#include <new>
#include <unordered_set>

#include "common/text.h"
#include "platform/dos_drives.h"
#include "platform/dos_file.h"

namespace common {

// Joined with a backslash as given: "C:\PCB" gives "C:\PCB\PCBOARD.DAT".
std::string pcboardDatPath(std::string_view pcboardDir) {
  return std::string(pcboardDir) + "\\PCBOARD.DAT";
}

std::string findConferenceFile(const platform::DosDrives& drives, std::string_view datPath,
                               InputFailureHandler& onFailure) {
  auto file = platform::DosFile::open(drives, datPath, platform::OpenMode::ReadBinary);
  if (!file) {
    platform::Diagnostic what =
        platform::fileDiagnostic(drives, "cannot open PCBOARD.DAT", datPath, file.error());
    what.where = "in the PCBoard directory of TALLIX.CFG";
    what.hint = platform::driveMapHint(drives);
    onFailure.fail(InputFailure::PcboardDatOpen, what);
    // An empty path, the same result as a file that is too short; loadConferenceTable words an
    // empty path as PCBOARD.DAT having fewer than 31 lines.
    return {};
  }
  std::string path;
  std::string_view line;
  // Lines are counted from 1, and reading stops at the 31st, so the rest of the file is never
  // read. With fewer lines the loop ends on its own and path stays empty.
  for (int count = 1; file->readLine(line); ++count) {
    if (count == 31) {
      path = trimmed(line) + ".@@@";
      upperCaseAscii(path);
      break;
    }
  }
  if (!file->close())
    onFailure.fail(
        InputFailure::PcboardDatClose,
        platform::fileDiagnostic(drives, "cannot close PCBOARD.DAT", datPath, file->error()));
  return path;
}

ConferenceEntry conferenceEntryFrom(std::string_view record) {
  ConferenceEntry entry;
  entry.conferenceName = std::string(fieldText(record, 0, 14));
  entry.menuFilePath = std::string(fieldText(record, 453, 29));
  entry.dirListPath = std::string(fieldText(record, 482, 33));
  // Byte 14 follows the 14-byte name; a record too short to hold it counts as not public.
  entry.isPublic = record.size() > 14 && record[14] != 0;
  return entry;
}

ConferenceTable loadConferenceTable(const platform::DosDrives& drives, std::string_view path,
                                    InputFailureHandler& onFailure) {
  ConferenceTable table;
  auto file = platform::DosFile::open(drives, path, platform::OpenMode::ReadBinary);
  if (!file) {
    platform::Diagnostic what =
        platform::fileDiagnostic(drives, "cannot open conference file", path, file.error());
    if (path.empty()) {
      what.operation = "no conference file";
      what.reason = "PCBOARD.DAT has fewer than 31 lines";
    } else {
      what.where = "named on line 31 of PCBOARD.DAT";
    }
    onFailure.fail(InputFailure::ConferenceFileOpen, what);
    return table;
  }
  auto problem = [&](std::string operation, std::string reason) {
    platform::Diagnostic what =
        platform::fileDiagnostic(drives, std::move(operation), path, file->error());
    if (!reason.empty()) what.reason = std::move(reason);
    return what;
  };
  unsigned char header[2] = {0, 0};
  int recordSize = 0;
  if (file->read(reinterpret_cast<char*>(header), 2) != 2) {
    onFailure.fail(InputFailure::ConferenceRecordSize,
                   problem("cannot read the record size of conference file",
                           file->readFailed() ? "" : "shorter than 2 bytes"));
  } else {
    // Two bytes, low first, read as a signed 16-bit value: 0x24 0x02 gives 548, while 0xFF 0xFF
    // gives -1 and fails the check below.
    recordSize = static_cast<int16_t>(header[0] | (header[1] << 8));
    // A record must hold the 548 bytes that are read from it; anything
    // smaller (zero and negative included) is not a conference file.
    if (recordSize < static_cast<int>(kConferenceRecordSize))
      onFailure.fail(InputFailure::ConferenceRecordSize,
                     problem("unusable record size in conference file",
                             "records of " + std::to_string(recordSize) + " bytes, at least " +
                                 std::to_string(kConferenceRecordSize) + " are read"));
  }
  // With a bad or unread size, count stays 0 and no record is read. Records follow the 2-byte
  // header: a 1802-byte file with 600-byte records holds (1802 - 2) / 600 = 3, and a trailing
  // partial record is not counted.
  int64_t length = file->length();
  int64_t count = 0;
  if (recordSize >= static_cast<int>(kConferenceRecordSize) && length >= 2)
    count = (length - 2) / recordSize;
  // Too many records ends the load with an empty table once the handler returns; the file is
  // closed first.
  if (count > kMaxConferences) {
    file->close();
    onFailure.fail(InputFailure::TooManyConferences,
                   problem("too many conferences in", "holds " + std::to_string(count) +
                                                          " records, the limit is " +
                                                          std::to_string(kMaxConferences)));
    return table;
  }
  // Records start right after the size header; if the seek fails and the handler returns, reading
  // goes on from wherever the file stands.
  if (!file->seek(2, platform::Whence::Start))
    onFailure.fail(InputFailure::ConferenceFileSeek, problem("cannot seek in conference file", ""));

  std::vector<char> record(recordSize > 0 ? static_cast<size_t>(recordSize) : 0);
  std::unordered_set<std::string> keptMenus;
  for (int64_t i = 0; i < count; ++i) {
    // Cleared each time, so a short read leaves zeros, not the previous record's bytes, in the
    // part it did not fill.
    std::fill(record.begin(), record.end(), '\0');
    if (file->read(record.data(), record.size()) != record.size())
      onFailure.fail(InputFailure::ConferenceRecordRead,
                     problem("cannot read conference record " + std::to_string(i + 1) + " of",
                             file->readFailed() ? "" : "the file ends inside it"));
    // The loop runs only when the size is at least 548, so these 548 bytes lie inside the buffer;
    // any bytes beyond them in a longer record are ignored.
    ConferenceEntry entry =
        conferenceEntryFrom(std::string_view(record.data(), kConferenceRecordSize));
    // The index from 0 is taken before any skip, so skipped records still use up their numbers and
    // later conferences keep PCBoard's numbering.
    entry.number = static_cast<int>(i);
    // No file can be written for an empty path, and DOS names compare
    // without regard to the case of a to z.
    if (entry.menuFilePath.empty()) continue;
    // The first record with a given folded menu path is kept; later ones with the same folded path
    // are dropped.
    if (!keptMenus.insert(platform::foldDosName(entry.menuFilePath)).second) continue;
    try {
      table.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
      file->close();
      onFailure.fail(InputFailure::ConferenceAllocation,
                     problem("no memory for the conferences of", "out of memory"));
      return table;
    }
  }
  if (!file->close())
    onFailure.fail(InputFailure::ConferenceFileClose, problem("cannot close conference file", ""));
  return table;
}

DirectoryList loadDirectoryList(const platform::DosDrives& drives, std::string_view path,
                                InputFailureHandler& onFailure) {
  DirectoryList list;
  auto file = platform::DosFile::open(drives, path, platform::OpenMode::ReadBinary);
  if (!file) {
    onFailure.fail(InputFailure::DirListOpen,
                   platform::fileDiagnostic(drives, "cannot open DIR.LST", path, file.error()));
    return list;
  }
  auto problem = [&](std::string operation, std::string reason) {
    platform::Diagnostic what =
        platform::fileDiagnostic(drives, std::move(operation), path, file->error());
    if (!reason.empty()) what.reason = std::move(reason);
    return what;
  };
  int64_t length = file->length();
  // Only whole records count: a 1000-byte file gives 1000 / 96 = 10 records, and its last 40 bytes
  // are never read. A length of 0 or less gives none.
  int64_t count = length > 0 ? length / static_cast<int64_t>(kDirListRecordSize) : 0;
  if (count > kMaxDirectories) {
    file->close();
    onFailure.fail(InputFailure::TooManyDirectories,
                   problem("too many directories in", "holds " + std::to_string(count) +
                                                          " records, the limit is " +
                                                          std::to_string(kMaxDirectories)));
    return list;
  }
  try {
    // Every record starts zero-filled, so one cut short by a failed read that the handler lets
    // pass keeps zeros in the bytes the read did not fill.
    list.assign(static_cast<size_t>(count), DirListRecord{});
  } catch (const std::bad_alloc&) {
    file->close();
    onFailure.fail(InputFailure::DirListAllocation,
                   problem("no memory for the directories of",
                           count == 0 ? "holds no whole record" : "out of memory"));
    return list;
  }
  size_t number = 0;
  for (auto& record : list) {
    ++number;
    if (file->read(record.bytes, kDirListRecordSize) != kDirListRecordSize)
      onFailure.fail(InputFailure::DirListRecordRead,
                     problem("cannot read record " + std::to_string(number) + " of", ""));
  }
  if (!file->close())
    onFailure.fail(InputFailure::DirListClose, problem("cannot close DIR.LST", ""));
  return list;
}

DirectoryFields directoryFields(const DirListRecord& record) {
  std::string_view bytes(record.bytes, kDirListRecordSize);
  // The path comes from bytes 0 to 29 and the description from 60 to 94; the folder between them,
  // bytes 30 to 59, is left to filesFolder.
  return {trimmed(fieldText(bytes, 0, 30)), trimmed(fieldText(bytes, 60, 35))};
}

std::string filesFolder(const DirListRecord& record) {
  return trimmed(fieldText(std::string_view(record.bytes, kDirListRecordSize), 30, 30));
}

}  // namespace common
