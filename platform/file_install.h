// Putting a prepared file in place of the one it stands for: its owner and
// mode taken over, the old file kept under a backup name, the switch made in
// one rename so that PCBoard sees the old file or the new one, never none.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos_drives.h"
#include "platform/dos_file.h"
#include "platform/system_error.h"

namespace platform {

// Gives `toDosPath` the permission bits and, as far as the host allows, the
// owner and group of `fromDosPath` (only root may give a file away; an
// owner that is already the same is no failure). EPERM when the owner could
// not be matched; the mode is set all the same.
FileResult matchOwnerAndMode(const DosDrives& drives, std::string_view fromDosPath,
                             std::string_view toDosPath);

struct Installed {
  std::string hostPath;    // the installed file, as the host spells it
  std::string backupPath;  // the old file's backup; empty when one was there already
};

// Renames `newDosPath` over the existing `dosPath` under its host name and
// case. The old file is first kept as that host name + `backupExtension`
// (a hard link, so the name never goes missing) unless a file of that name,
// in any case, exists: an earlier backup is never overwritten. Where hard
// links are refused, the old file is renamed to the backup name first.
OrError<Installed> installOver(const DosDrives& drives, std::string_view newDosPath,
                               std::string_view dosPath, std::string_view backupExtension);

}  // namespace platform
