// TALLIX.CFG: one 256-byte record of NUL-terminated text fields.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/input_failure.h"
#include "platform/dos_drives.h"

namespace common {

inline constexpr size_t kConfigRecordSize = 256;

struct ConfigField {
  const char* name;
  size_t offset;
  size_t width;
};

// The record's layout, in record order.
inline constexpr ConfigField kPcboardDir{"pcboardDir", 0, 36};
inline constexpr ConfigField kMenuTitle{"menuTitle", 36, 55};
inline constexpr ConfigField kListFilePath{"listFilePath", 151, 46};
inline constexpr ConfigField kArchivePath{"archivePath", 197, 46};
inline constexpr ConfigField kArchiverName{"archiverName", 243, 13};
inline constexpr size_t kFirstColourOffset = 91;
inline constexpr size_t kColourFieldWidth = 5;
inline constexpr int kColourFieldCount = 12;

class ConfigRecord {
 public:
  ConfigRecord() { bytes_.fill(0); }
  static ConfigRecord fromBytes(std::string_view bytes);  // the first 256 bytes, zero-filled

  std::string_view field(const ConfigField& f) const;
  // Sets a field; false when the text (plus its NUL) does not fit.
  bool setField(const ConfigField& f, std::string_view text);

  std::string_view pcboardDir() const { return field(kPcboardDir); }
  std::string_view menuTitle() const { return field(kMenuTitle); }
  std::string_view listFilePath() const { return field(kListFilePath); }
  std::string_view archivePath() const { return field(kArchivePath); }
  std::string_view archiverName() const { return field(kArchiverName); }
  // The colour code at one of the offsets 91, 96, ..., 146.
  std::string_view colour(size_t offset) const;

  const std::array<char, kConfigRecordSize>& bytes() const { return bytes_; }
  std::array<char, kConfigRecordSize>& bytes() { return bytes_; }

 private:
  std::array<char, kConfigRecordSize> bytes_;
};

// Trims and upper-cases pcboardDir in place; returns its text. Idempotent.
std::string normalisePcboardDir(ConfigRecord& record);

// Reads TALLIX.CFG from the current directory byte for byte: exactly 256
// bytes must arrive (bytes after them are never read). Then normalises.
ConfigRecord readConfiguration(const platform::DosDrives& drives, InputFailureHandler& onFailure,
                               std::string_view path = "TALLIX.CFG");

}  // namespace common
