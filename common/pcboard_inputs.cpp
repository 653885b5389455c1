#include "common/pcboard_inputs.h"

#include <cstring>
#include <new>
#include <unordered_set>

#include "common/text.h"
#include "platform/dos_drives.h"
#include "platform/dos_file.h"

namespace common {

std::string pcboardDatPath(std::string_view pcboardDir) {
  return std::string(pcboardDir) + "\\PCBOARD.DAT";
}

std::string findConferenceFile(const platform::DosDrives& drives, std::string_view datPath,
                               InputFailureHandler& onFailure) {
  auto file = platform::DosFile::open(drives, datPath, platform::OpenMode::ReadBinary);
  if (!file) {
    onFailure.fail(InputFailure::PcboardDatOpen);
    return {};
  }
  std::string path;
  std::string_view line;
  for (int count = 1; file->readLine(line); ++count) {
    if (count == 31) {
      path = trimmed(line) + ".@@@";
      upperCaseAscii(path);
      break;
    }
  }
  if (!file->close()) onFailure.fail(InputFailure::PcboardDatClose);
  return path;
}

ConferenceEntry conferenceEntryFrom(std::string_view record) {
  ConferenceEntry entry;
  entry.conferenceName = std::string(fieldText(record, 0, 14));
  entry.menuFilePath = std::string(fieldText(record, 453, 29));
  entry.dirListPath = std::string(fieldText(record, 482, 33));
  entry.isPublic = record.size() > 14 && record[14] != 0;
  return entry;
}

ConferenceTable loadConferenceTable(const platform::DosDrives& drives, std::string_view path,
                                    InputFailureHandler& onFailure) {
  ConferenceTable table;
  auto file = platform::DosFile::open(drives, path, platform::OpenMode::ReadBinary);
  if (!file) {
    onFailure.fail(InputFailure::ConferenceFileOpen);
    return table;
  }
  unsigned char header[2] = {0, 0};
  int recordSize = 0;
  if (file->read(reinterpret_cast<char*>(header), 2) != 2) {
    onFailure.fail(InputFailure::ConferenceRecordSize);
  } else {
    recordSize = static_cast<int16_t>(header[0] | (header[1] << 8));
    // A record must hold the 548 bytes that are read from it; anything
    // smaller (zero and negative included) is not a conference file.
    if (recordSize < static_cast<int>(kConferenceRecordSize))
      onFailure.fail(InputFailure::ConferenceRecordSize);
  }
  int64_t length = file->length();
  int64_t count = 0;
  if (recordSize >= static_cast<int>(kConferenceRecordSize) && length >= 2)
    count = (length - 2) / recordSize;
  if (count > kMaxConferences) {
    file->close();
    onFailure.fail(InputFailure::TooManyConferences);
    return table;
  }
  if (!file->seek(2, platform::Whence::Start)) onFailure.fail(InputFailure::ConferenceFileSeek);

  std::vector<char> record(recordSize > 0 ? static_cast<size_t>(recordSize) : 0);
  std::unordered_set<std::string> keptMenus;
  for (int64_t i = 0; i < count; ++i) {
    std::fill(record.begin(), record.end(), '\0');
    if (file->read(record.data(), record.size()) != record.size())
      onFailure.fail(InputFailure::ConferenceRecordRead);
    ConferenceEntry entry =
        conferenceEntryFrom(std::string_view(record.data(), kConferenceRecordSize));
    entry.number = static_cast<int>(i);
    // No file can be written for an empty path, and DOS names compare
    // without regard to the case of a to z.
    if (entry.menuFilePath.empty()) continue;
    if (!keptMenus.insert(platform::foldDosName(entry.menuFilePath)).second) continue;
    try {
      table.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
      file->close();
      onFailure.fail(InputFailure::ConferenceAllocation);
      return table;
    }
  }
  if (!file->close()) onFailure.fail(InputFailure::ConferenceFileClose);
  return table;
}

DirectoryList loadDirectoryList(const platform::DosDrives& drives, std::string_view path,
                                InputFailureHandler& onFailure) {
  DirectoryList list;
  auto file = platform::DosFile::open(drives, path, platform::OpenMode::ReadBinary);
  if (!file) {
    onFailure.fail(InputFailure::DirListOpen);
    return list;
  }
  int64_t length = file->length();
  int64_t count = length > 0 ? length / static_cast<int64_t>(kDirListRecordSize) : 0;
  if (count > kMaxDirectories) {
    file->close();
    onFailure.fail(InputFailure::TooManyDirectories);
    return list;
  }
  try {
    list.assign(static_cast<size_t>(count), DirListRecord{});
  } catch (const std::bad_alloc&) {
    file->close();
    onFailure.fail(InputFailure::DirListAllocation);
    return list;
  }
  for (auto& record : list)
    if (file->read(record.bytes, kDirListRecordSize) != kDirListRecordSize)
      onFailure.fail(InputFailure::DirListRecordRead);
  if (!file->close()) onFailure.fail(InputFailure::DirListClose);
  return list;
}

DirectoryFields directoryFields(const DirListRecord& record) {
  std::string_view bytes(record.bytes, kDirListRecordSize);
  return {trimmed(fieldText(bytes, 0, 30)), trimmed(fieldText(bytes, 60, 35))};
}

}  // namespace common
