// TALLIX.INI: the optional settings that keep conferences and directories
// out of the public lists and turn on the new-files list, the web file
// library and the file-area audit. Plain text, code page 437 or UTF-8; ';' and '#' start comments;
// section and setting names compare without regard to case. A board without
// the file gets the defaults, which change nothing. Anything the reader does
// not understand is refused with the line it stands on: a typo must never
// let a private conference slip into a public list.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/pcboard_inputs.h"
#include "platform/dos_drives.h"

namespace common {

inline constexpr std::string_view kSettingsFileName = "TALLIX.INI";

struct ListSettings {
  std::set<int> excludedConferences;                  // PCBoard's numbers, 0 = Main Board
  std::set<std::pair<int, int>> excludedDirectories;  // (conference, directory from 1)
  bool excludePrivate = false;                        // conferences whose public flag is 0
  // Where the two lists stand in TALLIX.INI (0: not set), for the warning
  // about numbers the board does not have.
  int excludedConferencesLine = 0;
  int excludedDirectoriesLine = 0;

  bool conferenceIncluded(int number, bool isPublic) const;
  bool directoryIncluded(int conference, int directory) const;
};

struct NewFilesSettings {
  int days = 0;             // 0: no new-files list
  std::string listPath;     // DOS path, code page 437
  std::string archivePath;  // DOS path; empty: not archived
  bool on() const { return days > 0; }
};

struct WebSettings {
  std::string folder;  // DOS path; empty: no web library
  // Where the library is served ("https://bbs.example.org/files/", ending
  // in '/'); empty: the feed's links are relative to it.
  std::string site;
  bool on() const { return !folder.empty(); }
};

struct RunSettings {
  // A DIR file that cannot be read (missing, unreadable, a folder, on an
  // unmapped drive): false ends the run with error 14 as always; true skips
  // the directory (0 files, its .HDR left as it was) and the run goes on.
  bool skipUnreadableDirFiles = false;
};

struct AuditSettings {
  std::string reportPath;  // DOS path; empty: no audit in a run
  bool on() const { return !reportPath.empty(); }
};

// tallix --watch: how it follows the board between full runs.
struct WatchSettings {
  int settleSeconds = 2;      // a DIR file quiet this long is counted again
  int listEveryMinutes = 15;  // the lists' full run at most this often; 0: never
  int pollSeconds = 60;       // where the kernel cannot watch: look this often
  bool given = false;         // a [watch] setting stands in the file
};

struct Settings {
  bool present = false;  // whether TALLIX.INI was there
  ListSettings lists;
  NewFilesSettings newFiles;
  WebSettings web;
  RunSettings run;
  AuditSettings audit;
  WatchSettings watch;
};

// A line the reader refuses: its number (from 1) and what is wrong.
struct SettingsProblem {
  int line = 0;
  std::string message;
};

struct SettingsResult {
  Settings settings;
  std::optional<SettingsProblem> problem;
};

// Parses the file's bytes (a UTF-8 byte order mark is skipped; UTF-8 text is
// converted to code page 437, anything else taken as code page 437).
SettingsResult parseSettings(std::string_view bytes);

// Reads TALLIX.INI beside TALLIX.CFG (the current directory). A missing file
// gives the defaults; one that cannot be read is a problem on line 0.
SettingsResult readSettings(const platform::DosDrives& drives,
                            std::string_view path = kSettingsFileName);

// The commented TALLIX.INI that "tallixcfg init" writes (CR LF lines): every
// setting explained, only private-conferences = exclude in force.
std::string_view settingsTemplate();

// One line per setting, as the settings report shows them ("[lists]
// exclude-conferences = 2, 5-7").
std::string describeSettings(const Settings& settings);

}  // namespace common

namespace common {

// For a settings check before a run: one warning for every conference whose
// public flag is 0 and that would still go into the public lists.
std::vector<std::string> privateConferenceWarnings(const Settings& settings,
                                                   const ConferenceTable& conferences);

}  // namespace common
