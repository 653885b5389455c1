#include "platform/folder_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

namespace platform {

int forEachFolderEntry(const std::string& hostDir,
                       const std::function<void(std::string_view name, EntryKind kind)>& each) {
  struct CloseDir {
    void operator()(DIR* d) const { ::closedir(d); }
  };
  std::unique_ptr<DIR, CloseDir> dir(::opendir(hostDir.c_str()));
  if (!dir) return errno;
  int fd = ::dirfd(dir.get());
  while (true) {
    errno = 0;
    dirent* entry = ::readdir(dir.get());
    if (!entry) return errno;
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    EntryKind kind = EntryKind::Other;
    switch (entry->d_type) {
      case DT_REG:
        kind = EntryKind::File;
        break;
      case DT_DIR:
        kind = EntryKind::Folder;
        break;
      case DT_LNK:
      case DT_UNKNOWN: {
        // Only where the listing cannot tell: a link, or a file system
        // that gives no kinds.
        struct stat st;
        if (::fstatat(fd, entry->d_name, &st, 0) == 0)
          kind = S_ISREG(st.st_mode)   ? EntryKind::File
                 : S_ISDIR(st.st_mode) ? EntryKind::Folder
                                       : EntryKind::Other;
        break;
      }
      default:
        break;
    }
    each(name, kind);
  }
}

}  // namespace platform
