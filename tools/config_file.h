// Reading and writing the TALLIX.CFG file itself. A record shorter than 256
// bytes is reported and never read past; a longer file keeps its extra bytes
// (tallix ignores them). A write replaces the file only once it is whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/config_record.h"
#include "platform/dos_drives.h"

namespace tools {

struct ConfigFile {
  common::ConfigRecord record;
  std::string tail;  // the bytes after the record, kept as they are
};

// Larger files than this are not configuration records at all.
inline constexpr size_t kMaxConfigFileSize = 64 * 1024;

// Failures throw platform::Failure naming the file.
ConfigFile loadConfigFile(const platform::DosDrives& drives, std::string_view path);

void saveConfigFile(const platform::DosDrives& drives, std::string_view path,
                    const ConfigFile& file);

bool configFileExists(const platform::DosDrives& drives, std::string_view path);

}  // namespace tools
