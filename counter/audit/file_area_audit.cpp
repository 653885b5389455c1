#include "counter/audit/file_area_audit.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>
#include <tuple>
#include <utility>

#include "common/config_record.h"
#include "common/cp437.h"
#include "common/settings_file.h"
#include "common/text.h"
#include "counter/error_table.h"
#include "counter/outputs/status_text.h"
#include "counter/scan/dir_file.h"
#include "platform/diagnostic.h"
#include "platform/dos_file.h"
#include "platform/folder_entries.h"

namespace counter {
namespace {

char foldByte(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Names in DOS's order: a to z folded, then byte for byte.
int compareFolded(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(foldByte(a[i]));
    unsigned char y = static_cast<unsigned char>(foldByte(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string trimBoth(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return common::trimmed(s);
}

std::string kindWord(FindingKind kind) {
  switch (kind) {
    case FindingKind::Missing:
      return "MISSING ";
    case FindingKind::Size:
      return "SIZE    ";
    case FindingKind::Unlisted:
      return "UNLISTED";
    case FindingKind::NoFolder:
      return "NOFOLDER";
    case FindingKind::Skipped:
      return "SKIPPED ";
  }
  return {};
}

std::string findingLine(const AuditFinding& f) {
  if (f.kind == FindingKind::Skipped)
    return kindWord(f.kind) + " " + f.place + "  " + f.reason + "\r\n";
  std::string line = kindWord(f.kind) + " " + f.place + "  " + f.name;
  if (f.kind == FindingKind::Size)
    line += "  " + std::to_string(f.listedSize) + "  " + std::to_string(f.actualSize);
  if (f.kind == FindingKind::NoFolder) line += "  " + f.reason;
  return line + "\r\n";
}

// A host name as the report holds it: code page 437 where the name is UTF-8
// the code page can show, else its bytes as they are.
std::string reportName(std::string_view hostName) {
  common::Cp437Conversion c = common::utf8ToCp437(hostName);
  return c.ok() ? c.bytes : std::string(hostName);
}

std::string withoutTrailingSeparator(std::string path) {
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/') &&
         !(path.size() == 3 && path[1] == ':'))
    path.pop_back();
  return path;
}

// The report as a Linux terminal shows text: UTF-8, LF line ends.
std::string asTerminalText(std::string_view report) {
  std::string text;
  for (size_t at = 0; at < report.size();) {
    size_t end = report.find("\r\n", at);
    if (end == std::string_view::npos) end = report.size();
    text += common::cp437ToUtf8(report.substr(at, end - at));
    if (end < report.size()) text += '\n';
    at = end + 2;
  }
  return text;
}

// One to eight bytes, then a dot and up to three; no blank, no second dot.
bool isDosFileName(std::string_view name) {
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  if (base.empty() || base.size() > 8) return false;
  if (dot == std::string_view::npos) return true;
  std::string_view extension = name.substr(dot + 1);
  return extension.size() <= 3 && extension.find('.') == std::string_view::npos;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// MM-DD-YY, as PCBoard dates an entry.
bool isEntryDate(std::string_view word) {
  if (word.size() != 8 || word[2] != '-' || word[5] != '-') return false;
  for (size_t i : {0, 1, 3, 4, 6, 7})
    if (!isDigit(word[i])) return false;
  return true;
}

}  // namespace

bool isAuditedEntry(const ScannedLine& line) {
  if (!line.isEntry) return false;
  const auto& words = line.words;
  return isDosFileName(words[0]) && !words[1].empty() && isDigit(words[1][0]) &&
         isEntryDate(words[2]);
}

bool isAuditedEntry(std::string_view line) { return isAuditedEntry(scannedLine(line)); }

AuditTotals AuditReport::totals() const {
  AuditTotals t;
  for (const auto& c : conferences)
    for (const auto& f : c.findings) {
      switch (f.kind) {
        case FindingKind::Missing:
          ++t.missing;
          break;
        case FindingKind::Size:
          ++t.size;
          break;
        case FindingKind::Unlisted:
          ++t.unlisted;
          break;
        case FindingKind::NoFolder:
          ++t.noFolder;
          break;
        case FindingKind::Skipped:
          ++t.skipped;
          break;
      }
    }
  return t;
}

std::string auditCountsText(const AuditTotals& t) {
  return std::to_string(t.missing) + " missing, " + std::to_string(t.size) + " size, " +
         std::to_string(t.unlisted) + " unlisted, " + std::to_string(t.noFolder) +
         (t.noFolder == 1 ? " folder" : " folders") + " not found" +
         (t.skipped == 0 ? std::string()
                         : ", " + std::to_string(t.skipped) +
                               (t.skipped == 1 ? " directory" : " directories") + " skipped");
}

std::string buildAuditReport(const AuditReport& report) {
  std::string title = trimBoth(report.title);
  std::string out = title.empty() ? "File-area audit\r\n" : "File-area audit: " + title + "\r\n";
  if (!report.dateLine.empty()) out += report.dateLine + "\r\n";
  out += "\r\n";
  bool any = false;
  for (const auto& c : report.conferences) {
    if (c.findings.empty()) continue;
    any = true;
    out += "Conference " + std::to_string(c.number) + ": " + common::trimmed(c.name) + "\r\n";
    for (const auto& f : c.findings) out += findingLine(f);
    out += "\r\n";
  }
  if (!any) out += "No differences found.\r\n\r\n";
  return out + "Totals: " + auditCountsText(report.totals()) + "\r\n";
}

namespace {

// Folders waiting for the comparing thread before the scan compares one
// itself: a scan that outruns the comparisons holds only so many folders.
constexpr size_t kQueuedFolders = 64;

// A folder field as the plan remembers it: enough to see it is unchanged.
uint64_t fieldHash(const std::string& dosPath) {
  return std::hash<std::string>{}(platform::foldDosName(dosPath));
}

// FNV-1a: a second hash of a host path, independent of std::hash.
uint64_t fnv1a(std::string_view text) {
  uint64_t hash = 0xCBF29CE484222325ULL;
  for (char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
  return hash;
}

// Why a folder field's host path gives no listing.
std::string folderProblem(int error) {
  if (error == ENOENT) return "no such folder";
  if (error == ENOTDIR) return "not a folder";
  return "cannot be read: " + platform::reasonText(error);
}

// Where a finding goes within its conference: a directory's own findings
// in the run's order, then each folder's unlisted files in the order of
// the folders' first directories.
uint64_t directoryOrder(uint32_t directory) { return directory; }
uint64_t unlistedOrder(uint32_t firstDirectory) { return (uint64_t{1} << 32) | firstDirectory; }

}  // namespace

FileAreaAudit::FileAreaAudit(const platform::DosDrives& drives, const BoardPlan& plan)
    : drives_(drives), comparer_(1, kQueuedFolders) {
  // Each directory's folder resolved once ahead of the scan, by the drive
  // map alone (whether the path is a folder shows when it is listed);
  // directories whose fields resolve to one host folder, however spelt,
  // share its slot. Host paths are kept as two independent 64-bit hashes:
  // 16 bytes a directory.
  struct Identified {
    uint64_t hostHash, otherHash;
    uint32_t directory;
    bool operator<(const Identified& o) const {
      return std::tie(hostHash, otherHash, directory) <
             std::tie(o.hostHash, o.otherHash, o.directory);
    }
  };
  std::vector<Identified> identified;
  for (const auto& conference : plan.conferences)
    for (size_t i = 0; i < conference.directoryCount(); ++i) {
      std::string dosPath =
          withoutTrailingSeparator(std::string(conference.directory(i).filesFolder));
      auto directory = static_cast<uint32_t>(planned_.size());
      planned_.push_back({fieldHash(dosPath), kNotAudited, false});
      if (dosPath.empty()) continue;
      Resolved resolved = resolveFolder(dosPath);
      if (!resolved.reason.empty()) {
        planned_.back().slot = kNoFolder;
        continue;
      }
      planned_.back().asSpelt = drives.resolveAsSpelt(dosPath) == resolved.hostPath;
      identified.push_back(
          {std::hash<std::string>{}(resolved.hostPath), fnv1a(resolved.hostPath), directory});
    }
  std::sort(identified.begin(), identified.end());
  for (size_t i = 0; i < identified.size(); ++i) {
    if (i == 0 || identified[i].hostHash != identified[i - 1].hostHash ||
        identified[i].otherHash != identified[i - 1].otherHash)
      slots_.emplace_back();
    planned_[identified[i].directory].slot = static_cast<uint32_t>(slots_.size() - 1);
    ++slots_.back().pending;
  }
}

FileAreaAudit::~FileAreaAudit() = default;

LineListener& FileAreaAudit::observeDirectory(const common::ConferenceEntry& conference,
                                              const PlannedDirectory& planned) {
  endDirectory();
  uint32_t conferenceIndex = this->conferenceIndex(conference);
  auto directory = directories_++;
  std::string dirPath(planned.dirPath);
  std::string dosPath = withoutTrailingSeparator(std::string(planned.filesFolder));
  std::string whyNoFolder;
  uint32_t slot = slotFor(directory, dosPath, whyNoFolder);
  if (slot == kNotAudited) return *this;
  if (slot == kNoFolder) {
    std::vector<PlacedFinding> found;
    found.push_back({conferenceIndex,
                     directoryOrder(directory),
                     {FindingKind::NoFolder, dirPath, dosPath, 0, 0, std::move(whyNoFolder)}});
    keep(found);
    return *this;
  }
  Folder& folder = *slots_[slot].folder;
  folder.directories.push_back({conferenceIndex, directory,
                                static_cast<uint32_t>(folder.entries.size()), std::move(dirPath)});
  current_ = slot;
  return *this;
}

uint32_t FileAreaAudit::conferenceIndex(const common::ConferenceEntry& conference) {
  if (conferences_.empty() || conferences_.back().number != conference.number ||
      conferences_.back().name != conference.conferenceName)
    conferences_.push_back({conference.number, conference.conferenceName, {}});
  return static_cast<uint32_t>(conferences_.size() - 1);
}

void FileAreaAudit::skipDirectory(const common::ConferenceEntry& conference,
                                  const PlannedDirectory& directory,
                                  const std::string& whyNotRead) {
  endDirectory();
  uint32_t index = conferenceIndex(conference);
  uint32_t order = directories_++;
  // The folder waits for one directory fewer.
  if (order < planned_.size() && planned_[order].slot < kNoFolder) leave(planned_[order].slot);
  std::vector<PlacedFinding> found;
  found.push_back({index,
                   directoryOrder(order),
                   {FindingKind::Skipped,
                    std::string(directory.dirPath),
                    {},
                    0,
                    0,
                    "DIR file not read: " + whyNotRead}});
  keep(found);
}

uint32_t FileAreaAudit::slotFor(uint32_t directory, const std::string& dosPath,
                                std::string& whyNoFolder) {
  const FolderPlan* planned = directory < planned_.size() ? &planned_[directory] : nullptr;
  bool asPlanned = planned && planned->fieldHash == fieldHash(dosPath);
  if (planned && !asPlanned && planned->slot < kNoFolder) leave(planned->slot);
  if (dosPath.empty()) return kNotAudited;
  auto newFolder = [&](std::string hostPath) {
    auto folder = std::make_unique<Folder>();
    folder->dosPath = dosPath;
    folder->hostPath = std::move(hostPath);
    return folder;
  };
  if (asPlanned && planned->slot < kNoFolder && !slots_[planned->slot].handedOn) {
    FolderSlot& slot = slots_[planned->slot];
    if (!slot.folder) {
      auto host = planned->asSpelt ? drives_.resolveAsSpelt(dosPath) : drives_.resolve(dosPath);
      if (!host) {
        // Gone since DIR.LST was read: the finding says why.
        leave(planned->slot);
        whyNoFolder = resolveFolder(dosPath).reason;
        return kNoFolder;
      }
      slot.folder = newFolder(std::move(*host));
    }
    return planned->slot;
  }
  // A folder that did not resolve when DIR.LST was read, or a field not in
  // the plan (a DIR.LST changed since): resolved now, and listed for this
  // directory alone.
  Resolved resolved = resolveFolder(dosPath);
  if (!resolved.reason.empty()) {
    whyNoFolder = std::move(resolved.reason);
    return kNoFolder;
  }
  slots_.push_back({1, false, newFolder(std::move(resolved.hostPath))});
  return static_cast<uint32_t>(slots_.size() - 1);
}

void FileAreaAudit::endDirectory() {
  if (current_ == kNotAudited) return;
  leave(std::exchange(current_, kNotAudited));
}

void FileAreaAudit::leave(uint32_t slot) {
  FolderSlot& s = slots_[slot];
  if (s.pending > 0) --s.pending;
  if (s.pending == 0 && s.folder) handOn(slot);
}

void FileAreaAudit::handOn(uint32_t slot) {
  slots_[slot].handedOn = true;
  std::shared_ptr<Folder> folder(std::move(slots_[slot].folder));
  comparer_.post([this, folder] { compareHandedOn(*folder); });
}

void FileAreaAudit::compareHandedOn(Folder& folder) {
  try {
    std::vector<PlacedFinding> found;
    compareFolder(folder, found);
    folder = {};
    keep(found);
  } catch (...) {
    // Out of memory, most likely: compare() raises it on the run's thread.
    platform::MutexLock lock(foundMutex_);
    if (!failure_) failure_ = std::current_exception();
  }
}

void FileAreaAudit::keep(std::vector<PlacedFinding>& found) {
  if (found.empty()) return;
  platform::MutexLock lock(foundMutex_);
  auto& first = found_[found.front().conference];
  bool oneConference = std::all_of(found.begin(), found.end(), [&](const PlacedFinding& p) {
    return p.conference == found.front().conference;
  });
  if (first.empty() && oneConference) {
    first = std::move(found);  // the common case, without a copy
    return;
  }
  for (PlacedFinding& placed : found) found_[placed.conference].push_back(std::move(placed));
}

void FileAreaAudit::onLine(const ScannedLine& line) {
  if (current_ == kNotAudited || !isAuditedEntry(line)) return;
  Folder& folder = *slots_[current_].folder;
  Entry entry{};
  std::string_view name = line.words[0].substr(0, kNameSize);
  std::copy(name.begin(), name.end(), entry.name.begin());
  int64_t size = line.size;
  if (size >= 0 && size < kLargeSize) {
    entry.size = static_cast<uint32_t>(size);
  } else {
    entry.size = kLargeSize;
    folder.largeSizes[static_cast<uint32_t>(folder.entries.size())] = size;
  }
  folder.entries.push_back(entry);
}

FileAreaAudit::Resolved FileAreaAudit::resolveFolder(const std::string& dosPath) const {
  Resolved resolved;
  if (auto host = drives_.resolve(dosPath)) {
    resolved.hostPath = std::move(*host);
    return resolved;
  }
  char drive =
      dosPath.size() >= 2 && dosPath[1] == ':' ? foldByte(dosPath[0]) : drives_.currentDrive();
  resolved.reason = drives_.driveRoot(drive).empty()
                        ? std::string("drive ") + drive + ": is not mapped"
                        : "no such folder";
  return resolved;
}

namespace {

constexpr size_t kFirstBlock = 8;
constexpr size_t kLargestBlock = 4096;
// Entries in the blocks that double, 8 to 4,096: 8,184.
constexpr size_t kDoublingEntries = 2 * kLargestBlock - kFirstBlock;

// The block holding entry `i`, and where in it.
std::pair<size_t, size_t> blockOf(size_t i) {
  if (i < kDoublingEntries) {
    size_t k = static_cast<size_t>(std::bit_width(i / kFirstBlock + 1)) - 1;
    return {k, i - kFirstBlock * ((size_t{1} << k) - 1)};
  }
  size_t doubling = static_cast<size_t>(std::bit_width(kLargestBlock / kFirstBlock));
  return {doubling + (i - kDoublingEntries) / kLargestBlock,
          (i - kDoublingEntries) % kLargestBlock};
}

}  // namespace

void FileAreaAudit::EntryStore::push_back(const Entry& entry) {
  auto [block, at] = blockOf(size_);
  if (block == blocks_.size())
    blocks_.push_back(std::make_unique<Entry[]>(std::min(kFirstBlock << block, kLargestBlock)));
  blocks_[block][at] = entry;
  ++size_;
}

const FileAreaAudit::Entry& FileAreaAudit::EntryStore::operator[](size_t i) const {
  auto [block, at] = blockOf(i);
  return blocks_[block][at];
}

int64_t FileAreaAudit::Folder::statedSize(uint32_t entry) const {
  uint32_t size = entries[entry].size;
  return size != kLargeSize ? int64_t{size} : largeSizes.at(entry);
}

std::string_view FileAreaAudit::Entry::nameView() const {
  return {name.data(), strnlen(name.data(), kNameSize)};
}

// The listed names are sorted and the folder read once against them: a
// host file either matches names of the list (its size then looked up in
// the folder) or is unlisted. Only the differences are kept, never the
// folder's names.
void FileAreaAudit::compareFolder(Folder& folder, std::vector<PlacedFinding>& found) const {
  const EntryStore& entries = folder.entries;
  std::vector<uint32_t> order(entries.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    int c = compareFolded(entries[a].nameView(), entries[b].nameView());
    return c != 0 ? c < 0 : a < b;
  });
  std::vector<bool> present(entries.size());
  std::map<uint32_t, int64_t> otherSize;  // entries whose file has another size
  // Where two host files match a name (two spellings), DOS opens the first
  // in byte order. A matching spelling differs from the name only in the
  // case of a to z: which of its letters are small is all that is kept.
  std::vector<uint16_t> smallLetters(entries.size());
  auto smallLettersOf = [](std::string_view n) {
    uint16_t bits = 0;
    for (size_t k = 0; k < n.size(); ++k)
      if (n[k] >= 'a' && n[k] <= 'z') bits = static_cast<uint16_t>(bits | (1u << k));
    return bits;
  };
  auto spelt = [&](uint32_t i) {
    std::string n(entries[i].nameView());
    for (size_t k = 0; k < n.size(); ++k) {
      n[k] = foldByte(n[k]);
      if (smallLetters[i] & (1u << k)) n[k] = static_cast<char>(n[k] - 'A' + 'a');
    }
    return n;
  };
  std::string hostName;
  std::vector<AuditFinding> unlisted;
  platform::OpenFolder host(folder.hostPath, drives_.leavesAccessTimes());
  int error = host.forEachEntry([&](std::string_view name, platform::EntryKind kind) {
    // Hidden names are the host's, never a caller's download.
    if (kind != platform::EntryKind::File || name.front() == '.') return;
    auto lo =
        std::lower_bound(order.begin(), order.end(), name, [&](uint32_t i, std::string_view n) {
          return compareFolded(entries[i].nameView(), n) < 0;
        });
    auto hi = lo;
    while (hi != order.end() && compareFolded(entries[*hi].nameView(), name) == 0) ++hi;
    if (lo == hi) {
      unlisted.push_back({FindingKind::Unlisted, folder.dosPath, reportName(name), 0, 0, {}});
      return;
    }
    hostName.assign(name);
    if (present[*lo] && spelt(*lo) <= name) return;
    smallLetters[*lo] = smallLettersOf(name);
    std::optional<int64_t> size = host.fileSize(hostName);
    for (auto i = lo; i != hi; ++i) {
      present[*i] = size.has_value();
      if (size && *size != folder.statedSize(*i))
        otherSize[*i] = *size;
      else
        otherSize.erase(*i);
    }
  });
  // What the listing needed goes before the findings are made, and the
  // findings take one allocation: a folder of 100,000 files stays small.
  order = {};
  smallLetters = {};
  size_t missing = static_cast<size_t>(std::count(present.begin(), present.end(), false));
  found.reserve(found.size() + missing + otherSize.size() + unlisted.size());
  if (host.error() != 0 || error != 0) {
    std::string reason = folderProblem(error ? error : host.error());
    for (const DirectoryRun& run : folder.directories)
      found.push_back({run.conference,
                       directoryOrder(run.directory),
                       {FindingKind::NoFolder, run.dirPath, folder.dosPath, 0, 0, reason}});
    return;
  }
  for (size_t run = 0; run < folder.directories.size(); ++run) {
    const DirectoryRun& d = folder.directories[run];
    uint32_t end = run + 1 < folder.directories.size() ? folder.directories[run + 1].firstEntry
                                                       : static_cast<uint32_t>(entries.size());
    for (uint32_t i = d.firstEntry; i < end; ++i) {
      std::string name(entries[i].nameView());
      if (!present[i]) {
        found.push_back({d.conference,
                         directoryOrder(d.directory),
                         {FindingKind::Missing, d.dirPath, std::move(name), 0, 0, {}}});
      } else if (auto other = otherSize.find(i); other != otherSize.end()) {
        found.push_back({d.conference,
                         directoryOrder(d.directory),
                         {FindingKind::Size,
                          d.dirPath,
                          std::move(name),
                          folder.statedSize(i),
                          other->second,
                          {}}});
      }
    }
  }
  // A folder's unlisted files go with the conference of its first directory.
  std::sort(unlisted.begin(), unlisted.end(), [](const AuditFinding& a, const AuditFinding& b) {
    int c = compareFolded(a.name, b.name);
    return c != 0 ? c < 0 : a.name < b.name;
  });
  const DirectoryRun& first = folder.directories.front();
  for (AuditFinding& finding : unlisted)
    found.push_back({first.conference, unlistedOrder(first.directory), std::move(finding)});
}

AuditReport FileAreaAudit::compare(std::string title, std::string dateLine) {
  endDirectory();
  for (uint32_t slot = 0; slot < slots_.size(); ++slot)
    if (slots_[slot].folder) handOn(slot);
  comparer_.wait();
  std::map<uint32_t, std::vector<PlacedFinding>> found;
  {
    platform::MutexLock lock(foundMutex_);
    if (failure_) std::rethrow_exception(failure_);
    found.swap(found_);
  }
  // A conference at a time, so that only one conference's findings are
  // ever held twice.
  for (auto& [conference, placed] : found) {
    std::stable_sort(
        placed.begin(), placed.end(),
        [](const PlacedFinding& a, const PlacedFinding& b) { return a.order < b.order; });
    auto& findings = conferences_[conference].findings;
    findings.reserve(placed.size());
    for (PlacedFinding& p : placed) findings.push_back(std::move(p.finding));
    placed = {};
  }
  AuditReport report{std::move(title), std::move(dateLine), {}};
  for (AuditConference& c : conferences_)
    if (!c.findings.empty()) report.conferences.push_back(std::move(c));
  conferences_.clear();
  planned_.clear();
  slots_.clear();
  directories_ = 0;
  return report;
}

int auditBoard(const platform::DosDrives& drives, const std::string& program, const std::tm& now,
               std::FILE* out, std::FILE* err) {
  try {
    RunEndingFailures failures;
    BoardPlan plan = planRun(drives, true, failures);
    if (plan.settingsProblem) throw settingsError(*plan.settingsProblem);
    readBoard(drives, plan, failures);
    FileAreaAudit audit(drives, plan);
    ScanBuffer buffer;
    NoProgress progress;
    for (const auto& conference : plan.conferences) {
      reportDirListFailures(conference, failures);
      for (size_t i = 0; i < conference.directoryCount(); ++i) {
        PlannedDirectory d = conference.directory(i);
        platform::Diagnostic skipped;
        auto dir = openDirFile(drives, plan, conference, d, skipped);
        if (!dir) {
          // As the run skips it: the report says its files were not compared.
          std::string line = platform::diagnosticText(program, skipped);
          std::fwrite(line.data(), 1, line.size(), err);
          audit.skipDirectory(conference.entry(), d, skipped.reason);
          continue;
        }
        // A listing cut short would show the rest of the folder as unlisted:
        // a failed read ends the audit.
        scanDirFile(drives, conference, d, *dir, progress, nullptr, buffer,
                    &audit.observeDirectory(conference.entry(), d));
      }
    }
    AuditReport report = audit.compare(std::string(plan.config.menuTitle()), buildStatusText(now));
    std::string text = asTerminalText(buildAuditReport(report));
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
    return report.totals().any() ? 1 : 0;
  } catch (const RunError& error) {
    std::fprintf(out, "\n%s\n", std::string(errorMessage(error.number())).c_str());
    std::fflush(out);
    if (!error.diagnostic().operation.empty()) {
      std::string detail = platform::diagnosticText(program, error.diagnostic());
      std::fwrite(detail.data(), 1, detail.size(), err);
      std::fflush(err);
    }
    return error.number();
  } catch (const std::bad_alloc& failure) {
    std::fprintf(out, "\n%s\n", std::string(errorMessage(kErrNoMemory)).c_str());
    std::fprintf(err, "%s: a memory allocation failed (%s)\n", program.c_str(), failure.what());
    return kErrNoMemory;
  }
}

}  // namespace counter
