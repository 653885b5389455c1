/*
 * Holds TALLIX.CFG as a fixed 256-byte array and reads and writes its NUL-terminated fields by
 * offset and width. readConfiguration fills the array from the file and reports each failed step
 * to the handler. It then normalises the PCBoard directory field, so later path building sees that
 * field trimmed and upper-cased.
 */
#include "common/config_record.h"

#include <algorithm>
#include <cstring>

#include "common/text.h"
#include "platform/dos_file.h"

namespace common {

ConfigRecord ConfigRecord::fromBytes(std::string_view bytes) {
  ConfigRecord record;
  // The record starts zero-filled, so shorter input leaves the rest as zeros; bytes past 256 are
  // dropped.
  std::memcpy(record.bytes_.data(), bytes.data(), std::min(bytes.size(), kConfigRecordSize));
  return record;
}

std::string_view ConfigRecord::field(const ConfigField& f) const {
  return fieldText(std::string_view(bytes_.data(), bytes_.size()), f.offset, f.width);
}

bool ConfigRecord::setField(const ConfigField& f, std::string_view text) {
  // One byte is kept for the NUL, so a 36-byte field such as kPcboardDir takes at most 35
  // characters. The memset clears any text left from a longer old value.
  if (text.size() + 1 > f.width) return false;
  std::memset(bytes_.data() + f.offset, 0, f.width);
  std::memcpy(bytes_.data() + f.offset, text.data(), text.size());
  return true;
}

std::string_view ConfigRecord::colour(size_t offset) const {
  return field(ConfigField{"colour", offset, kColourFieldWidth});
}

std::string normalisePcboardDir(ConfigRecord& record) {
  std::string dir(record.pcboardDir());
  trimTrailing(dir);
  upperCaseAscii(dir);
  // Never longer than before, so it fits the field as the old text did.
  char* field = record.bytes().data() + kPcboardDir.offset;
  std::memset(field, 0, kPcboardDir.width);
  std::memcpy(field, dir.data(), dir.size());
  return dir;
}

ConfigRecord readConfiguration(const platform::DosDrives& drives, InputFailureHandler& onFailure,
                               std::string_view path) {
  auto file = platform::DosFile::open(drives, path, platform::OpenMode::ReadBinary);
  if (!file) {
    onFailure.fail(
        InputFailure::ConfigOpen,
        platform::fileDiagnostic(drives, "cannot open configuration file", path, file.error()));
    // The zero record: every field reads as empty.
    return ConfigRecord();
  }
  // Zero-initialised, so after a short read that the handler lets pass, the missing tail reads as
  // empty fields.
  std::array<char, kConfigRecordSize> bytes{};
  size_t got = file->read(bytes.data(), bytes.size());
  if (got != bytes.size()) {
    platform::Diagnostic what =
        platform::fileDiagnostic(drives, "cannot read configuration file", path, file->error());
    // A read that did not fail but came up short means the file is too small; the byte count then
    // replaces the system's reason.
    if (!file->readFailed())
      what.reason = "holds " + std::to_string(got) + " bytes, a record is " +
                    std::to_string(kConfigRecordSize);
    onFailure.fail(InputFailure::ConfigRead, what);
  }
  if (!file->close())
    onFailure.fail(
        InputFailure::ConfigClose,
        platform::fileDiagnostic(drives, "cannot close configuration file", path, file->error()));
  ConfigRecord record = ConfigRecord::fromBytes(std::string_view(bytes.data(), bytes.size()));
  normalisePcboardDir(record);
  return record;
}

}  // namespace common
