#include "tools/config_file.h"

#include "platform/dos_file.h"
#include "tools/host_files.h"

namespace tools {

std::optional<ConfigFile> loadConfigFile(const platform::DosDrives& drives, std::string_view path,
                                         std::string& error) {
  std::string why;
  auto bytes = readWholeFile(drives, path, kMaxConfigFileSize, why);
  if (!bytes) {
    error = "cannot read " + std::string(path) + ": " + why;
    return std::nullopt;
  }
  if (bytes->size() < common::kConfigRecordSize) {
    error = std::string(path) + " holds " + std::to_string(bytes->size()) +
            " bytes, not a whole 256-byte record (tallix would stop with error 5)";
    return std::nullopt;
  }
  ConfigFile file;
  file.record = common::ConfigRecord::fromBytes(*bytes);
  file.tail = bytes->substr(common::kConfigRecordSize);
  return file;
}

bool saveConfigFile(const platform::DosDrives& drives, std::string_view path,
                    const ConfigFile& file, std::string& error) {
  std::string bytes(file.record.bytes().data(), file.record.bytes().size());
  bytes += file.tail;
  std::string why;
  if (!replaceFile(drives, path, bytes, why)) {
    error = "cannot write " + std::string(path) + ": " + why;
    return false;
  }
  return true;
}

bool configFileExists(const platform::DosDrives& drives, std::string_view path) {
  return platform::findOrdinaryFile(drives, path).has_value();
}

}  // namespace tools
