// The file-area audit: each directory's file entries compared with the files
// in the folder that DIR.LST names for it (bytes 30 to 59 of its record).
// The entries are gathered through the scan's line listener (ScannedLine), so the audit
// reads no DIR file twice; after the scan each distinct folder is listed
// once, and only the listed names' sizes are looked up. Names compare as DOS
// compares them (a to z without regard to case). The audit is the sysop's:
// exclusions do not apply, and it changes no other output.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/pcboard_inputs.h"
#include "counter/plan/board_plan.h"
#include "counter/scan/directory_scan.h"
#include "platform/dos_drives.h"
#include "platform/thread_safety.h"
#include "platform/worker.h"

namespace counter {

enum class FindingKind { Missing, Size, Unlisted, NoFolder, Skipped };

// One difference. `place` is the DIR path, for Unlisted the folder path;
// `name` the file's name, for NoFolder the folder path. Skipped: a
// directory whose DIR file could not be read, its files not compared.
struct AuditFinding {
  FindingKind kind = FindingKind::Missing;
  std::string place;
  std::string name;
  int64_t listedSize = 0;  // Size only
  int64_t actualSize = 0;  // Size only
  std::string reason;      // NoFolder and Skipped only
};

struct AuditTotals {
  int64_t missing = 0, size = 0, unlisted = 0, noFolder = 0;
  int64_t skipped = 0;  // directories not compared: no difference, but said
  bool any() const { return missing + size + unlisted + noFolder > 0; }
};

// The lines of a DIR file the audit compares: file entries as the scan
// counts them that read as name, size and date: the first word a DOS file
// name (one to eight bytes, then a dot and up to three), the second, the
// stated size, starting with a digit, the third MM-DD-YY. The scan also
// counts the header text a DIR file opens with ("@X1FGames", "Welcome to the
// games area", "Uploads 1995 and later"); it names no file.
bool isAuditedEntry(const ScannedLine& line);
bool isAuditedEntry(std::string_view line);

// The findings of one conference, in the report's order.
struct AuditConference {
  int number = 0;
  std::string name;
  std::vector<AuditFinding> findings;
};

struct AuditReport {
  std::string title;                         // the menu title, code page 437
  std::string dateLine;                      // when the board was read ("Last Update: ...")
  std::vector<AuditConference> conferences;  // those with findings, in CNAMES.@@@ order
  AuditTotals totals() const;
};

// The report file: CR LF lines, code page 437. The title and the date line,
// then per conference with findings a heading and one line per finding, then
// the totals:
//   MISSING  <DIR path>  <name>
//   SIZE     <DIR path>  <name>  <listed size>  <actual size>
//   UNLISTED <folder path>  <name>
//   NOFOLDER <DIR path>  <folder path>  <reason>
//   SKIPPED  <DIR path>  <reason>
std::string buildAuditReport(const AuditReport& report);

// "12 missing, 3 size, 40 unlisted, 1 folder not found", and ", 2
// directories skipped" when any were.
std::string auditCountsText(const AuditTotals& totals);

// Gathers the entries of each directory while the scan reads its DIR file
// and compares a folder as soon as the last directory using it has been
// read, on a thread of its own while the scan goes on; which directories
// use which folder it learns from the DIR.LST files before the scan. Only
// the folders still waiting for a directory hold their entries; a folder
// compared keeps nothing but its findings, so a board of 100,000
// directories costs a few bytes a directory besides them.
class FileAreaAudit : public LineListener {
 public:
  // Which directories use which folder, from the plan.
  FileAreaAudit(const platform::DosDrives& drives, const BoardPlan& plan);
  ~FileAreaAudit() override;
  FileAreaAudit(const FileAreaAudit&) = delete;
  FileAreaAudit& operator=(const FileAreaAudit&) = delete;

  // Before the scan of a directory (of every directory, in the run's
  // order): the listener to give the scan, which gathers its entries.
  LineListener& observeDirectory(const common::ConferenceEntry& conference,
                                 const PlannedDirectory& directory);
  void onLine(const ScannedLine& line) override;
  // In place of observeDirectory, for a directory whose DIR file the run
  // skips: its files are not compared, and the report says so with why the
  // DIR file could not be read ("No such file or directory").
  void skipDirectory(const common::ConferenceEntry& conference, const PlannedDirectory& directory,
                     const std::string& whyNotRead);

  // Compares the folders not compared yet and waits for all: the findings.
  AuditReport compare(std::string title, std::string dateLine);

  // A listed name: bytes 0 to 11 of the entry, up to the first blank.
  static constexpr size_t kNameSize = 12;

 private:
  // 16 bytes an entry: a folder of 100,000 files is compared in a few MB.
  static constexpr uint32_t kLargeSize = 0xFFFFFFFF;
  struct Entry {
    std::array<char, kNameSize> name;  // as listed, NUL-padded
    uint32_t size;  // as the entry states it; kLargeSize: in the folder's largeSizes
    std::string_view nameView() const;
  };
  // A folder's entries in blocks that double up to 4,096 entries: a growing
  // folder is never copied, an empty one costs no block and a small one
  // little more than its entries.
  class EntryStore {
   public:
    void push_back(const Entry& entry);
    size_t size() const { return size_; }
    const Entry& operator[](size_t i) const;

   private:
    std::vector<std::unique_ptr<Entry[]>> blocks_;
    size_t size_ = 0;
  };
  // A directory's stretch of its folder's entries.
  struct DirectoryRun {
    uint32_t conference;  // index into conferences_
    uint32_t directory;   // in the run's order
    uint32_t firstEntry;  // in the folder's entries
    std::string dirPath;
  };
  // A finding with where it goes in the report: by conference, then a
  // directory's own findings in the run's order, then the unlisted files of
  // each folder after its first directory's findings.
  struct PlacedFinding {
    uint32_t conference;
    uint64_t order;
    AuditFinding finding;
  };
  // A folder being gathered: made when its first directory is read, handed
  // to the comparing thread after its last, gone once compared. Until it is
  // handed on only the scan's thread touches it; from then on only the
  // comparing thread.
  struct Folder {
    std::string dosPath;  // as the first directory using it spells it
    std::string hostPath;
    EntryStore entries;
    std::map<uint32_t, int64_t> largeSizes;  // stated sizes from 4 GiB on, by entry
    int64_t statedSize(uint32_t entry) const;
    std::vector<DirectoryRun> directories;
  };
  // A distinct folder (one host folder, however DIR.LST spells it).
  struct FolderSlot {
    uint32_t pending = 0;  // directories still to be read, as DIR.LST said
    bool handedOn = false;
    std::unique_ptr<Folder> folder;  // while it is being gathered
  };
  // What DIR.LST said of a directory before the scan: its folder field
  // (as a hash of its folded text, to see that it is unchanged), the
  // folder's slot, kNotAudited or kNoFolder, and whether the host path is
  // the field as spelt, which then resolves without asking the host.
  static constexpr uint32_t kNotAudited = 0xFFFFFFFF, kNoFolder = 0xFFFFFFFE;
  struct FolderPlan {
    uint64_t fieldHash;
    uint32_t slot;
    bool asSpelt;  // the host spells the folder's name as the field does
  };
  // A folder field resolved: its host path, or why there is none. Whether
  // the path is a folder shows when it is listed.
  struct Resolved {
    std::string hostPath;
    std::string reason;  // empty when resolved
  };
  Resolved resolveFolder(const std::string& dosPath) const;
  // The slot of the folder `dosPath` names for `directory`, which the scan
  // reads now; its Folder made when this is the first of its directories
  // read. kNotAudited for a blank field, kNoFolder (and why) when it does
  // not resolve.
  uint32_t slotFor(uint32_t directory, const std::string& dosPath, std::string& whyNoFolder);
  void endDirectory();
  // The conference's place in conferences_, added when new.
  uint32_t conferenceIndex(const common::ConferenceEntry& conference);
  // One directory of `slot` fewer to wait for: handed on after the last.
  void leave(uint32_t slot);
  void handOn(uint32_t slot);
  void compareFolder(Folder& folder, std::vector<PlacedFinding>& found) const;
  void compareHandedOn(Folder& folder) EXCLUDES(foundMutex_);
  void keep(std::vector<PlacedFinding>& found) EXCLUDES(foundMutex_);

  const platform::DosDrives& drives_;
  std::vector<AuditConference> conferences_;
  std::vector<FolderPlan> planned_;  // in the run's order
  std::vector<FolderSlot> slots_;
  uint32_t directories_ = 0;        // observed so far
  uint32_t current_ = kNotAudited;  // the slot gathering, or none

  // The findings so far by conference (the comparing thread's and those
  // of the scan's thread), or what ended a comparison.
  platform::Mutex foundMutex_;
  std::map<uint32_t, std::vector<PlacedFinding>> found_ GUARDED_BY(foundMutex_);
  std::exception_ptr failure_ GUARDED_BY(foundMutex_);
  // Last, so that it ends before what its comparisons use.
  platform::Worker comparer_;
};

// tallix --audit: reads what a run reads (TALLIX.CFG, TALLIX.INI, the
// board's files, every DIR file), writes nothing, and prints the report on
// `out` as UTF-8 text with LF line ends. 0 when there is no finding, 1 when
// there are; a run's error number (its message on `out`, the detail on
// `err`) when the board cannot be read.
int auditBoard(const platform::DosDrives& drives, const std::string& program, const std::tm& now,
               std::FILE* out, std::FILE* err);

}  // namespace counter
