// tallixcfg: creates, shows and edits TALLIX.CFG, the 256-byte record that
// configures Tallix and Prepix, and turns it into text and back.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/dos_drives.h"

namespace tools {

inline constexpr const char* kDefaultConfigFile = "TALLIX.CFG";

struct TallixcfgContext {
  const platform::DosDrives& host;  // FILE and TEXTFILE are host paths
  bool terminal;                    // standard output is a terminal: colours shown
  // The board's drive map (TALLIX_DRIVES), for warnings about paths tallix
  // could not find; nullptr when the map is malformed.
  const platform::DosDrives* board = nullptr;
};

// Exit codes: 0 done, 1 refused or failed (nothing written), 2 a wrong
// command line.
int runTallixcfg(const std::vector<std::string>& args, const TallixcfgContext& context,
                 std::ostream& out, std::ostream& err);

}  // namespace tools
