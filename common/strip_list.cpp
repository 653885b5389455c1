#include "common/strip_list.h"

#include "platform/dos_file.h"

namespace common {

bool StripList::matches(std::string_view line) const {
  for (const auto& s : strings)
    if (line.find(s) != std::string_view::npos) return true;
  return false;
}

StripList readStripList(const platform::DosDrives& drives, std::string_view pcboardDir) {
  StripList list;
  std::string path = std::string(pcboardDir) + "\\STRIPIT.CFG";
  auto file = platform::DosFile::open(drives, path, platform::OpenMode::ReadText);
  if (!file) return list;
  list.present = true;
  std::string_view line;
  while (static_cast<int>(list.strings.size()) < kMaxStripStrings && file->readLine(line)) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty()) list.strings.emplace_back(line);
  }
  file->close();
  return list;
}

}  // namespace common
