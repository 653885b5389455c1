// A folder's names and what each is, read in one pass: the file system's
// listing says whether a name is a file or a folder, so a folder of many
// thousands of files is read without a status call per name.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

enum class EntryKind { File, Folder, Other };

// Calls `each` for every name in the host folder `hostDir` but "." and "..",
// with its kind (a symbolic link counts as what it points at; one that points
// nowhere is Other). Returns 0, or the errno of the failed open or read.
int forEachFolderEntry(const std::string& hostDir,
                       const std::function<void(std::string_view name, EntryKind kind)>& each);

}  // namespace platform
