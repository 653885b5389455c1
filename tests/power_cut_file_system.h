// A file system in memory that keeps what is on disk apart from what is only
// in the page cache, so that a test can cut the power at any call of a run
// and see every state the disk may be left in.
//
// What it takes the host's file system to promise (the Linux calls, as the
// manual pages and the ext4 documentation give them):
//  - write() reaches only the cache. After a cut, a file's data not synced
//    may be lost (the file as it was at its last sync), kept, kept only in
//    part, or the file may come back at its new size with zeros where the
//    new data should be.
//  - fdatasync() (syncData) puts a file's data on disk, never its name.
//  - fsync() of a folder (syncFolder) puts the names the folder holds now
//    on disk: a create, link, unlink or rename into or out of it.
//  - syncfs() (syncFileSystem) puts everything on disk, data and names.
//  - rename() is atomic: after a cut the names it changed are all as they
//    were or all as it left them (across folders, each folder's side becomes
//    durable with that folder's sync).
// Names not yet on disk are kept or lost after a cut in one of two ways:
//  - InOrder: a prefix of the changes since the last sync, as a journal
//    (ext4's default) commits them;
//  - AnyOrder: any set of them, as a file system without a journal may
//    leave them once fsck has run (ALICE's weaker model).
// Not modelled: links (symbolic links are refused), owners and times on
// disk, a cut inside one call, a failing disk.
//
// Every call that changes the disk is recorded as a typed record, in order;
// an observer set with observeChanges() is called after each, and may ask
// for the states a cut at that moment leaves (cutStates()).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace testing_util {

// What a reader sees: every file's content by absolute path, and the folders.
struct FileTree {
  std::map<std::string, std::string> files;
  std::set<std::string> folders;
  bool operator==(const FileTree&) const = default;
};

// A call that changes what is on disk, or decides when it gets there.
struct DiskCall {
  enum Kind {
    Create,
    Truncate,
    Write,
    Rename,
    Link,
    Remove,
    MakeFolder,
    RemoveFolder,
    SyncData,
    SyncFolder,
    SyncFileSystem,
  };
  DiskCall(Kind kind, std::string path, std::string to = {}, uint64_t offset = 0, uint64_t size = 0)
      : kind(kind), path(std::move(path)), to(std::move(to)), offset(offset), size(size) {}
  Kind kind;
  std::string path;
  std::string to;   // Rename and Link
  uint64_t offset;  // Write
  uint64_t size;    // Write
};
std::string describe(const DiskCall& call);

enum class NameOrder { InOrder, AnyOrder };

// How many states a cut at one moment gives, at most.
struct CutLimits {
  // Every set of the name changes not yet on disk, up to this many changes;
  // beyond, `sampled` sets drawn at random.
  size_t everySetUpTo = 6;
  size_t sampled = 24;
};

class PowerCutFileSystem : public platform::FileSystem {
 public:
  PowerCutFileSystem();
  ~PowerCutFileSystem() override;

  // Replaces everything with `tree`, all of it on disk.
  void load(const FileTree& tree);
  // What a reader sees now.
  FileTree tree() const;

  // Called after every call that changes the disk, outside the system's lock.
  void observeChanges(std::function<void()> observer);
  const std::vector<DiskCall>& calls() const { return calls_; }

  // The states a cut now may leave, under `order`: the cut that loses all
  // not on disk, the one that loses nothing, every name change kept with
  // all unsynced data lost (torn, zero-filled), then some name changes kept
  // (prefixes for InOrder, sets for AnyOrder) with each file's unsynced data
  // lost, kept, torn or zero-filled as `random` draws it. With `how`, a
  // line saying what each state kept.
  std::vector<FileTree> cutStates(NameOrder order, const CutLimits& limits, std::mt19937& random,
                                  std::vector<std::string>* how = nullptr) const;

  int open(const std::string& path, int flags, mode_t mode) override;
  ssize_t read(int fd, void* data, size_t count) override;
  ssize_t readAt(int fd, void* data, size_t count, off_t offset) override;
  ssize_t write(int fd, const void* data, size_t count) override;
  ssize_t writeAt(int fd, const void* data, size_t count, off_t offset) override;
  off_t seek(int fd, off_t offset, int whence) override;
  int close(int fd) override;
  int fileStatus(int fd, struct stat& st) override;
  int fileMode(int fd, mode_t mode) override;
  int fileOwner(int fd, uid_t uid, gid_t gid) override;
  int status(const std::string& path, struct stat& st, bool followLink) override;
  std::optional<std::string> realPath(const std::string& path) override;
  int rename(const std::string& from, const std::string& to, unsigned flags) override;
  int link(const std::string& from, const std::string& to) override;
  int remove(const std::string& path) override;
  int makeFolder(const std::string& path) override;
  std::optional<std::vector<std::string>> list(const std::string& dir) override;
  int tryLock(int fd) override;
  long lockHolder(const std::string& path) override;
  int checkAccess(const std::string& path, int what) override;
  int copyContent(int from, int to) override;
  int syncFileSystem(int fd) override;
  int syncData(int fd) override;
  int syncFolder(const std::string& path) override;
  int removeFolder(const std::string& path) override;

 private:
  struct Inode {
    bool folder = false;
    mode_t mode = 0644;
    int64_t changed = 0;                        // a clock of changes, for st_mtim
    std::string data;                           // files: what a reader sees
    std::string durable;                        // files: what is on disk
    std::map<std::string, int> entries;         // folders: name -> inode
    std::map<std::string, int> durableEntries;  // folders: on disk
  };
  // One folder's side of a name change: `name` in `folder` now names `inode`
  // (-1: nothing).
  struct Effect {
    int folder;
    std::string name;
    int inode;
    bool durable = false;
  };
  struct NameChange {
    std::vector<Effect> effects;
    std::string what;
  };
  struct Descriptor {
    int inode;
    std::string path;
    int flags;
    uint64_t offset = 0;
  };
  struct Place {
    int folder = -1;  // -1: a folder on the way is missing
    std::string name;
    int inode = -1;  // -1: no such name
  };

  Place find(const std::string& path) const;
  int newInode(bool folder, mode_t mode);
  void change(NameChange nameChange);
  void record(DiskCall call);
  void syncFolderLocked(int folder);
  void fillStatus(int inode, struct stat& st) const;
  ssize_t writeLocked(Descriptor& d, const void* data, size_t count, uint64_t offset);
  FileTree build(const std::vector<bool>& kept, const std::vector<int>& dataChoice) const;
  void notify();

  mutable std::mutex mutex_;  // descriptors are closed on other threads
  std::vector<std::unique_ptr<Inode>> inodes_;
  std::vector<NameChange> pending_;  // not wholly on disk, in call order
  std::map<int, Descriptor> descriptors_;
  int nextDescriptor_ = 1000;
  int64_t clock_ = 1;
  std::vector<DiskCall> calls_;
  std::function<void()> observer_;
};

// A leftover of the file layer: ".~NAME.PID.N.tmp" or anything inside one.
bool isTemporaryName(std::string_view path);

// The tree with `root` (a host folder) read into it, under `as`.
FileTree readHostTree(const std::string& root, const std::string& as);

}  // namespace testing_util
