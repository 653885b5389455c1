// Folders on the host under DOS paths: what a folder holds and making one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_drives.h"
#include "platform/dos_file.h"
#include "platform/system_error.h"

namespace platform {

// The names of the ordinary files in a folder, as the host spells them;
// otherwise why it cannot be read.
OrError<std::vector<std::string>> listFiles(const DosDrives& drives, std::string_view dosFolder);

// Succeeds when the folder exists or could be made (its parent must exist);
// otherwise says why (ENOTDIR: the name is taken by a file).
FileResult ensureFolder(const DosDrives& drives, std::string_view dosFolder);

}  // namespace platform
