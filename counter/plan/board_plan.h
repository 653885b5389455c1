// The plan of the board: every conference and directory, every file a run
// reads and every file it may write or remove, read once. A run, `--check`
// and `--audit` start by building it, and the output guard, the skip rule and
// the conference loop all read it: TALLIX.CFG, TALLIX.INI, PCBOARD.DAT,
// CNAMES and each DIR.LST are read here and nowhere else, so the three can
// never see two different boards. A new output is one more line in
// forEachOutput().
//
// A board of 100,000 directories is held in a few megabytes: a directory is
// its three DIR.LST fields, trimmed, in its conference's one string.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/config_record.h"
#include "common/input_failure.h"
#include "common/pcboard_inputs.h"
#include "common/settings_file.h"
#include "common/strip_list.h"
#include "platform/diagnostic.h"
#include "platform/dos_drives.h"
#include "platform/system_error.h"

namespace counter {

// What a file is to the run, for the sysop's messages and the check's counts.
enum class FileKind {
  // Inputs
  Configuration,   // TALLIX.CFG
  Settings,        // TALLIX.INI
  PcboardDat,      // PCBOARD.DAT
  ConferenceFile,  // CNAMES.@@@
  StripList,       // STRIPIT.CFG
  DirList,         // a conference's DIR.LST
  DirFile,         // a directory's DIR file
  // Outputs
  Menu,          // a conference's directory menu
  Header,        // a directory's .HDR file
  List,          // the combined list
  Archive,       // its archive
  NewFilesList,  // TALLIX.INI [new-files]
  NewFilesArchive,
  AuditReport,  // TALLIX.INI [audit]
  WebFolder,    // TALLIX.INI [web]
  WebPage,      // a page, the stylesheet or the feed in it
};

// What a file of that kind is called in messages and counts: "menu file",
// "web page".
std::string_view fileKindName(FileKind kind);

// A file of the run: where it is named and what it is.
struct PlannedFile {
  FileKind kind;
  std::string dosPath;
  std::string role;           // "the list file of TALLIX.CFG", "DIR file named in ..."
  bool fromSettings = false;  // named in TALLIX.INI
};

// Where a directory or a failure was named, for diagnostic lines: "named in
// <DIR.LST> record N", "named in the conference file for conference 'Main'".
std::string namedInRecord(std::string_view dirListPath, int number);
std::string namedForConference(const common::ConferenceEntry& conference);

// One directory as DIR.LST gives it. The views stay good while the plan lives.
struct PlannedDirectory {
  int number = 0;                // from 1, in DIR.LST order
  std::string dirPath;           // bytes 0 to 29, trimmed
  std::string_view description;  // bytes 60 to 94, trimmed
  std::string_view filesFolder;  // bytes 30 to 59, trimmed: where its files are
  bool inLists = false;          // in the combined list and TALLIX.INI's outputs
};

// A reader's failure, kept until the run comes to the file that caused it.
struct PlanFailure {
  common::InputFailure failure;
  platform::Diagnostic what;
};

class PlannedConference {
 public:
  PlannedConference(common::ConferenceEntry entry, bool included)
      : entry_(std::move(entry)), included_(included) {}
  const common::ConferenceEntry& entry() const { return entry_; }
  // In the combined list and TALLIX.INI's public outputs.
  bool included() const { return included_; }
  size_t directoryCount() const { return directories_.size(); }
  PlannedDirectory directory(size_t index) const;
  // Why its DIR.LST could not be read (whole): a run ends at the first when
  // it comes to the conference, after the conferences before it.
  const std::vector<PlanFailure>& dirListFailures() const { return failures_; }

  void addDirectory(const common::DirListRecord& record, bool inLists);
  // Gives back what growing left unused, once every directory is in.
  void shrink();
  void addFailure(PlanFailure failure) { failures_.push_back(std::move(failure)); }

 private:
  // Eight bytes a directory besides its fields' text. A DIR path in the
  // DIR.LST's own folder ("C:\PCB\CONF3\DIR1" beside "C:\PCB\CONF3\DIR.LST",
  // the usual case) is kept without that folder: a board of 100,000
  // directories saves a megabyte and more.
  struct Fields {
    uint32_t at;  // in text_
    uint8_t pathSize, descriptionSize, folderSize;
    uint8_t flags;
  };
  static constexpr uint8_t kInLists = 1, kInListFolder = 2;
  std::string_view listFolder() const;  // the DIR.LST's folder, its '\' included
  common::ConferenceEntry entry_;
  bool included_;
  std::string text_;
  std::vector<Fields> directories_;
  std::vector<PlanFailure> failures_;
};

struct BoardPlan {
  bool listOn = true;  // "/NL" turns the list and TALLIX.INI's outputs off
  common::ConfigRecord config;
  common::Settings settings;  // defaults where TALLIX.INI is missing or refused
  std::optional<common::SettingsProblem> settingsProblem;
  common::StripList strip;
  std::string cnamesPath;
  std::vector<PlannedConference> conferences;
  // The names in the web folder that are the library's pages (any case), as
  // the host spells them: pages a run may write through or remove.
  std::vector<std::string> webFolderPages;
  bool boardRead = false;  // the second step got as far as the conferences

  std::string pcboardDir() const { return std::string(config.pcboardDir()); }
  bool newFilesOn() const { return libraryOn() && settings.newFiles.on(); }
  bool webOn() const { return libraryOn() && settings.web.on(); }
  bool libraryOn() const { return listOn && (settings.newFiles.on() || settings.web.on()); }
  bool auditOn() const { return settings.audit.on(); }
  size_t directoryCount() const;
  bool skipsUnreadableDirFiles() const { return settings.run.skipUnreadableDirFiles; }

  using Visit = std::function<bool(const PlannedFile&)>;  // false: stop
  // Every file the run reads, in the order it reads them.
  bool forEachInput(const Visit& visit) const;
  // Every file the run may write or remove: the Part's outputs, then
  // TALLIX.INI's. Pages of the web library are its fixed names, each
  // included conference's page, and every page the folder holds now.
  bool forEachOutput(const Visit& visit) const;
};

// Hands each of the conference's DIR.LST failures to `onFailure`: a run's
// handler ends the run at the first, the check's collects them all.
void reportDirListFailures(const PlannedConference& conference,
                           common::InputFailureHandler& onFailure);

// [run] unreadable-dir-files = skip: the directory of a DIR file that cannot
// be opened shows no files and the rest of the board goes on. The line that
// says so, for standard error and the check.
platform::Diagnostic skippedDirFileDiagnostic(const platform::DosDrives& drives,
                                              const PlannedConference& conference,
                                              const PlannedDirectory& directory,
                                              const platform::SystemError& error);

// TALLIX.INI's exclusions that name a conference or a directory the board
// does not have (a mistyped number leaves the one meant in the public
// lists): one warning each, with the setting's line and what exists.
std::vector<std::string> unmatchedExclusionWarnings(const BoardPlan& plan);

// The first step, before the board lock: TALLIX.CFG (failures to
// `onFailure`, which may end the work by throwing) and TALLIX.INI (a problem
// is kept in the plan for the caller to judge).
BoardPlan planRun(const platform::DosDrives& drives, bool listOn,
                  common::InputFailureHandler& onFailure);

// The second step, under the lock: STRIPIT.CFG, PCBOARD.DAT, CNAMES and every
// DIR.LST, and the web folder's pages. Failures of PCBOARD.DAT and CNAMES go
// to `onFailure`; a DIR.LST's are kept with its conference.
void readBoard(const platform::DosDrives& drives, BoardPlan& plan,
               common::InputFailureHandler& onFailure);

}  // namespace counter
