/*
 * Maps a configured archiver name to its option and a program name, by whole, case-sensitive match
 * against a four-row table. A name outside the table gets option "a" and loses ".EXE".
 */
#include "common/archiver_choice.h"

namespace common {

ArchiverChoice selectArchiver(std::string_view configuredName) {
  struct Row {
    std::string_view name, option, extension;
  };
  static constexpr Row kTable[] = {
      {"PKZIP.EXE", "-a", ".EXE"},
      {"PKPAK.EXE", "-a", ".EXE"},
      {"PAK.EXE", "/A /WA", ".EXE"},
      {"PKARC.COM", "a", ".COM"},
  };
  ArchiverChoice choice{std::string(configuredName), "a"};
  std::string_view extension = ".EXE";
  for (const auto& row : kTable)
    if (row.name == configuredName) {
      choice.option = std::string(row.option);
      extension = row.extension;
      break;
    }
  // Only the first occurrence is erased, wherever it stands: "PKZIP.EXE" gives "PKZIP", and a name
  // without the extension stays whole.
  removeFirst(extension, choice.programName);
  return choice;
}

bool removeFirst(std::string_view text, std::string& name) {
  size_t at = name.find(text);
  if (at == std::string::npos) return false;
  name.erase(at, text.size());
  return true;
}

}  // namespace common
