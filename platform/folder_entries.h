// A folder's names and what each is, read in one pass: the file system's
// listing says whether a name is a file or a folder, so a folder of many
// thousands of files is read without a status call per name; the sizes of
// chosen names are then looked up inside the open folder, without walking
// its path again for each.
#pragma once

#include <dirent.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class EntryKind { File, Folder, Other };

class OpenFolder {
 public:
  // With `leaveAccessTime`, reading it leaves its access time alone where
  // the host allows it (DosDrives::leavesAccessTimes()).
  explicit OpenFolder(const std::string& hostDir, bool leaveAccessTime = false);
  ~OpenFolder();
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;

  // 0 when the folder is open, else the errno of the open.
  int error() const { return error_; }

  // Calls `each` for every name but "." and "..", with its kind (a symbolic
  // link counts as what it points at; one that points nowhere is Other).
  // Returns 0, or the errno of a failed read.
  int forEachEntry(const std::function<void(std::string_view name, EntryKind kind)>& each);

  // The size of the ordinary file `name` in the folder (a link followed);
  // nullopt when there is none.
  std::optional<int64_t> fileSize(const std::string& name) const;

 private:
  DIR* dir_ = nullptr;
  int error_ = 0;
};

}  // namespace platform
