#include "platform/replacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include "platform/deferred_close.h"
#include "platform/host_paths.h"
#include "platform/temp_files.h"

namespace platform {
namespace {

// Temporary files are ".~NAME.PID.N.tmp": hidden from a plain listing, and
// told apart from anything a sysop keeps there by the whole pattern.
constexpr std::string_view kTempPrefix = ".~";
constexpr std::string_view kTempSuffix = ".tmp";

bool allDigits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

bool isTemporaryName(std::string_view name) {
  if (name.substr(0, kTempPrefix.size()) != kTempPrefix || name.size() <= kTempSuffix.size() ||
      name.substr(name.size() - kTempSuffix.size()) != kTempSuffix)
    return false;
  name.remove_suffix(kTempSuffix.size());
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || !allDigits(name.substr(dot + 1))) return false;
  name = name.substr(0, dot);
  dot = name.rfind('.');
  return dot != std::string_view::npos && dot > kTempPrefix.size() &&
         allDigits(name.substr(dot + 1));
}

// How many taken names a new temporary file or folder passes over: each
// output's name is taken only by leftovers of that output, a handful at most.
constexpr int kNameTries = 100;

bool processIsRoot() {
  static const bool root = ::geteuid() == 0;
  return root;
}

// A leftover folder (an archiver's scratch folder) holds files, and
// perhaps a folder of the archiver's with files in it.
void removeFolderAndFiles(FileSystem& fs, const std::string& path, int depth = 1) {
  if (auto names = fs.list(path))
    for (const auto& name : *names) {
      std::string inner = path + "/" + name;
      struct stat st;
      if (depth > 0 && fs.status(inner, st, false) == 0 && S_ISDIR(st.st_mode))
        removeFolderAndFiles(fs, inner, depth - 1);
      else
        fs.remove(inner);
    }
  fs.removeFolder(path);
}

// Gives a new file the old one's permissions and owner. Created with the
// permissions already, which the umask (or a default ACL) usually leaves
// alone: then neither needs setting, and looking is cheaper than setting.
void takeOverAttributes(FileSystem& fs, int fd, const struct stat& old, const struct stat& made,
                        bool known) {
  mode_t wanted = old.st_mode & 07777;
  if (!known || (made.st_mode & 07777) != wanted) fs.fileMode(fd, wanted);
  if (processIsRoot() && (!known || made.st_uid != old.st_uid || made.st_gid != old.st_gid))
    fs.fileOwner(fd, old.st_uid, old.st_gid);
}

}  // namespace

std::string temporaryNameFor(const std::string& hostPath) {
  static std::atomic<unsigned> counter{0};
  static const std::string pid = std::to_string(::getpid());  // no fork without exec here
  return parentOf(hostPath) + "/" + std::string(kTempPrefix) + nameOf(hostPath) + "." + pid + "." +
         std::to_string(counter++) + std::string(kTempSuffix);
}

void removeScratchFolder(FileSystem& fs, const std::string& path) {
  removeFolderAndFiles(fs, path);
}

void removeLeftovers(FileSystem& fs, const std::string& hostDir) {
  auto names = fs.list(hostDir);
  if (!names) return;
  for (const auto& name : *names) {
    if (!isTemporaryName(name)) continue;
    std::string path = hostDir + "/" + name;
    struct stat st;
    if (fs.status(path, st, false) != 0) continue;
    if (S_ISDIR(st.st_mode))
      removeFolderAndFiles(fs, path);
    else
      fs.remove(path);
  }
}

Replacement::Replacement(FileSystem& fs, std::string temporaryPath, const ReplaceTarget& target)
    : fs_(&fs),
      temporaryPath_(std::move(temporaryPath)),
      targetPath_(target.hostPath),
      targetExists_(target.exists) {}

OrError<Replacement> Replacement::begin(FileSystem& fs, const ReplaceTarget& target,
                                        FileHandle& handle) {
  mode_t wanted = target.exists ? (target.old.st_mode & 0777) : 0666;
  std::string temp;
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < kNameTries; ++tries) {
    temp = temporaryNameFor(target.hostPath);
    // Registered first, so that a signal at any moment finds it.
    registerTempFile(temp);
    fd = fs.open(temp, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, wanted);
    if (fd >= 0) break;
    int err = errno;
    unregisterTempFile(temp);
    if (err != EEXIST) return SystemError{err, temp};
    errno = err;  // a leftover has the name: the next one
  }
  if (fd < 0) return SystemError{errno, temp};
  handle = FileHandle(fs, fd);
  Replacement replacement(fs, std::move(temp), target);
  struct stat made;
  bool known = fs.fileStatus(fd, made) == 0;
  if (target.exists) takeOverAttributes(fs, fd, target.old, made, known);
  replacement.device_ = known ? made.st_dev : target.old.st_dev;
  return replacement;
}

OrError<Replacement> Replacement::adopt(FileSystem& fs, std::string finishedPath,
                                        const ReplaceTarget& target, FileHandle& handle) {
  int fd = fs.open(finishedPath, O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
  if (fd < 0) return SystemError{errno, finishedPath};
  handle = FileHandle(fs, fd);
  Replacement replacement(fs, std::move(finishedPath), target);
  replacement.adopted_ = true;
  struct stat made;
  bool known = fs.fileStatus(fd, made) == 0;
  if (target.exists) takeOverAttributes(fs, fd, target.old, made, known);
  replacement.device_ = known ? made.st_dev : target.old.st_dev;
  return replacement;
}

Replacement::Replacement(Replacement&& other) noexcept
    : fs_(other.fs_),
      temporaryPath_(std::exchange(other.temporaryPath_, std::string())),
      targetPath_(std::move(other.targetPath_)),
      targetExists_(other.targetExists_),
      adopted_(other.adopted_),
      device_(other.device_) {}

Replacement& Replacement::operator=(Replacement&& other) noexcept {
  if (this != &other) {
    rollback();
    fs_ = other.fs_;
    temporaryPath_ = std::exchange(other.temporaryPath_, std::string());
    targetPath_ = std::move(other.targetPath_);
    targetExists_ = other.targetExists_;
    adopted_ = other.adopted_;
    device_ = other.device_;
  }
  return *this;
}

FileResult Replacement::commit() {
  if (temporaryPath_.empty()) return FileResult(SystemError{EINVAL, targetPath_});
  // The old inode, held across the rename, is let go of elsewhere.
  int held = targetExists_ ? fs_->open(targetPath_, O_PATH | O_NOFOLLOW | O_CLOEXEC, 0) : -1;
  int result = fs_->rename(temporaryPath_, targetPath_, 0);
  int err = errno;
  if (held >= 0) closeLater(*fs_, held);
  if (result != 0) {
    rollback();
    return FileResult(SystemError{err, targetPath_});
  }
  if (!adopted_) unregisterTempFile(temporaryPath_);
  temporaryPath_.clear();
  return FileResult();
}

FileResult Replacement::commitAlone(FileHandle& handle) {
  int fd = handle.release();
  bool synced = fs_->syncData(fd) == 0;
  int err = errno;
  if (fs_->close(fd) != 0 && synced) {
    synced = false;
    err = errno;
  }
  if (!synced) {
    rollback();
    return FileResult(SystemError{err, targetPath_});
  }
  if (FileResult done = commit(); !done) return done;
  if (fs_->syncFolder(parentOf(targetPath_)) != 0)
    return FileResult(SystemError{errno, parentOf(targetPath_), "folder not synced"});
  return FileResult();
}

void Replacement::rollback() {
  if (temporaryPath_.empty()) return;
  if (!adopted_) {
    fs_->remove(temporaryPath_);
    unregisterTempFile(temporaryPath_);
  }
  temporaryPath_.clear();
}

}  // namespace platform
