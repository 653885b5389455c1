/*
 * Resolves a DOS folder through the drive map to a host path, then lists the regular files in it
 * or makes sure it exists as a folder, creating it if absent.
 */
#include "platform/folders.h"

#include <sys/stat.h>

#include <cerrno>

namespace platform {

OrError<std::vector<std::string>> listFiles(const DosDrives& drives, std::string_view dosFolder) {
  auto host = drives.resolve(dosFolder);
  if (!host) return SystemError(ENOENT, "");
  FileSystem& fs = drives.fileSystem();
  auto all = fs.list(*host);
  if (!all) return SystemError(errno, *host);
  std::vector<std::string> names;
  for (auto& name : *all) {
    struct stat st;
    // Entries whose status fails are dropped along with folders and other non-regular files.
    if (fs.status(*host + "/" + name, st, false) == 0 && S_ISREG(st.st_mode))
      names.push_back(std::move(name));
  }
  return names;
}

FileResult ensureFolder(const DosDrives& drives, std::string_view dosFolder) {
  auto host = drives.resolve(dosFolder);
  if (!host) return FileResult(SystemError{ENOENT, ""});
  FileSystem& fs = drives.fileSystem();
  struct stat st;
  if (fs.status(*host, st, true) == 0) {
    if (S_ISDIR(st.st_mode)) return FileResult();
    return FileResult(SystemError{ENOTDIR, *host});
  }
  if (fs.makeFolder(*host) != 0) return FileResult(SystemError{errno, *host});
  // Only a folder actually made here is reported as a new name.
  drives.noteNameAdded(*host);
  return FileResult();
}

}  // namespace platform
