// Preparing one DIR file: its companion is written to the temp file and
// then given the companion's name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/diagnostic.h"
#include "platform/dos_drives.h"
#include "platform/system_error.h"
#include "preparer/console.h"

namespace preparer {

// "%<dirPath>.HDR\n": the include line of the header file Tallix rewrites.
std::string includeLineFor(std::string_view dirPath);
// "<dirPath>.TLX".
std::string companionPathFor(std::string_view dirPath);

// What became of one DIR file.
struct PrepareResult {
  // Set when the DIR file was passed over (skipUnreadable): why, for the
  // sysop; no companion was written.
  std::optional<platform::Diagnostic> skipped;
  // Whether the companion could be given its DIR file's owner and mode.
  platform::FileResult owner;
};

// Writes the companion of `dirPath` through the temp file `tempPath`: the
// include line, then the DIR file from its first file entry (or from the
// line after an old include line), in DOS text. The temp file is created
// exclusively (the board lock keeps other runs out of the PCBoard
// directory; an exclusive create also never follows a planted link), every
// write and the close are checked, and only a complete temp file replaces an
// old companion, in one rename: a reader sees the old or the new companion.
// The companion gets the DIR file's owner and mode. Writes "Processing:
// ..." when the header skip ends, ended by a carriage return on a terminal
// and by a line end elsewhere. With `skipUnreadable`, a DIR file that cannot
// be read, or whose folder cannot take the companion, is passed over;
// otherwise, as every other failure, it raises PrepixExit. No temp file
// of ours is left by a failure.
PrepareResult prepareDir(const platform::DosDrives& drives, std::string_view dirPath,
                         std::string_view tempPath, Console& console, bool skipUnreadable = false);

}  // namespace preparer
