// Folders on the host under DOS paths: what a folder holds and making one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_drives.h"

namespace platform {

// The names of the ordinary files in a folder, as the host spells them;
// nullopt (system error recorded) when it cannot be read.
std::optional<std::vector<std::string>> listFiles(const DosDrives& drives,
                                                  std::string_view dosFolder);

// True when the folder exists or could be made (its parent must exist).
bool ensureFolder(const DosDrives& drives, std::string_view dosFolder);

}  // namespace platform
