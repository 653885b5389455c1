/*
 * Produces warning strings for config values that tallixcfg accepts but that may not work on the
 * mapped board; the caller says them and the value is still written. `boardWarnings` checks one
 * value. A path field starting with '/' is a host path. Otherwise a path field with a drive letter
 * is checked against the map. archiverName gets a warning when its letter case changes the option
 * `selectArchiver` picks. `recordWarnings` walks every field of a whole record and reports each
 * empty required field instead of running the board checks on it.
 */
#include "tools/board_warnings.h"

#include "common/archiver_choice.h"
#include "common/text.h"

namespace tools {
namespace {

bool isPathField(const FieldInfo& info) {
  std::string_view name = info.field.name;
  return name == common::kPcboardDir.name || name == common::kListFilePath.name ||
         name == common::kArchivePath.name;
}

bool isRequired(const FieldInfo& info) {
  return isPathField(info) || std::string_view(info.field.name) == common::kArchiverName.name;
}

// Lists the letters A to Z that have a non-empty root, as in "C: D:", or "none" when nothing is
// mapped.
std::string mappedDrives(const platform::DosDrives& board) {
  std::string list;
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    if (!board.driveRoot(letter).empty()) {
      // Appended piece by piece: GCC 12 warns (-Wrestrict) about the sum.
      if (!list.empty()) list += ' ';
      list += letter;
      list += ':';
    }
  return list.empty() ? "none" : list;
}

}  // namespace

std::vector<std::string> boardWarnings(const FieldInfo& info, std::string_view value,
                                       const platform::DosDrives& board) {
  std::vector<std::string> warnings;
  std::string name(info.field.name);
  std::string text(value);
  // The host-path test comes first. Because of the else-if, a value starting with '/' never gets
  // the drive check.
  if (isPathField(info) && !value.empty() && value[0] == '/') {
    warnings.push_back(name + " \"" + text +
                       "\" is a host path; tallix reads DOS paths (C:\\PCB\\...) and finds them "
                       "through TALLIX_DRIVES, so this one is taken as a folder of drive " +
                       std::string(1, board.currentDrive()) + ":");
  } else if (isPathField(info) && value.size() >= 2 && value[1] == ':') {
    // The letter is looked up as typed, while the message upper-cases it. For example,
    // "d:\ALL.ZIP" is reported as on drive D:.
    char letter = value[0];
    if (board.driveRoot(letter).empty())
      warnings.push_back(
          name + " \"" + text + "\" is on drive " + common::upperCased(value.substr(0, 2)) +
          ", which TALLIX_DRIVES does not map (mapped: " + mappedDrives(board) + ")");
  }
  // Compares the option chosen for the value with the one chosen for its upper-cased copy. For
  // example, pkzip.exe gets 'a' while PKZIP.EXE gets '-a', so a warning is added.
  if (std::string_view(info.field.name) == common::kArchiverName.name && !value.empty()) {
    common::ArchiverChoice as = common::selectArchiver(value);
    std::string upper = common::upperCased(value);
    common::ArchiverChoice asUpper = common::selectArchiver(upper);
    if (as.option != asUpper.option)
      warnings.push_back(name + " \"" + text + "\" gets the option '" + as.option + "', " + upper +
                         " would get '" + asUpper.option +
                         "': tallix compares archiver names with their letter case");
  }
  return warnings;
}

std::vector<std::string> recordWarnings(const common::ConfigRecord& record,
                                        const platform::DosDrives& board) {
  std::vector<std::string> warnings;
  for (const FieldInfo& info : configFields()) {
    std::string_view value = record.field(info.field);
    // An empty required field gets this single message. The `continue` skips the board checks for
    // that field.
    if (value.empty() && isRequired(info)) {
      warnings.push_back(std::string(info.field.name) + " is empty; tallix needs it");
      continue;
    }
    for (auto& w : boardWarnings(info, value, board)) warnings.push_back(std::move(w));
  }
  return warnings;
}

}  // namespace tools
