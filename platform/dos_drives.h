// The drive map: which host directory stands for each DOS drive letter, the
// current drive and directory, and the resolution of DOS paths ("C:\PCB\DIR1",
// "..\X", "d:foo/bar") to host paths with DOS's case-blind names.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace platform {

class DriveMapError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DosDrives {
 public:
  // Parses a drive map of "LETTER=HOSTDIR" items separated by ';' (letters in
  // any case). An empty map makes C: the working directory. Throws
  // DriveMapError naming what is wrong with a malformed map.
  static DosDrives fromMapText(std::string_view mapText, const std::string& workingDir);
  // The map in TALLIX_DRIVES and the process's working directory.
  static DosDrives fromEnvironment();
  // The host's whole file tree as drive C:, the working directory current:
  // a host path given on a command line resolves to itself.
  static DosDrives hostView();

  // True when no drive was mapped and C: stands for the working directory.
  bool isDefaultMap() const { return defaultMap_; }

  // The host path for a DOS path. Directories on the way must exist; the last
  // component keeps its spelling when nothing matches it, so new files get
  // the name they were given. nullopt for an unmapped drive
  // or a missing directory on the way.
  std::optional<std::string> resolve(std::string_view dosPath) const;
  // The same with the last component as spelt, unmatched: what resolve()
  // gives whenever that name exists. For callers that try the name first
  // and call resolve() only when it is not there.
  std::optional<std::string> resolveAsSpelt(std::string_view dosPath) const;

  char currentDrive() const { return currentDrive_; }
  const std::string& driveRoot(char letter) const;

  // The file services the layer's files go through: the host's, unless a
  // test puts its own in their place.
  FileSystem& fileSystem() const { return *fileSystem_; }
  void useFileSystem(FileSystem& fs) { fileSystem_ = &fs; }

  // True the first time it is asked about a host folder, by whatever path
  // it is reached (a link's target may spell a folder another way): the
  // moment to tidy what an earlier run left there before writing into it,
  // when nothing of this run's can be there yet. False for a folder that
  // cannot be looked at.
  bool firstWriteInto(const std::string& hostDir) const;

  // Reads through these drives leave access times alone where the host
  // allows it (O_NOATIME: files and folders the user owns, or any as root):
  // for a look at the board that is to change nothing (tallix --audit).
  void leaveAccessTimes() { leaveAccessTimes_ = true; }
  bool leavesAccessTimes() const { return leaveAccessTimes_; }

  // Whether this program holds the board's lock (board_lock.h), which every
  // program that writes on the board takes first: the temporary files of
  // ours it finds where it writes were then all left by runs that ended.
  bool holdsBoardLock() const { return boardLocksHeld_ > 0; }
  // Kept by BoardLock for as long as it holds the lock.
  void noteBoardLock(bool held) const { boardLocksHeld_ += held ? 1 : -1; }

  // Keeps the name cache true when the layer itself adds or removes a name.
  void noteNameAdded(const std::string& hostPath) const;
  void noteNameRemoved(const std::string& hostPath) const;

 private:
  struct Listing {
    std::unordered_map<std::string, std::string> byFoldedName;  // first in byte order
    int64_t modifiedNs = 0;  // the folder's change time when it was read
    uint64_t lastUse = 0;
  };
  static constexpr size_t kMaxListings = 8;
  static constexpr size_t kMaxResolvedDirs = 1024;

  std::optional<std::string> resolvePath(std::string_view dosPath, bool matchName) const;
  const Listing& listingOf(const std::string& hostDir) const;
  // The host name of `component` inside `hostDir`, if one matches.
  std::optional<std::string> matchComponent(const std::string& hostDir,
                                            std::string_view component) const;

  std::array<std::string, 26> roots_;  // empty: letter not mapped
  char currentDrive_ = 'C';
  bool defaultMap_ = false;
  // Working directory below the current drive's root, as host components;
  // when the working directory lies outside every drive, relative paths on
  // the current drive resolve against it and it acts as their root.
  std::vector<std::string> currentDir_;
  std::string outsideWorkingDir_;

  mutable std::unordered_map<std::string, Listing> listings_;
  mutable uint64_t listingUses_ = 0;
  mutable std::unordered_map<std::string, std::string> resolvedDirs_;
  FileSystem* fileSystem_ = &hostFileSystem();
  mutable std::unordered_set<std::string> foldersWritten_;
  mutable std::set<std::pair<dev_t, ino_t>> folderIdentitiesWritten_;
  mutable int boardLocksHeld_ = 0;
  bool leaveAccessTimes_ = false;
};

// Folds a to z to upper case and nothing else, as DOS compares names.
std::string foldDosName(std::string_view name);

}  // namespace platform
