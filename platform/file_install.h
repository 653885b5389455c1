// Putting a prepared file in place of the one it stands for: its owner and
// mode taken over, the old file kept under a backup name, the switch made in
// one rename so that PCBoard sees the old file or the new one, never none.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Whether new names can be made in the folder of `dosPath` (write and search
// permission, a writable file system): the error of access() when not.
FileResult folderTakesNewNames(const DosDrives& drives, std::string_view dosPath);

// Whether `dosPath` can be replaced by installOver(): an ordinary file, not
// a symbolic link (the link would be replaced, not the file it names), not
// read-only (DOS's read-only attribute: no owner write permission), in a
// folder that takes new names. The error, with a note saying which, when not.
FileResult checkInstallable(const DosDrives& drives, std::string_view dosPath);

// The first of `extensions` under which `dosPath`'s old content can be kept:
// no file of that name, in any case, exists beside it. nullopt when all are
// taken.
std::optional<std::string> freeBackupExtension(const DosDrives& drives, std::string_view dosPath,
                                               const std::vector<std::string>& extensions);

struct Installed {
  std::string hostPath;    // the installed file, as the host spells it
  std::string backupPath;  // the old file's backup, as the host spells it
};

// Renames `newDosPath` over the existing `dosPath` under its host name and
// case. The old file is first kept as that host name + `backupExtension`
// (a hard link, so the name never goes missing); a file of that name, in any
// case, is never overwritten: the install fails (EEXIST) instead. Where hard
// links are refused, the old file is renamed to the backup name first.
OrError<Installed> installOver(const DosDrives& drives, std::string_view newDosPath,
                               std::string_view dosPath, std::string_view backupExtension);

}  // namespace platform
