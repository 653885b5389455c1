/*
 * Holds one directory stream opened from a folder descriptor. The constructor opens it, without
 * touching the access time when asked. forEachEntry() walks it once, and fileSize() looks up names
 * relative to its descriptor.
 */
#include "platform/folder_entries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

OpenFolder::OpenFolder(const std::string& hostDir, bool leaveAccessTime) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  int fd = leaveAccessTime ? ::open(hostDir.c_str(), kFlags | O_NOATIME) : -1;
  // O_NOATIME is for the folder's owner (or root) only: read it as usual.
  if (fd < 0) fd = ::open(hostDir.c_str(), kFlags);
  if (fd >= 0) dir_ = ::fdopendir(fd);
  if (!dir_) {
    // errno is taken before close() can change it. fdopendir() owns the descriptor only when it
    // succeeds, so after a failure the descriptor is closed here.
    error_ = errno;
    if (fd >= 0) ::close(fd);
  }
}

OpenFolder::~OpenFolder() {
  if (dir_) ::closedir(dir_);
}

int OpenFolder::forEachEntry(
    const std::function<void(std::string_view name, EntryKind kind)>& each) {
  if (!dir_) return error_;
  int fd = ::dirfd(dir_);
  while (true) {
    // Cleared first because readdir() returns null both at the end and on an error; an errno still
    // 0 means the end. The stream is never rewound, so a second call reports nothing.
    errno = 0;
    dirent* entry = ::readdir(dir_);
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
        // Flag 0 follows a link, relative to the open folder; when the lookup fails, as for a
        // dangling link, the kind stays Other.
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

std::optional<int64_t> OpenFolder::fileSize(const std::string& name) const {
  struct stat st;
  if (!dir_ || ::fstatat(::dirfd(dir_), name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode))
    return std::nullopt;
  return int64_t{st.st_size};
}

}  // namespace platform
