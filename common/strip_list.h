// STRIPIT.CFG: up to 20 strings; a DIR line holding one stays out of the
// combined list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_drives.h"

namespace common {

inline constexpr int kMaxStripStrings = 20;

struct StripList {
  bool present = false;  // whether STRIPIT.CFG could be opened
  std::vector<std::string> strings;
  std::vector<std::string> ignored{};  // the strings after the first 20, never used

  // Case-sensitive search of every string in `line`.
  bool matches(std::string_view line) const;
};

// "<pcboardDir>\STRIPIT.CFG".
std::string stripListPath(std::string_view pcboardDir);

// Reads "<pcboardDir>\STRIPIT.CFG" as DOS text. Every non-empty line is one
// string exactly as written, whatever its length; a missing file is no error.
StripList readStripList(const platform::DosDrives& drives, std::string_view pcboardDir);

}  // namespace common
