/*
 * Maps DOS drive letters to host folders and turns DOS paths into host paths with case-blind name
 * matching. fromMapText parses the map and fixes the current drive and folder. resolvePath walks
 * each folder of a path through matchComponent, which tries the exact spelling first and then a
 * folded-name listing of the folder. Two bounded caches, listings_ by folder and resolvedDirs_ by
 * prefix, are kept current by noteNameAdded and noteNameRemoved. All file access goes through
 * fileSystem_.
 */
#include "platform/dos_drives.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace platform {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isDriveLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char upperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string trimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

// "/a/b/../c/" -> "/a/c": the host roots are compared as clean absolute paths.
std::string cleanHostPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string part = path.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

// Appends a name to a host directory in place: paths are resolved for
// every file a run opens, so without a copy per component.
void appendHost(std::string& dir, std::string_view name) {
  // A separator is added only when missing, so a root of "/" joined with "X" gives "/X", not
  // "//X".
  if (dir.empty() || dir.back() != '/') dir += '/';
  dir += name;
}

std::string joinHost(const std::string& dir, std::string_view name) {
  std::string out = dir;
  appendHost(out, name);
  return out;
}

bool isDirectory(FileSystem& fs, const std::string& path) {
  struct stat st;
  return fs.status(path, st, true) == 0 && S_ISDIR(st.st_mode);
}

bool exists(FileSystem& fs, const std::string& path) {
  struct stat st;
  return fs.status(path, st, false) == 0;
}

int64_t modifiedNsOf(FileSystem& fs, const std::string& path) {
  struct stat st;
  // A folder that cannot be looked at gets time 0, so a listing made of it matches again only
  // while it stays unreadable.
  if (fs.status(path, st, true) != 0) return 0;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

std::vector<std::string> splitHost(std::string_view path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) parts.emplace_back(path.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

}  // namespace

std::string foldDosName(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = upperLetter(c);
  return out;
}

DosDrives DosDrives::fromMapText(std::string_view mapText, const std::string& workingDir) {
  DosDrives drives;
  std::string cwd = cleanHostPath(workingDir);
  bool any = false;
  size_t i = 0;
  // The loop runs up to and including size, so the item after the last ';' is read. With an empty
  // map, i=0 yields one empty item, which is skipped.
  while (i <= mapText.size()) {
    size_t j = mapText.find(';', i);
    if (j == std::string_view::npos) j = mapText.size();
    std::string item = trimBlanks(mapText.substr(i, j - i));
    i = j + 1;
    if (item.empty()) continue;
    size_t eq = item.find('=');
    if (eq == std::string::npos) throw DriveMapError("item \"" + item + "\" is not LETTER=HOSTDIR");
    std::string letter = trimBlanks(item.substr(0, eq));
    std::string dir = trimBlanks(item.substr(eq + 1));
    if (letter.size() != 1 || !isDriveLetter(letter[0]))
      throw DriveMapError("\"" + letter + "\" in item \"" + item + "\" is not a drive letter");
    if (dir.empty()) throw DriveMapError("drive " + letter + ": has no host directory");
    // A relative host folder is taken from the working directory; for example "D=b" with working
    // directory /w maps D: to /w/b.
    if (dir[0] != '/') dir = joinHost(cwd, dir);
    int index = upperLetter(letter[0]) - 'A';
    // Letters are folded first, so "c=/x;C=/y" is refused as C: mapped twice.
    if (!drives.roots_[index].empty())
      throw DriveMapError("drive " + std::string(1, upperLetter(letter[0])) + ": is mapped twice");
    drives.roots_[index] = cleanHostPath(dir);
    any = true;
  }
  // Only a map with no item at all makes C: the working directory; a map that names other drives
  // leaves C: unmapped.
  if (!any) drives.roots_['C' - 'A'] = cwd;
  drives.defaultMap_ = !any;

  // The current drive is the one whose root holds the working directory
  // (the deepest such root), else C: when mapped, else the first letter.
  int best = -1;
  size_t bestLen = 0;
  for (int d = 0; d < 26; ++d) {
    const std::string& root = drives.roots_[d];
    if (root.empty()) continue;
    // A root counts as holding cwd only at a separator boundary: root /srv/c holds /srv/c/PCB but
    // not /srv/cx.
    bool inside = cwd == root || root == "/" ||
                  (cwd.size() > root.size() && cwd.compare(0, root.size(), root) == 0 &&
                   cwd[root.size()] == '/');
    if (inside && (best < 0 || root.size() > bestLen)) {
      best = d;
      bestLen = root.size();
    }
  }
  if (best >= 0) {
    drives.currentDrive_ = static_cast<char>('A' + best);
    const std::string& root = drives.roots_[best];
    // The part of cwd below the root becomes currentDir_. For root "/" nothing is cut, and
    // splitHost drops the leading slash.
    drives.currentDir_ = splitHost(std::string_view(cwd).substr(root == "/" ? 0 : root.size()));
  } else {
    // When cwd lies outside every root, relative paths on the current drive are later resolved
    // from cwd itself.
    drives.outsideWorkingDir_ = cwd;
    if (!drives.roots_['C' - 'A'].empty()) {
      drives.currentDrive_ = 'C';
    } else {
      for (int d = 0; d < 26; ++d)
        if (!drives.roots_[d].empty()) {
          drives.currentDrive_ = static_cast<char>('A' + d);
          break;
        }
    }
  }
  return drives;
}

DosDrives DosDrives::fromEnvironment() {
  const char* mapText = std::getenv("TALLIX_DRIVES");
  char buf[PATH_MAX];
  std::string cwd = ::getcwd(buf, sizeof buf) ? buf : "/";
  return fromMapText(mapText ? mapText : "", cwd);
}

DosDrives DosDrives::hostView() {
  char buf[PATH_MAX];
  std::string cwd = ::getcwd(buf, sizeof buf) ? buf : "/";
  return fromMapText("C=/", cwd);
}

const std::string& DosDrives::driveRoot(char letter) const {
  static const std::string none;
  // Anything but a letter gets the shared empty string, which reads as unmapped.
  if (!isDriveLetter(letter)) return none;
  return roots_[upperLetter(letter) - 'A'];
}

const DosDrives::Listing& DosDrives::listingOf(const std::string& hostDir) const {
  // Other programs may add names while a run goes on: a folder whose
  // modification time moved is read again.
  int64_t modifiedNs = modifiedNsOf(*fileSystem_, hostDir);
  auto it = listings_.find(hostDir);
  if (it != listings_.end()) {
    // An unchanged time reuses the listing and marks it most recently used.
    if (it->second.modifiedNs == modifiedNs) {
      it->second.lastUse = ++listingUses_;
      return it->second;
    }
    listings_.erase(it);
  }
  // A board of a thousand conference folders must not hold all their names:
  // only the folders used last are kept (a run works folder by folder).
  if (listings_.size() >= kMaxListings) {
    auto oldest = listings_.begin();
    for (auto i = listings_.begin(); i != listings_.end(); ++i)
      if (i->second.lastUse < oldest->second.lastUse) oldest = i;
    listings_.erase(oldest);
  }
  // A folder that cannot be listed gives an empty listing. Sorting first means emplace, which
  // keeps the first key, holds the byte-order-smallest spelling when two names fold alike; for
  // example "Dir" wins over "dir".
  std::vector<std::string> names = fileSystem_->list(hostDir).value_or(std::vector<std::string>{});
  std::sort(names.begin(), names.end());
  Listing listing;
  listing.modifiedNs = modifiedNs;
  listing.lastUse = ++listingUses_;
  for (const auto& name : names) listing.byFoldedName.emplace(foldDosName(name), name);
  return listings_.emplace(hostDir, std::move(listing)).first->second;
}

std::optional<std::string> DosDrives::matchComponent(const std::string& hostDir,
                                                     std::string_view component) const {
  // The spelling as given is tried first with one status call, so the listing is read only when
  // that name is not present.
  std::string exact = joinHost(hostDir, component);
  if (exists(*fileSystem_, exact)) return std::string(component);
  const Listing& listing = listingOf(hostDir);
  auto it = listing.byFoldedName.find(foldDosName(component));
  if (it == listing.byFoldedName.end()) return std::nullopt;
  return it->second;
}

bool DosDrives::firstWriteInto(const std::string& hostDir) const {
  // A path already seen answers false at once, even if its status failed that time. Otherwise the
  // device and inode pair decides, so another spelling of a known folder also gets false.
  if (!foldersWritten_.insert(hostDir).second) return false;
  struct stat st;
  if (fileSystem_->status(hostDir, st, true) != 0) return false;
  return folderIdentitiesWritten_.insert({st.st_dev, st.st_ino}).second;
}

void DosDrives::noteNameAdded(const std::string& hostPath) const {
  size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return;
  std::string dir = slash == 0 ? "/" : hostPath.substr(0, slash);
  auto it = listings_.find(dir);
  if (it == listings_.end()) return;
  std::string name = hostPath.substr(slash + 1);
  auto& map = it->second.byFoldedName;
  auto [pos, added] = map.emplace(foldDosName(name), name);
  // When the folded name already exists, the byte-order-smaller spelling is kept, matching what
  // listingOf would hold.
  if (!added && name < pos->second) pos->second = name;
  // Our own change moved the folder's time; the listing is still true.
  it->second.modifiedNs = modifiedNsOf(*fileSystem_, dir);
}

void DosDrives::noteNameRemoved(const std::string& hostPath) const {
  size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return;
  std::string dir = slash == 0 ? "/" : hostPath.substr(0, slash);
  // Another spelling of the same name may remain: read the folder again.
  listings_.erase(dir);
  // A cached folder prefix may name the removed entry, so every cached prefix is dropped.
  resolvedDirs_.clear();
}

std::optional<std::string> DosDrives::resolve(std::string_view dosPath) const {
  return resolvePath(dosPath, true);
}

std::optional<std::string> DosDrives::resolveAsSpelt(std::string_view dosPath) const {
  return resolvePath(dosPath, false);
}

std::optional<std::string> DosDrives::resolvePath(std::string_view dosPath, bool matchName) const {
  char drive = currentDrive_;
  std::string_view rest = dosPath;
  // Only a letter before ':' is a drive; otherwise the whole text is a path on the current drive.
  if (rest.size() >= 2 && rest[1] == ':' && isDriveLetter(rest[0])) {
    drive = upperLetter(rest[0]);
    rest.remove_prefix(2);
  }
  const std::string& root = roots_[drive - 'A'];
  if (root.empty()) {
    return std::nullopt;
  }

  // Components on top of the base directory, already in host spelling.
  std::string base = root;
  std::vector<std::string> host;
  bool absolute = !rest.empty() && isSeparator(rest[0]);
  // A relative path on the current drive starts from the current folder, or from
  // outsideWorkingDir_. On any other drive it starts at that drive's root.
  if (!absolute && drive == currentDrive_) {
    if (!outsideWorkingDir_.empty())
      base = outsideWorkingDir_;
    else
      host = currentDir_;
  }

  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < rest.size()) {
    size_t j = i;
    while (j < rest.size() && !isSeparator(rest[j])) ++j;
    std::string_view part = rest.substr(i, j - i);
    // "." and empty pieces vanish, so "C:\PCB\.\X" has the parts PCB and X.
    if (!part.empty() && part != ".") parts.push_back(part);
    i = j + 1;
  }

  // Resolve the directories on the way, caching whole prefixes: most paths
  // of a run share their folders.
  std::string dir = base;
  for (const auto& c : host) appendHost(dir, c);
  size_t last = parts.size();
  while (last > 0 && parts[last - 1] == "..") --last;  // trailing ".." are folders too
  bool finalIsName = last == parts.size() && !parts.empty();
  size_t dirParts = finalIsName ? parts.size() - 1 : parts.size();

  std::string cacheKey;
  for (size_t k = 0; k < dirParts; ++k) {
    std::string_view part = parts[k];
    if (part == "..") {
      // A ".." above the base stays at the base, and dir is rebuilt from the remaining components.
      if (!host.empty()) host.pop_back();
      dir = base;
      for (const auto& c : host) appendHost(dir, c);
      continue;
    }
    cacheKey = dir;
    // A NUL cannot occur in a host path, so folder and name never run together into another key.
    cacheKey += '\0';
    cacheKey += part;
    auto cached = resolvedDirs_.find(cacheKey);
    if (cached == resolvedDirs_.end()) {
      auto name = matchComponent(dir, part);
      // A match that is a file, not a folder, fails the whole resolution.
      if (!name || !isDirectory(*fileSystem_, joinHost(dir, *name))) {
        return std::nullopt;
      }
      if (resolvedDirs_.size() >= kMaxResolvedDirs)
        resolvedDirs_.clear();  // bounded, refilled as used
      cached = resolvedDirs_.emplace(cacheKey, std::move(*name)).first;
    }
    host.push_back(cached->second);
    appendHost(dir, cached->second);
  }
  if (!finalIsName) return dir;
  if (!matchName) {
    appendHost(dir, parts.back());
    return dir;
  }
  auto name = matchComponent(dir, parts.back());
  // An unmatched last name keeps the caller's spelling, so a new file is made under the name it
  // was given.
  appendHost(dir, name ? std::string_view(*name) : parts.back());
  return dir;
}

}  // namespace platform
