/*
 * Simulates a file system in memory so tests can see what a power cut at any moment could leave
 * behind. Each inode keeps its live data and folder entries beside the copies last made durable.
 * Name changes (creating a file, rename, link, unlink, mkdir, rmdir) apply at once and also queue
 * in pending_. A folder sync retires the queued changes that touch that folder, syncData makes one
 * file's bytes durable, and syncFileSystem makes everything durable. Each call that changes
 * something records a DiskCall and then calls the observer outside mutex_. build lays a chosen
 * subset of pending changes over the durable entries and gives each file's unsynced data a fate.
 * cutStates enumerates or samples such choices, and tree shows the live state.
 */
#include "tests/power_cut_file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/deferred_close.h"

namespace testing_util {
namespace {

// Inode index 0 is the root folder. load creates it first, so every path walk starts from it.
constexpr int kRoot = 0;

// Splits on '/', drops empty and "." parts, and lets ".." pop the previous part but never go above
// the root. For example, "/a/./b/../c" gives {a, c} and "../x" gives {x}.
std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    i = j + 1;
  }
  return parts;
}

// Avoids a double slash at the root: ("/", "a") gives "/a", while ("/a", "b") gives "/a/b".
std::string joined(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// True for O_WRONLY and O_RDWR.
bool writes(int flags) { return (flags & O_ACCMODE) != O_RDONLY; }

// Sets errno and returns -1 like a failing system call, so callers can write "return
// fail(ENOENT)".
int fail(int code) {
  errno = code;
  return -1;
}

// What a cut does to one file's data not yet on disk.
enum DataFate { Lost, Kept, Torn, ZeroFilled, kFates };
// Indexed by DataFate. kFates counts the fates and is the modulus when cutStates draws one.
const char* const kFateNames[] = {"lost", "kept", "torn", "zero-filled"};

// Builds a file's bytes after a cut from its live data and its durable copy. Lost, and any value
// not listed, gives the durable copy.
std::string dataAfterCut(const std::string& data, const std::string& durable, int fate) {
  switch (fate) {
    case Kept:
      return data;
    case Torn: {
      // The first half of the new bytes reached the disk, the rest did not.
      size_t half = data.size() / 2;
      std::string torn = data.substr(0, half);
      if (durable.size() > half) torn += durable.substr(half);
      return torn;
    }
    case ZeroFilled:
      // The file reaches its new length, but the unsynced growth reads as zeros: durable "ab" with
      // data "abcd" gives "ab\0\0". Overwritten bytes within the old length keep their durable
      // values.
      if (data.size() > durable.size())
        return durable + std::string(data.size() - durable.size(), '\0');
      return durable;
    default:
      return durable;
  }
}

}  // namespace

// Renders a call as text such as "write /a @0+5": the name picked from kNames by kind, the path,
// the second path when one is set, and the offset and size for writes.
std::string describe(const DiskCall& call) {
  static const char* const kNames[] = {"create",    "truncate",     "write", "rename",
                                       "link",      "unlink",       "mkdir", "rmdir",
                                       "fdatasync", "fsync-folder", "syncfs"};
  std::string text = kNames[call.kind];
  text += " " + call.path;
  if (!call.to.empty()) text += " " + call.to;
  if (call.kind == DiskCall::Write)
    text += " @" + std::to_string(call.offset) + "+" + std::to_string(call.size);
  return text;
}

// The check size > 6 needs at least one character between ".~" and ".tmp", so a bare ".~.tmp" does
// not count. Any component of the path may match.
bool isTemporaryName(std::string_view path) {
  for (const auto& part : components(path))
    if (part.size() > 6 && part.starts_with(".~") && part.ends_with(".tmp")) return true;
  return false;
}

// Mirrors a host directory into a FileTree with root mapped to as. The relative part keeps its
// leading '/', and entries that are neither folders nor regular files are skipped.
FileTree readHostTree(const std::string& root, const std::string& as) {
  FileTree tree;
  tree.folders.insert(as);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string relative = entry.path().string().substr(root.size());
    std::string path = as == "/" ? relative : as + relative;
    if (entry.is_directory()) {
      tree.folders.insert(path);
    } else if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      tree.files[path] = bytes.str();
    }
  }
  return tree;
}

PowerCutFileSystem::PowerCutFileSystem() { load({}); }

// Descriptors handed to the background closer are closed before this goes.
PowerCutFileSystem::~PowerCutFileSystem() { platform::finishDeferredCloses(); }

// Returns the new inode's index, which serves as its number. The mode keeps only permission bits,
// and changed takes the next clock tick.
int PowerCutFileSystem::newInode(bool folder, mode_t mode) {
  auto inode = std::make_unique<Inode>();
  inode->folder = folder;
  inode->mode = mode & 07777;
  inode->changed = ++clock_;
  inodes_.push_back(std::move(inode));
  return static_cast<int>(inodes_.size() - 1);
}

// Replaces all state with tree and marks everything durable, so a cut taken right after load gives
// the same tree back. Recorded calls and open descriptors are dropped.
void PowerCutFileSystem::load(const FileTree& tree) {
  std::lock_guard lock(mutex_);
  inodes_.clear();
  pending_.clear();
  descriptors_.clear();
  calls_.clear();
  newInode(true, 0755);
  // Walks the path, creating missing parts. Intermediate parts become 0755 folders, and the last
  // part becomes a folder or a 0644 file. Existing entries are reused as they are.
  auto place = [this](const std::string& path, bool folder) {
    int at = kRoot;
    std::vector<std::string> parts = components(path);
    for (size_t i = 0; i < parts.size(); ++i) {
      bool last = i + 1 == parts.size();
      auto& entries = inodes_[at]->entries;
      auto it = entries.find(parts[i]);
      if (it == entries.end()) {
        int made = newInode(!last || folder, (!last || folder) ? 0755 : 0644);
        it = entries.emplace(parts[i], made).first;
      }
      at = it->second;
    }
    return at;
  };
  for (const auto& folder : tree.folders) place(folder, true);
  for (const auto& [path, bytes] : tree.files) inodes_[place(path, false)]->data = bytes;
  for (auto& inode : inodes_) {
    inode->durable = inode->data;
    inode->durableEntries = inode->entries;
  }
}

// The live view: every pending change kept and every file's data Kept.
FileTree PowerCutFileSystem::tree() const {
  std::lock_guard lock(mutex_);
  std::vector<bool> kept(pending_.size(), true);
  std::vector<int> fates(inodes_.size(), Kept);
  return build(kept, fates);
}

void PowerCutFileSystem::observeChanges(std::function<void()> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

// Copies the observer under the lock but calls it after releasing the lock. An observer that calls
// back in, for example through tree(), therefore does not block on the non-recursive mutex_.
void PowerCutFileSystem::notify() {
  std::function<void()> observer;
  {
    std::lock_guard lock(mutex_);
    observer = observer_;
  }
  if (observer) observer();
}

// The caller holds mutex_.
void PowerCutFileSystem::record(DiskCall call) { calls_.push_back(std::move(call)); }

// The change takes effect in the live folders at once and also queues in pending_, so a cut can
// still drop it until a sync. An effect with a negative inode removes the name. The caller holds
// mutex_.
void PowerCutFileSystem::change(NameChange nameChange) {
  for (const Effect& e : nameChange.effects) {
    Inode& folder = *inodes_[e.folder];
    if (e.inode < 0)
      folder.entries.erase(e.name);
    else
      folder.entries[e.name] = e.inode;
    folder.changed = ++clock_;
  }
  pending_.push_back(std::move(nameChange));
}

// Resolves a path to its parent folder, last name and inode. Callers test the fields for < 0: an
// early return means a middle part is missing or is not a folder. An empty path resolves to the
// root with no name.
PowerCutFileSystem::Place PowerCutFileSystem::find(const std::string& path) const {
  Place place;
  std::vector<std::string> parts = components(path);
  if (parts.empty()) {
    place.folder = kRoot;
    place.inode = kRoot;
    return place;
  }
  int at = kRoot;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    auto& entries = inodes_[at]->entries;
    auto it = entries.find(parts[i]);
    if (it == entries.end() || !inodes_[it->second]->folder) return place;
    at = it->second;
  }
  place.folder = at;
  place.name = parts.back();
  auto it = inodes_[at]->entries.find(place.name);
  if (it != inodes_[at]->entries.end()) place.inode = it->second;
  return place;
}

// st_ino is the index plus 1, so the root reports 1. Tick counts act as nanoseconds added to a
// fixed base second, which gives each change a distinct, rising time. st_nlink stays 1 even after
// link.
void PowerCutFileSystem::fillStatus(int inode, struct stat& st) const {
  const Inode& node = *inodes_[inode];
  st = {};
  st.st_dev = 1;
  st.st_ino = static_cast<ino_t>(inode + 1);
  st.st_mode = (node.folder ? S_IFDIR : S_IFREG) | node.mode;
  st.st_nlink = 1;
  st.st_uid = ::getuid();
  st.st_gid = ::getgid();
  st.st_size = static_cast<off_t>(node.data.size());
  st.st_blksize = 4096;
  st.st_mtim.tv_sec = 946684800 + node.changed / 1000000000;
  st.st_mtim.tv_nsec = node.changed % 1000000000;
  st.st_ctim = st.st_mtim;
  st.st_atim = st.st_mtim;
}

// Models the open(2) cases the code uses. A new file gets mode & ~022, so 0666 becomes 0644. The
// observer runs only if a file was created or emptied.
int PowerCutFileSystem::open(const std::string& path, int flags, mode_t mode) {
  int fd = -1;
  {
    std::lock_guard lock(mutex_);
    Place place = find(path);
    if (place.folder < 0) return fail(ENOENT);
    bool made = false;
    if (place.inode >= 0) {
      if ((flags & O_CREAT) && (flags & O_EXCL)) return fail(EEXIST);
      const Inode& node = *inodes_[place.inode];
      if ((flags & O_DIRECTORY) && !node.folder) return fail(ENOTDIR);
      if (node.folder && writes(flags)) return fail(EISDIR);
    } else {
      if (!(flags & O_CREAT) || (flags & O_DIRECTORY)) return fail(ENOENT);
      place.inode = newInode(false, mode & ~mode_t{022});
      change({{{place.folder, place.name, place.inode}}, "create " + path});
      record({DiskCall::Create, path});
      made = true;
    }
    Inode& node = *inodes_[place.inode];
    // Truncating a file that is already empty changes nothing and records nothing.
    if (!made && (flags & O_TRUNC) && writes(flags) && !node.data.empty()) {
      node.data.clear();
      node.changed = ++clock_;
      record({DiskCall::Truncate, path});
      made = true;
    }
    // The descriptor counter only rises and load does not reset it, so a number is never handed
    // out twice.
    fd = nextDescriptor_++;
    descriptors_[fd] = Descriptor{place.inode, path, flags};
    if (!made) return fd;
  }
  notify();
  return fd;
}

// Reads from the descriptor's offset and advances it. Returns 0 at or past the end.
ssize_t PowerCutFileSystem::read(int fd, void* data, size_t count) {
  std::lock_guard lock(mutex_);
  auto it = descriptors_.find(fd);
  if (it == descriptors_.end()) return fail(EBADF);
  Descriptor& d = it->second;
  const Inode& node = *inodes_[d.inode];
  if (node.folder) return fail(EISDIR);
  if (d.offset >= node.data.size()) return 0;
  size_t n = std::min(count, node.data.size() - d.offset);
  std::memcpy(data, node.data.data() + d.offset, n);
  d.offset += n;
  return static_cast<ssize_t>(n);
}

// Reads at the given offset without moving the descriptor's offset.
ssize_t PowerCutFileSystem::readAt(int fd, void* data, size_t count, off_t offset) {
  std::lock_guard lock(mutex_);
  auto it = descriptors_.find(fd);
  if (it == descriptors_.end()) return fail(EBADF);
  const Inode& node = *inodes_[it->second.inode];
  if (node.folder) return fail(EISDIR);
  auto at = static_cast<size_t>(offset);
  if (at >= node.data.size()) return 0;
  size_t n = std::min(count, node.data.size() - at);
  std::memcpy(data, node.data.data() + at, n);
  return static_cast<ssize_t>(n);
}

// The caller holds mutex_. Only live data changes; durable waits for a sync. A gap is zero-filled:
// writing 2 bytes at offset 5 into a 3-byte file gives size 7, with bytes 3 and 4 set to zero.
ssize_t PowerCutFileSystem::writeLocked(Descriptor& d, const void* data, size_t count,
                                        uint64_t offset) {
  if (!writes(d.flags)) return fail(EBADF);
  Inode& node = *inodes_[d.inode];
  if (node.data.size() < offset + count) node.data.resize(offset + count, '\0');
  std::memcpy(node.data.data() + offset, data, count);
  node.changed = ++clock_;
  record({DiskCall::Write, d.path, {}, offset, count});
  return static_cast<ssize_t>(count);
}

ssize_t PowerCutFileSystem::write(int fd, const void* data, size_t count) {
  ssize_t done;
  {
    std::lock_guard lock(mutex_);
    auto it = descriptors_.find(fd);
    if (it == descriptors_.end()) return fail(EBADF);
    Descriptor& d = it->second;
    done = writeLocked(d, data, count, d.offset);
    // Only write moves the offset; writeAt leaves it where it was.
    if (done > 0) d.offset += static_cast<uint64_t>(done);
  }
  notify();
  return done;
}

ssize_t PowerCutFileSystem::writeAt(int fd, const void* data, size_t count, off_t offset) {
  ssize_t done;
  {
    std::lock_guard lock(mutex_);
    auto it = descriptors_.find(fd);
    if (it == descriptors_.end()) return fail(EBADF);
    done = writeLocked(it->second, data, count, static_cast<uint64_t>(offset));
  }
  notify();
  return done;
}

// Any whence other than SEEK_SET or SEEK_CUR counts from the file's size. Seeking past the end is
// allowed, and a later write zero-fills the gap.
off_t PowerCutFileSystem::seek(int fd, off_t offset, int whence) {
  std::lock_guard lock(mutex_);
  auto it = descriptors_.find(fd);
  if (it == descriptors_.end()) return fail(EBADF);
  Descriptor& d = it->second;
  off_t base = whence == SEEK_SET   ? 0
               : whence == SEEK_CUR ? static_cast<off_t>(d.offset)
                                    : static_cast<off_t>(inodes_[d.inode]->data.size());
  if (base + offset < 0) return fail(EINVAL);
  d.offset = static_cast<uint64_t>(base + offset);
  return static_cast<off_t>(d.offset);
}

// Closing only drops the descriptor. Nothing becomes durable.
int PowerCutFileSystem::close(int fd) {
  std::lock_guard lock(mutex_);
  return descriptors_.erase(fd) == 1 ? 0 : fail(EBADF);
}

int PowerCutFileSystem::fileStatus(int fd, struct stat& st) {
  std::lock_guard lock(mutex_);
  auto it = descriptors_.find(fd);
  if (it == descriptors_.end()) return fail(EBADF);
  fillStatus(it->second.inode, st);
  return 0;
}

int PowerCutFileSystem::fileMode(int fd, mode_t mode) {
  std::lock_guard lock(mutex_);
  auto it = descriptors_.find(fd);
  if (it == descriptors_.end()) return fail(EBADF);
  inodes_[it->second.inode]->mode = mode & 07777;
  return 0;
}

// Ownership is not modeled; only the descriptor is checked.
int PowerCutFileSystem::fileOwner(int fd, uid_t, gid_t) {
  std::lock_guard lock(mutex_);
  return descriptors_.count(fd) ? 0 : fail(EBADF);
}

// The final flag is ignored, since the model has no symbolic links.
int PowerCutFileSystem::status(const std::string& path, struct stat& st, bool) {
  std::lock_guard lock(mutex_);
  Place place = find(path);
  if (place.inode < 0) return fail(ENOENT);
  fillStatus(place.inode, st);
  return 0;
}

// The result is built lexically from components, with "/" for the root.
std::optional<std::string> PowerCutFileSystem::realPath(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (find(path).inode < 0) {
    errno = ENOENT;
    return std::nullopt;
  }
  std::string clean;
  for (const auto& part : components(path)) clean += "/" + part;
  return clean.empty() ? "/" : clean;
}

int PowerCutFileSystem::rename(const std::string& from, const std::string& to, unsigned flags) {
  {
    std::lock_guard lock(mutex_);
    Place source = find(from);
    Place target = find(to);
    if (source.inode < 0 || target.folder < 0) return fail(ENOENT);
    if (inodes_[source.inode]->folder) return fail(EINVAL);  // no run renames a folder
    if (target.inode >= 0 && (flags & RENAME_NOREPLACE)) return fail(EEXIST);
    if (target.inode >= 0 && inodes_[target.inode]->folder) return fail(EISDIR);
    // Both names already lead to the same inode, so the call succeeds and changes nothing.
    if (target.inode == source.inode) return 0;
    // Both effects form one NameChange, so a cut keeps or drops them together. The exception is
    // when one of the two folders is synced: that folder's effect becomes durable while the other
    // effect stays open.
    change({{{source.folder, source.name, -1}, {target.folder, target.name, source.inode}},
            "rename " + from + " " + to});
    record({DiskCall::Rename, from, to});
  }
  notify();
  return 0;
}

int PowerCutFileSystem::link(const std::string& from, const std::string& to) {
  {
    std::lock_guard lock(mutex_);
    Place source = find(from);
    Place target = find(to);
    if (source.inode < 0 || target.folder < 0) return fail(ENOENT);
    if (inodes_[source.inode]->folder) return fail(EPERM);
    if (target.inode >= 0) return fail(EEXIST);
    change({{{target.folder, target.name, source.inode}}, "link " + from + " " + to});
    record({DiskCall::Link, from, to});
  }
  notify();
  return 0;
}

int PowerCutFileSystem::remove(const std::string& path) {
  {
    std::lock_guard lock(mutex_);
    Place place = find(path);
    if (place.inode < 0) return fail(ENOENT);
    if (inodes_[place.inode]->folder) return fail(EISDIR);
    // Only the name goes. The inode stays in inodes_, so open descriptors still read and write it.
    change({{{place.folder, place.name, -1}}, "unlink " + path});
    record({DiskCall::Remove, path});
  }
  notify();
  return 0;
}

int PowerCutFileSystem::makeFolder(const std::string& path) {
  {
    std::lock_guard lock(mutex_);
    Place place = find(path);
    if (place.folder < 0) return fail(ENOENT);
    if (place.inode >= 0) return fail(EEXIST);
    int made = newInode(true, 0755);
    change({{{place.folder, place.name, made}}, "mkdir " + path});
    record({DiskCall::MakeFolder, path});
  }
  notify();
  return 0;
}

int PowerCutFileSystem::removeFolder(const std::string& path) {
  {
    std::lock_guard lock(mutex_);
    Place place = find(path);
    if (place.inode < 0) return fail(ENOENT);
    if (!inodes_[place.inode]->folder) return fail(ENOTDIR);
    // Emptiness is judged on live entries, not durable ones.
    if (!inodes_[place.inode]->entries.empty()) return fail(ENOTEMPTY);
    change({{{place.folder, place.name, -1}}, "rmdir " + path});
    record({DiskCall::RemoveFolder, path});
  }
  notify();
  return 0;
}

std::optional<std::vector<std::string>> PowerCutFileSystem::list(const std::string& dir) {
  std::lock_guard lock(mutex_);
  Place place = find(dir);
  if (place.inode < 0 || !inodes_[place.inode]->folder) {
    errno = place.inode < 0 ? ENOENT : ENOTDIR;
    return std::nullopt;
  }
  std::vector<std::string> names;
  for (const auto& entry : inodes_[place.inode]->entries) names.push_back(entry.first);
  return names;
}

// No real locking: any valid descriptor gets the lock, and lockHolder always reports 0.
int PowerCutFileSystem::tryLock(int fd) {
  std::lock_guard lock(mutex_);
  return descriptors_.count(fd) ? 0 : fail(EBADF);
}

long PowerCutFileSystem::lockHolder(const std::string&) { return 0; }

int PowerCutFileSystem::checkAccess(const std::string& path, int) {
  std::lock_guard lock(mutex_);
  return find(path).inode >= 0 ? 0 : fail(ENOENT);
}

// Copies from the source's offset to its end into the target at the target's offset, advancing
// both offsets. Returns 0 rather than a byte count.
int PowerCutFileSystem::copyContent(int from, int to) {
  {
    std::lock_guard lock(mutex_);
    auto source = descriptors_.find(from);
    auto target = descriptors_.find(to);
    if (source == descriptors_.end() || target == descriptors_.end()) return fail(EBADF);
    const std::string& data = inodes_[source->second.inode]->data;
    if (source->second.offset >= data.size()) return 0;
    std::string rest = data.substr(source->second.offset);
    source->second.offset = data.size();
    writeLocked(target->second, rest.data(), rest.size(), target->second.offset);
    target->second.offset += rest.size();
  }
  notify();
  return 0;
}

// Like syncfs: every inode becomes durable and the whole queue is cleared. The descriptor only
// names the file system.
int PowerCutFileSystem::syncFileSystem(int fd) {
  {
    std::lock_guard lock(mutex_);
    auto it = descriptors_.find(fd);
    if (it == descriptors_.end()) return fail(EBADF);
    for (auto& inode : inodes_) {
      inode->durable = inode->data;
      inode->durableEntries = inode->entries;
    }
    pending_.clear();
    record({DiskCall::SyncFileSystem, it->second.path});
  }
  notify();
  return 0;
}

// Makes only this file's bytes durable. A newly created file's name stays pending until its folder
// is synced.
int PowerCutFileSystem::syncData(int fd) {
  {
    std::lock_guard lock(mutex_);
    auto it = descriptors_.find(fd);
    if (it == descriptors_.end()) return fail(EBADF);
    Inode& node = *inodes_[it->second.inode];
    node.durable = node.data;
    record({DiskCall::SyncData, it->second.path});
  }
  notify();
  return 0;
}

// The caller holds mutex_. Copies the live entries as durable and marks this folder's effects
// durable. A change is dropped from the queue only when all of its effects are durable.
void PowerCutFileSystem::syncFolderLocked(int folder) {
  Inode& node = *inodes_[folder];
  node.durableEntries = node.entries;
  for (NameChange& c : pending_)
    for (Effect& e : c.effects)
      if (e.folder == folder) e.durable = true;
  std::erase_if(pending_, [](const NameChange& c) {
    return std::all_of(c.effects.begin(), c.effects.end(),
                       [](const Effect& e) { return e.durable; });
  });
}

int PowerCutFileSystem::syncFolder(const std::string& path) {
  {
    std::lock_guard lock(mutex_);
    Place place = find(path);
    if (place.inode < 0) return fail(ENOENT);
    if (!inodes_[place.inode]->folder) return fail(ENOTDIR);
    syncFolderLocked(place.inode);
    record({DiskCall::SyncFolder, path});
  }
  notify();
  return 0;
}

// kept is indexed like pending_, and fates are indexed by inode. Effects already durable are
// skipped, because durableEntries already includes them.
FileTree PowerCutFileSystem::build(const std::vector<bool>& kept,
                                   const std::vector<int>& fates) const {
  // Each folder's names on disk, with the kept changes laid over them in order.
  std::map<int, std::map<std::string, int>> changed;
  // A folder's durable entries are copied only when a kept change touches that folder.
  auto namesOf = [&](int folder) -> std::map<std::string, int>& {
    auto it = changed.find(folder);
    if (it == changed.end()) it = changed.emplace(folder, inodes_[folder]->durableEntries).first;
    return it->second;
  };
  for (size_t i = 0; i < pending_.size(); ++i) {
    if (!kept[i]) continue;
    for (const Effect& e : pending_[i].effects) {
      if (e.durable) continue;
      auto& names = namesOf(e.folder);
      if (e.inode < 0)
        names.erase(e.name);
      else
        names[e.name] = e.inode;
    }
  }
  FileTree tree;
  std::vector<std::pair<int, std::string>> folders{{kRoot, "/"}};
  tree.folders.insert("/");
  // A depth-first walk from the root, so only inodes reachable through the resulting names appear.
  while (!folders.empty()) {
    auto [folder, path] = folders.back();
    folders.pop_back();
    auto it = changed.find(folder);
    // A folder that no kept change touched shows its durable entries. A folder made by mkdir
    // starts with empty durable entries.
    const auto& names = it != changed.end() ? it->second : inodes_[folder]->durableEntries;
    for (const auto& [name, inode] : names) {
      std::string child = joined(path, name);
      const Inode& node = *inodes_[inode];
      if (node.folder) {
        tree.folders.insert(child);
        folders.emplace_back(inode, child);
      } else {
        tree.files[child] = dataAfterCut(node.data, node.durable, fates[inode]);
      }
    }
  }
  return tree;
}

// Returns the trees a cut could leave. If how is given, it also lists, per tree, the kept changes
// and each dirty file's fate. Dirty files are those whose live data differs from durable.
std::vector<FileTree> PowerCutFileSystem::cutStates(NameOrder order, const CutLimits& limits,
                                                    std::mt19937& random,
                                                    std::vector<std::string>* how) const {
  std::lock_guard lock(mutex_);
  const size_t changes = pending_.size();
  std::vector<int> dirty;
  for (size_t i = 0; i < inodes_.size(); ++i)
    if (!inodes_[i]->folder && inodes_[i]->data != inodes_[i]->durable)
      dirty.push_back(static_cast<int>(i));
  std::vector<FileTree> states;
  auto add = [&](const std::vector<bool>& kept, const std::vector<int>& fates) {
    states.push_back(build(kept, fates));
    if (!how) return;
    std::string text = "kept:";
    for (size_t i = 0; i < changes; ++i)
      if (kept[i]) text += " [" + pending_[i].what + "]";
    text += " data:";
    for (int inode : dirty) text += " " + std::to_string(inode) + "=" + kFateNames[fates[inode]];
    how->push_back(std::move(text));
  };
  auto uniform = [&](int fate) { return std::vector<int>(inodes_.size(), fate); };
  auto drawn = [&] {
    std::vector<int> fates(inodes_.size(), Lost);
    // Only dirty files draw a fate. For the others, Lost already yields durable, which equals
    // their data.
    for (int inode : dirty) fates[inode] = static_cast<int>(random() % kFates);
    return fates;
  };
  // What LevelDB's model leaves, and what a kill leaves; then every name
  // kept with the data not synced lost, torn or zero-filled everywhere.
  add(std::vector<bool>(changes, false), uniform(Lost));
  add(std::vector<bool>(changes, true), uniform(Kept));
  // Torn and zero-filled data differ from lost data only when some file has unsynced bytes.
  if (!dirty.empty())
    for (int fate : {Lost, Torn, ZeroFilled}) add(std::vector<bool>(changes, true), uniform(fate));
  // With zero or one pending change, the none and all cases above already cover every subset.
  if (changes < 2) return states;
  // In order, a cut keeps a prefix of the queue; lengths 1 to changes - 1 are tried. For example,
  // with 5 changes and limits 2 + 1, three of the lengths 1 to 4 are chosen at random.
  if (order == NameOrder::InOrder) {
    std::vector<size_t> lengths;
    for (size_t k = 1; k < changes; ++k) lengths.push_back(k);
    if (lengths.size() > limits.everySetUpTo + limits.sampled) {
      std::shuffle(lengths.begin(), lengths.end(), random);
      lengths.resize(limits.everySetUpTo + limits.sampled);
    }
    for (size_t k : lengths) {
      std::vector<bool> kept(changes, false);
      std::fill(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(k), true);
      add(kept, drawn());
    }
  } else if (changes <= limits.everySetUpTo) {
    // Every subset except the empty and full ones, already added: bit i of set keeps change i. For
    // example, 3 changes give sets 1 to 6.
    for (uint64_t set = 1; set + 1 < (uint64_t{1} << changes); ++set) {
      std::vector<bool> kept(changes);
      for (size_t i = 0; i < changes; ++i) kept[i] = (set >> i) & 1;
      add(kept, drawn());
    }
  } else {
    // Each change is kept with even odds, so samples may repeat or be empty or full.
    for (size_t n = 0; n < limits.sampled; ++n) {
      std::vector<bool> kept(changes);
      for (size_t i = 0; i < changes; ++i) kept[i] = random() & 1;
      add(kept, drawn());
    }
  }
  return states;
}

}  // namespace testing_util
