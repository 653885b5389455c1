#include "platform/program_search.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace platform {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isDriveLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A name split the way DOS reads it: "C:\UTIL\PKZIP" is drive "C:",
// directory "\UTIL\" and file name "PKZIP".
struct ProgramName {
  std::string drive;
  std::string directory;
  std::string fileName;
};

ProgramName splitName(std::string_view name) {
  ProgramName parts;
  if (name.size() >= 2 && name[1] == ':' && isDriveLetter(name[0])) {
    parts.drive = std::string(name.substr(0, 2));
    name.remove_prefix(2);
  }
  size_t lastSeparator = std::string_view::npos;
  for (size_t i = 0; i < name.size(); ++i)
    if (isSeparator(name[i])) lastSeparator = i;
  if (lastSeparator != std::string_view::npos) {
    parts.directory = std::string(name.substr(0, lastSeparator + 1));
    name.remove_prefix(lastSeparator + 1);
  }
  parts.fileName = std::string(name);
  return parts;
}

std::vector<std::string> candidatesFor(const std::string& fileName) {
  std::vector<std::string> candidates{fileName};
  if (fileName.find('.') == std::string::npos) {
    candidates.push_back(fileName + ".COM");
    candidates.push_back(fileName + ".EXE");
  }
  return candidates;
}

std::string joinHost(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool isOrdinaryFile(const std::string& hostPath) {
  struct stat st;
  return ::stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string workingDirectory() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? buf : ".";
}

// Whether two names differ only in the case of a to z.
bool sameDosName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// The names in `hostDir` that answer one of `candidates`, in byte order.
// Only those are kept: a folder on PATH holds thousands of names, and the
// search runs at the end of a run, when memory may be short.
std::vector<std::string> namesLike(const std::string& hostDir,
                                   const std::vector<std::string>& candidates) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(hostDir.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      std::string_view name = entry->d_name;
      for (const auto& candidate : candidates)
        if (sameDosName(name, candidate)) {
          names.emplace_back(name);
          break;
        }
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The first candidate present in `hostDir` as an ordinary file. A name in the
// candidate's own spelling wins; else the first in byte order of those that
// differ from it only in the case of a to z.
std::optional<std::string> findInDirectory(const std::string& hostDir,
                                           const std::vector<std::string>& candidates) {
  std::optional<std::vector<std::string>> names;  // read once, when first needed
  for (const auto& candidate : candidates) {
    std::string exact = joinHost(hostDir, candidate);
    if (isOrdinaryFile(exact)) return exact;
    if (!names) names = namesLike(hostDir, candidates);
    for (const auto& name : *names) {
      if (!sameDosName(name, candidate)) continue;
      std::string path = joinHost(hostDir, name);
      if (isOrdinaryFile(path)) return path;
    }
  }
  return std::nullopt;
}

std::vector<std::string> searchPathDirectories(std::string_view searchPath) {
  std::vector<std::string> dirs;
  if (searchPath.empty()) return dirs;
  size_t i = 0;
  while (true) {
    size_t j = searchPath.find(':', i);
    if (j == std::string_view::npos) j = searchPath.size();
    std::string entry(searchPath.substr(i, j - i));
    if (entry.empty())
      dirs.push_back(workingDirectory());
    else if (entry[0] != '/')
      dirs.push_back(joinHost(workingDirectory(), entry));
    else
      dirs.push_back(entry);
    if (j == searchPath.size()) break;
    i = j + 1;
  }
  return dirs;
}

}  // namespace

std::optional<std::string> findProgram(const DosDrives& drives, std::string_view name,
                                       std::string_view searchPath) {
  ProgramName parts = splitName(name);
  bool wildcard = name.find_first_of("*?") != std::string_view::npos;
  if (parts.fileName.empty() || wildcard) {
    return std::nullopt;
  }
  std::vector<std::string> candidates = candidatesFor(parts.fileName);

  std::vector<std::string> dirs;
  // The name's own directory, or the current directory of its drive.
  if (auto own = drives.resolve(parts.drive + parts.directory)) dirs.push_back(*own);
  if (parts.directory.empty()) {
    std::vector<std::string> more = searchPathDirectories(searchPath);
    dirs.insert(dirs.end(), more.begin(), more.end());
  }
  for (const auto& dir : dirs)
    if (auto found = findInDirectory(dir, candidates)) return found;
  return std::nullopt;
}

std::optional<std::string> findProgram(const DosDrives& drives, std::string_view name) {
  const char* path = std::getenv("PATH");
  return findProgram(drives, name, path ? path : "");
}

}  // namespace platform
