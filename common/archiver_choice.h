// The archiver's option text chosen from its configured name in TALLIX.CFG:
// what tallix runs on the combined list and what tallixcfg warns about.
#pragma once

#include <string>
#include <string_view>

namespace common {

struct ArchiverChoice {
  std::string programName;  // the configured name, less the table's extension
  std::string option;       // "-a", "/A /WA" or "a"
};

// Looks the configured name up in the archiver table (whole and
// case-sensitive) and removes the row's extension from it.
ArchiverChoice selectArchiver(std::string_view configuredName);

// Deletes the first occurrence of `text` from `name`; false when there is none.
bool removeFirst(std::string_view text, std::string& name);

}  // namespace common
