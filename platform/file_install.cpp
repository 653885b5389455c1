#include "platform/file_install.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "platform/host_paths.h"

namespace platform {

FileResult matchOwnerAndMode(const DosDrives& drives, std::string_view fromDosPath,
                             std::string_view toDosPath) {
  FileSystem& fs = drives.fileSystem();
  auto from = drives.resolve(fromDosPath);
  auto to = drives.resolve(toDosPath);
  if (!from) return FileResult(SystemError{ENOENT, ""});
  if (!to) return FileResult(SystemError{ENOENT, ""});
  struct stat model {};
  if (fs.status(*from, model, true) != 0) return FileResult(SystemError{errno, *from});
  // Through a descriptor of the file itself: a link put in its place meanwhile
  // is not followed.
  int fd = fs.open(*to, O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
  if (fd < 0) return FileResult(SystemError{errno, *to});
  struct stat now {};
  int err = 0;
  if (fs.fileStatus(fd, now) != 0) err = errno;
  if (err == 0 && (now.st_uid != model.st_uid || now.st_gid != model.st_gid) &&
      fs.fileOwner(fd, model.st_uid, model.st_gid) != 0)
    err = errno;
  // The mode after the owner: a change of owner clears the set-id bits.
  int modeErr = fs.fileMode(fd, model.st_mode & 07777) != 0 ? errno : 0;
  fs.close(fd);
  if (modeErr != 0) err = modeErr;
  if (err != 0) return FileResult(SystemError{err, *to});
  return FileResult();
}

OrError<Installed> installOver(const DosDrives& drives, std::string_view newDosPath,
                               std::string_view dosPath, std::string_view backupExtension) {
  FileSystem& fs = drives.fileSystem();
  auto fresh = drives.resolve(newDosPath);
  auto old = drives.resolve(dosPath);
  if (!fresh || !old) return SystemError{ENOENT, fresh ? old.value_or("") : ""};
  struct stat st {};
  if (fs.status(*old, st, false) != 0) return SystemError{errno, *old};
  if (!S_ISREG(st.st_mode)) return SystemError{EINVAL, *old, "not an ordinary file"};
  if (fs.status(*fresh, st, false) != 0) return SystemError{errno, *fresh};

  Installed done{*old, {}};
  // The backup beside the old file, its name in the old file's own case:
  // Dir1 becomes Dir1.OLD, never a DIR1.OLD beside it.
  std::string backup = *old + std::string(backupExtension);
  auto existing = drives.resolve(std::string(dosPath) + std::string(backupExtension));
  bool kept =
      (existing && fs.status(*existing, st, false) == 0) || fs.status(backup, st, false) == 0;
  bool moved = false;
  if (!kept) {
    if (fs.link(*old, backup) != 0) {
      int err = errno;
      if (err == EEXIST) return SystemError{err, backup};
      // No hard links here (a FAT disk): the old file takes the backup name
      // first, and the name is missing until the rename below.
      if (fs.rename(*old, backup, RENAME_NOREPLACE) != 0) return SystemError{errno, backup};
      moved = true;
      drives.noteNameRemoved(*old);
    }
    drives.noteNameAdded(backup);
    done.backupPath = backup;
    // The backup's name on disk before the DIR file's name changes: a file
    // system without a journal may keep a later change and lose an earlier
    // one, and after a power cut the old DIR file would be nowhere.
    if (fs.syncFolder(parentOf(*old)) != 0) {
      int err = errno;
      if (moved) fs.rename(backup, *old, RENAME_NOREPLACE);
      return SystemError{err, parentOf(*old), "folder not synced"};
    }
  }
  if (fs.rename(*fresh, *old, 0) != 0) {
    int err = errno;
    if (moved) fs.rename(backup, *old, RENAME_NOREPLACE);  // the old file back in place
    return SystemError{err, *old};
  }
  drives.noteNameRemoved(*fresh);
  drives.noteNameAdded(*old);
  // The new name on disk before prepix says the file is installed.
  if (fs.syncFolder(parentOf(*old)) != 0)
    return SystemError{errno, parentOf(*old), "folder not synced"};
  return done;
}

}  // namespace platform
