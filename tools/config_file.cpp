/*
 * Loads and saves the 256-byte configuration record as a file. Loading splits the bytes into the
 * record and whatever follows it; saving writes the record, then those kept bytes, through
 * replaceFile. A load followed by a save therefore leaves any trailing bytes as they were.
 */
#include "tools/config_file.h"

#include "platform/diagnostic.h"
#include "platform/dos_file.h"
#include "tools/host_files.h"

namespace tools {

ConfigFile loadConfigFile(const platform::DosDrives& drives, std::string_view path) {
  std::string bytes = readWholeFile(drives, path, kMaxConfigFileSize);
  // A file shorter than one record is refused outright, so a partial record is never parsed.
  if (bytes.size() < common::kConfigRecordSize) {
    platform::Diagnostic what;
    what.operation = std::string(path) + " holds " + std::to_string(bytes.size()) +
                     " bytes, not a whole 256-byte record (tallix would stop with error 5)";
    throw platform::Failure(kFileFailed, std::move(what));
  }
  ConfigFile file;
  file.record = common::ConfigRecord::fromBytes(bytes);
  file.tail = bytes.substr(common::kConfigRecordSize);
  return file;
}

void saveConfigFile(const platform::DosDrives& drives, std::string_view path,
                    const ConfigFile& file) {
  std::string bytes(file.record.bytes().data(), file.record.bytes().size());
  bytes += file.tail;
  replaceFile(drives, path, bytes);
}

bool configFileExists(const platform::DosDrives& drives, std::string_view path) {
  return platform::findOrdinaryFile(drives, path).has_value();
}

}  // namespace tools
