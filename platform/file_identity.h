// Which host file a path stands for: its device and inode, links followed,
// so that two names of one file (a symbolic link, a hard link, another case
// of a DOS name) are known as one. The programs compare what they will write
// with what they read by it before writing anything.
#pragma once

#include <sys/types.h>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/dos_drives.h"

namespace platform {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

enum class PathForm { Dos, Host };

// The identity of the existing file `path` names, if any; `hostPath`, when
// given, receives the host name it was found under.
std::optional<FileIdentity> identityOf(const DosDrives& drives, const std::string& path,
                                       PathForm form, std::string* hostPath = nullptr);

// Eight bytes an identity, for the sorted lists a board of 100,000
// directories can afford. Equal keys are to be checked by the whole identity.
uint64_t identityKey(FileIdentity id);

}  // namespace platform
