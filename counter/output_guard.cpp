#include "counter/output_guard.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

#include "counter/error_table.h"

namespace counter {
namespace {

// A file as the host knows it: its identity when it exists, else the host
// path it would be made at, folded as DOS names fold.
struct HostFile {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string hostPath;
  bool operator==(const HostFile& other) const {
    if (exists != other.exists) return false;
    return exists ? device == other.device && inode == other.inode
                  : platform::foldDosName(hostPath) == platform::foldDosName(other.hostPath);
  }
};

std::optional<HostFile> hostFileOf(const platform::DosDrives& drives, const std::string& dosPath) {
  if (dosPath.empty()) return std::nullopt;
  auto existing = [&](std::optional<std::string> host) -> std::optional<HostFile> {
    struct stat st;
    if (!host || drives.fileSystem().status(*host, st, true) != 0) return std::nullopt;
    return HostFile{true, st.st_dev, st.st_ino, std::move(*host)};
  };
  // The name as spelt first: it is what resolve() gives whenever it exists,
  // and one status call finds it (a board of 100,000 directories asks this
  // of 200,000 files).
  if (auto file = existing(drives.resolveAsSpelt(dosPath))) return file;
  auto host = drives.resolve(dosPath);
  if (!host) return std::nullopt;
  if (auto file = existing(host)) return file;
  return HostFile{false, 0, 0, std::move(*host)};
}

// Eight bytes an input: what a board of 100,000 directories can afford.
// Equal keys are checked by the whole identity (inputOf).
uint64_t keyOf(const HostFile& file) {
  return static_cast<uint64_t>(file.inode) ^
         (static_cast<uint64_t>(file.device) * 0x9E3779B97F4A7C15u);
}

std::optional<PlannedFile> inputOf(const platform::DosDrives& drives, const BoardPlan& plan,
                                   const HostFile& file) {
  std::optional<PlannedFile> found;
  plan.forEachInput([&](const PlannedFile& input) {
    auto other = hostFileOf(drives, input.dosPath);
    if (!other || !(*other == file)) return true;
    found = input;
    return false;
  });
  return found;
}

// The outputs other than header files: few, kept whole to compare every
// header file and each other with.
struct KeptOutput {
  PlannedFile file;
  HostFile host;
};

FileClash clashOf(const PlannedFile& output, const PlannedFile& other, bool otherIsOutput,
                  std::string hostPath) {
  // The file named in TALLIX.INI is the one refused: it is the setting the
  // sysop will change.
  if (otherIsOutput && other.fromSettings && !output.fromSettings)
    return FileClash{other, output, true, std::move(hostPath)};
  return FileClash{output, other, otherIsOutput, std::move(hostPath)};
}

}  // namespace

std::optional<FileClash> findClash(const platform::DosDrives& drives, const BoardPlan& plan) {
  std::vector<uint64_t> inputs;
  plan.forEachInput([&](const PlannedFile& input) {
    auto file = hostFileOf(drives, input.dosPath);
    if (file && file->exists) inputs.push_back(keyOf(*file));
    return true;
  });
  std::sort(inputs.begin(), inputs.end());
  std::vector<KeptOutput> kept;
  std::optional<FileClash> clash;
  plan.forEachOutput([&](const PlannedFile& output) {
    auto file = hostFileOf(drives, output.dosPath);
    if (!file) return true;
    if (file->exists && std::binary_search(inputs.begin(), inputs.end(), keyOf(*file))) {
      if (auto input = inputOf(drives, plan, *file)) {
        clash = clashOf(output, *input, false, file->hostPath);
        return false;
      }
    }
    if (output.kind == FileKind::WebFolder) return true;  // a folder; its pages follow
    for (const KeptOutput& other : kept) {
      if (other.file.kind == output.kind || !(other.host == *file)) continue;
      clash = clashOf(output, other.file, true, file->hostPath);
      return false;
    }
    if (output.kind != FileKind::Header) kept.push_back({output, std::move(*file)});
    return true;
  });
  return clash;
}

int clashErrorNumber(const FileClash& clash) {
  return clash.output.fromSettings || clash.other.fromSettings ? kErrSettings : kErrOpening;
}

platform::Diagnostic clashDiagnostic(const platform::DosDrives& drives, const FileClash& clash) {
  std::string reason = clash.otherIsOutput ? "it is also " + clash.other.role + " (" +
                                                 clash.other.dosPath + "), which the run writes"
                                           : "it is " + clash.other.role + " (" +
                                                 clash.other.dosPath + "), which the run reads";
  return platform::fileDiagnostic(drives, "refusing to write " + clash.output.role,
                                  clash.output.dosPath,
                                  platform::SystemError{EEXIST, clash.hostPath, reason});
}

void failOnClash(const platform::DosDrives& drives, const FileClash& clash) {
  throw RunError(clashErrorNumber(clash), clashDiagnostic(drives, clash));
}

}  // namespace counter
