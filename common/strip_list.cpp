/*
 * Reads STRIPIT.CFG from the PCBoard directory and tests DIR lines against its strings.
 * readStripList keeps the first kMaxStripStrings non-empty lines as the strings that matches
 * searches, and collects up to 20 more only so a warning can name them. A missing file leaves
 * present false and both lists empty.
 */
#include "common/strip_list.h"

#include "platform/dos_file.h"

namespace common {
namespace {
constexpr size_t kMaxIgnoredShown = 20;
}

bool StripList::matches(std::string_view line) const {
  for (const auto& s : strings)
    if (line.find(s) != std::string_view::npos) return true;
  return false;
}

std::string stripListPath(std::string_view pcboardDir) {
  return std::string(pcboardDir) + "\\STRIPIT.CFG";
}

StripList readStripList(const platform::DosDrives& drives, std::string_view pcboardDir) {
  StripList list;
  std::string path = stripListPath(pcboardDir);
  auto file = platform::DosFile::open(drives, path, platform::OpenMode::ReadText);
  if (!file) return list;
  list.present = true;
  std::string_view line;
  while (file->readLine(line)) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (line.empty()) continue;
    // The rest are only named in a warning: a handful is enough to show.
    bool used = static_cast<int>(list.strings.size()) < kMaxStripStrings;
    // With 25 non-empty lines, 20 become strings and 5 ignored; reading stops once 20 are ignored.
    if (!used && list.ignored.size() >= kMaxIgnoredShown) break;
    (used ? list.strings : list.ignored).emplace_back(line);
  }
  file->close();
  return list;
}

}  // namespace common
