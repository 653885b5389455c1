#include "platform/folders.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "platform/system_error.h"

namespace platform {

std::optional<std::vector<std::string>> listFiles(const DosDrives& drives,
                                                  std::string_view dosFolder) {
  auto host = drives.resolve(dosFolder);
  if (!host) return std::nullopt;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(host->c_str()), ::closedir);
  if (!dir) {
    recordSystemError(errno);
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string path = *host + "/" + entry->d_name;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.emplace_back(entry->d_name);
  }
  return names;
}

bool ensureFolder(const DosDrives& drives, std::string_view dosFolder) {
  auto host = drives.resolve(dosFolder);
  if (!host) return false;
  struct stat st;
  if (::stat(host->c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    recordSystemError(ENOTDIR);
    return false;
  }
  if (::mkdir(host->c_str(), 0777) != 0) {
    recordSystemError(errno);
    return false;
  }
  drives.noteNameAdded(*host);
  return true;
}

}  // namespace platform
