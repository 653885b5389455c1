#include "platform/file_identity.h"

#include <sys/stat.h>

#include <utility>

namespace platform {

std::optional<FileIdentity> identityOf(const DosDrives& drives, const std::string& path,
                                       PathForm form, std::string* hostPath) {
  auto identityAt = [&](std::optional<std::string> host) -> std::optional<FileIdentity> {
    struct stat st;
    if (!host || drives.fileSystem().status(*host, st, true) != 0) return std::nullopt;
    if (hostPath) *hostPath = std::move(*host);
    return FileIdentity{st.st_dev, st.st_ino};
  };
  if (path.empty()) return std::nullopt;
  if (form == PathForm::Host) return identityAt(path);
  // The name as spelt first: it is what resolve() gives whenever it exists,
  // and one status call finds it (a board of 100,000 directories asks this
  // of 200,000 files).
  if (auto identity = identityAt(drives.resolveAsSpelt(path))) return identity;
  return identityAt(drives.resolve(path));
}

uint64_t identityKey(FileIdentity id) {
  return static_cast<uint64_t>(id.inode) ^ (static_cast<uint64_t>(id.device) * 0x9E3779B97F4A7C15u);
}

}  // namespace platform
