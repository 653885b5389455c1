/*
 * Indexes the board's followed files by host path, so that the path in a file event can be classed
 * and mapped back to its directories. The constructor resolves each planned file through the DOS
 * drives. It keeps a sorted hash for each non-DIR file, a sorted key of hash plus board-wide
 * directory number for each DIR file, and each holding folder once. roleOf and directoriesAt then
 * binary-search those vectors. directoriesAt also resolves each candidate's DIR path again through
 * the plan and drives the object points to, so both must outlive it.
 */
#include "counter/watch/watched_files.h"

#include <algorithm>
#include <set>

namespace counter {
namespace {

// FNV-1a: short, fixed across runs, good enough for paths.
uint64_t pathHash(std::string_view path) {
  uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : path) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}

// A board holds at most 1000 conferences of 500 directories.
constexpr int kDirectoryBits = 20;
// The low 20 bits of a key hold the directory number.
constexpr uint64_t kDirectoryMask = (uint64_t{1} << kDirectoryBits) - 1;
// Shifting drops the hash's top 20 bits. All keys of one path lie between dirKey(h, 0) and
// dirKey(h, 0) | mask, so once the keys are sorted, one path's directories sit side by side.
uint64_t dirKey(uint64_t hash, size_t directory) {
  return (hash << kDirectoryBits) | (directory & kDirectoryMask);
}

std::string folderOf(const std::string& hostPath) {
  size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

// Every file followed with whether it is a DIR file and its directory.
void visitFiles(const BoardPlan& plan,
                const std::function<void(const PlannedFile&, size_t directory)>& visit) {
  plan.forEachInput([&](const PlannedFile& file) {
    // Non-DIR files pass directory 0, which the callers ignore.
    if (file.kind != FileKind::DirFile) visit(file, 0);
    return true;
  });
  // Numbers run across conferences in plan order: with 3 directories in the first conference, the
  // second conference's first directory is 3.
  size_t index = 0;
  for (const auto& conference : plan.conferences)
    for (size_t d = 0; d < conference.directoryCount(); ++d, ++index)
      visit({FileKind::DirFile, conference.directory(d).dirPath, {}}, index);
}

}  // namespace

WatchedFiles::WatchedFiles(const BoardPlan& plan, const platform::DosDrives& drives)
    : plan_(&plan), drives_(&drives) {
  std::set<std::string> folders;
  dirFiles_.reserve(plan.directoryCount());
  visitFiles(plan, [&](const PlannedFile& file, size_t directory) {
    auto host = drives.resolve(file.dosPath);
    // A file whose DOS path does not resolve is not followed, and its folder is not watched.
    if (!host) return;
    folders.insert(folderOf(*host));
    if (file.kind == FileKind::DirFile)
      dirFiles_.push_back(dirKey(pathHash(*host), directory));
    else
      boardFiles_.push_back(pathHash(*host));
  });
  std::sort(dirFiles_.begin(), dirFiles_.end());
  std::sort(boardFiles_.begin(), boardFiles_.end());
  folders_.assign(folders.begin(), folders.end());
}

FileRole WatchedFiles::roleOf(const std::string& hostPath) const {
  uint64_t h = pathHash(hostPath);
  if (std::binary_search(boardFiles_.begin(), boardFiles_.end(), h)) return FileRole::BoardFile;
  // This is the first key at or after the path's lowest possible key; only its hash bits are
  // compared, so any directory number matches.
  auto key = std::lower_bound(dirFiles_.begin(), dirFiles_.end(), dirKey(h, 0));
  if (key != dirFiles_.end() && (*key >> kDirectoryBits) == dirKey(h, 0) >> kDirectoryBits)
    return FileRole::DirFile;
  return FileRole::Other;
}

std::vector<size_t> WatchedFiles::directoriesAt(const std::string& hostPath) const {
  std::vector<size_t> out;
  if (!plan_) return out;
  uint64_t h = pathHash(hostPath);
  std::vector<uint32_t> candidates;
  // Walks every key that shares the path's hash bits; two paths may share them.
  for (auto key = std::lower_bound(dirFiles_.begin(), dirFiles_.end(), dirKey(h, 0));
       key != dirFiles_.end() && *key <= (dirKey(h, 0) | kDirectoryMask); ++key)
    candidates.push_back(static_cast<uint32_t>(*key & kDirectoryMask));
  if (candidates.empty()) return out;
  std::sort(candidates.begin(), candidates.end());
  // Confirmed by the path itself: a hash may be shared.
  size_t index = 0;
  auto next = candidates.begin();
  for (const auto& conference : plan_->conferences) {
    size_t count = conference.directoryCount();
    // The candidates are sorted, so a single pass over the conferences maps each one to its
    // conference, and subtracting `index` gives the number within it.
    for (; next != candidates.end() && *next < index + count; ++next) {
      auto host = drives_->resolve(conference.directory(*next - index).dirPath);
      if (host && *host == hostPath) out.push_back(*next);
    }
    index += count;
  }
  return out;
}

void WatchedFiles::forEachFile(const BoardPlan& plan, const platform::DosDrives& drives,
                               const std::function<void(const std::string& hostPath)>& visit) {
  visitFiles(plan, [&](const PlannedFile& file, size_t) {
    if (auto host = drives.resolve(file.dosPath)) visit(*host);
  });
}

}  // namespace counter
