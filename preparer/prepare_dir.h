// Preparing one DIR file: its companion is written to the temp file and
// then given the companion's name.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos_drives.h"
#include "platform/system_error.h"
#include "preparer/console.h"

namespace preparer {

// "%<dirPath>.HDR\n": the include line of the header file Tallix rewrites.
std::string includeLineFor(std::string_view dirPath);
// "<dirPath>.TLX".
std::string companionPathFor(std::string_view dirPath);

// Writes the companion of `dirPath` through the temp file `tempPath`: the
// include line, then the DIR file from its first file entry (or from the
// line after an old include line), in DOS text. The temp file is created
// exclusively (the board lock keeps other runs out of the PCBoard
// directory; an exclusive create also never follows a planted link), every
// write and the close are checked, and only a complete temp file replaces an
// old companion, in one rename: a reader sees the old or the new companion.
// The companion gets the DIR file's owner and mode. Writes "Processing:
// ..." when the header skip ends. Returns only when the companion is in
// place, with whether its owner and mode could be matched; every other
// failure raises PrepixExit.
platform::FileResult prepareDir(const platform::DosDrives& drives, std::string_view dirPath,
                                std::string_view tempPath, Console& console);

}  // namespace preparer
