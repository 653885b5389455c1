// pcbview: shows PCBoard display files (menus, .HDR files, bulletins) as
// callers see them, in the terminal or as a standalone web page.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/dos_drives.h"

namespace tools {

struct PcbviewContext {
  const platform::DosDrives& board;  // TALLIX_DRIVES: DOS paths and every include
  const platform::DosDrives& host;   // host paths typed on the command line
  bool terminal;                     // standard output is a terminal
};

// Exit codes: 0 every file shown, 1 a file could not be read (the others are
// still shown), 2 a wrong command line.
int runPcbview(const std::vector<std::string>& args, const PcbviewContext& context,
               std::ostream& out, std::ostream& err);

}  // namespace tools
