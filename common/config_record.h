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

// The twelve colour fields, named by what they colour. Each holds the
// PCBoard colour code ("@X1F") written before that text in the display files.
struct ColourField {
  ConfigField field;    // the record's name for it ("C91"), offset, width
  const char* role;     // the name by purpose ("frameColour")
  const char* purpose;  // what it colours, in one line
};

inline constexpr ColourField kFrameColour{
    {"C91", 91, 5}, "frameColour", "frames and the box sides"};
inline constexpr ColourField kTitleColour{
    {"C96", 96, 5}, "titleColour", "menu title; \"Directory #\" line of the headers"};
inline constexpr ColourField kHeadingColour{
    {"C101", 101, 5}, "headingColour", "conference heading; \"Files using\" line of the headers"};
inline constexpr ColourField kSummaryColour{
    {"C106", 106, 5}, "summaryColour", "the words \" File Directory Summary\""};
inline constexpr ColourField kStatusColour{
    {"C111", 111, 5}, "statusColour", "the \"Last Update\" status text"};
inline constexpr ColourField kColumnHeadingColour{
    {"C116", 116, 5}, "columnHeadingColour", "column headings"};
inline constexpr ColourField kDirNumberColour{
    {"C121", 121, 5}, "dirNumberColour", "directory number of a row; blank line before the totals"};
inline constexpr ColourField kDescriptionColour{
    {"C126", 126, 5}, "descriptionColour", "directory description of a row"};
inline constexpr ColourField kFileCountColour{
    {"C131", 131, 5}, "fileCountColour", "file count and file total"};
inline constexpr ColourField kSizeColour{{"C136", 136, 5}, "sizeColour", "size in Kb and Kb total"};
inline constexpr ColourField kTotalsLabelColour{
    {"C141", 141, 5}, "totalsLabelColour", "the words \"Conference Totals:\""};
inline constexpr ColourField kLineEndColour{
    {"C146", 146, 5}, "lineEndColour", "written at the end of every coloured line"};

// In record order.
inline constexpr const ColourField* kColourFields[kColourFieldCount] = {
    &kFrameColour,     &kTitleColour,         &kHeadingColour,     &kSummaryColour,
    &kStatusColour,    &kColumnHeadingColour, &kDirNumberColour,   &kDescriptionColour,
    &kFileCountColour, &kSizeColour,          &kTotalsLabelColour, &kLineEndColour,
};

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
  std::string_view colour(const ColourField& f) const { return field(f.field); }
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
