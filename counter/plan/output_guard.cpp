/*
 * Finds the first output of a run that would land on a file the run reads, or on an output of
 * another kind, and turns it into a refusal. Each DOS path becomes a HostFile: its identity when
 * the file exists, else the folded host path it would be made at. findClash gathers the sorted
 * identity keys of the existing inputs, then checks each output against them and against the
 * non-header outputs kept so far. failOnClash throws the clash as a RunError.
 */
#include "counter/plan/output_guard.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

#include "counter/error_table.h"
#include "platform/file_identity.h"

namespace counter {
namespace {

// A file as the host knows it: its identity when it exists, else the host
// path it would be made at, folded as DOS names fold.
struct HostFile {
  std::optional<platform::FileIdentity> identity;
  std::string hostPath;
  bool operator==(const HostFile& other) const {
    // If either file exists, they match only when both identities are equal, so an existing file
    // never matches one not yet made; two missing files match when their host paths fold alike.
    if (identity || other.identity) return identity == other.identity;
    return platform::foldDosName(hostPath) == platform::foldDosName(other.hostPath);
  }
};

// Empty for an empty path or one the drives cannot resolve; otherwise the identity with the host
// path identityOf fills in, or just the resolved path.
std::optional<HostFile> hostFileOf(const platform::DosDrives& drives, const std::string& dosPath) {
  if (dosPath.empty()) return std::nullopt;
  HostFile file;
  file.identity = platform::identityOf(drives, dosPath, platform::PathForm::Dos, &file.hostPath);
  if (file.identity) return file;
  auto host = drives.resolve(dosPath);
  if (!host) return std::nullopt;
  file.hostPath = std::move(*host);
  return file;
}

std::optional<PlannedFile> inputOf(const platform::DosDrives& drives, const BoardPlan& plan,
                                   const HostFile& file) {
  std::optional<PlannedFile> found;
  // Stops at the first input that is the same file, so the input named is the earliest one read.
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
  inputs.reserve(plan.directoryCount() + plan.conferences.size() + 5);
  plan.forEachInput([&](const PlannedFile& input) {
    auto file = hostFileOf(drives, input.dosPath);
    if (file && file->identity) inputs.push_back(platform::identityKey(*file->identity));
    return true;
  });
  std::sort(inputs.begin(), inputs.end());
  std::vector<KeptOutput> kept;
  std::optional<FileClash> clash;
  plan.forEachOutput([&](const PlannedFile& output) {
    auto file = hostFileOf(drives, output.dosPath);
    if (!file) return true;
    // A binary search over the sorted keys; only on a hit are the inputs walked again to name the
    // one that matched.
    if (file->identity &&
        std::binary_search(inputs.begin(), inputs.end(), platform::identityKey(*file->identity))) {
      if (auto input = inputOf(drives, plan, *file)) {
        clash = clashOf(output, *input, false, file->hostPath);
        return false;
      }
    }
    if (output.kind == FileKind::WebFolder) return true;  // a folder; its pages follow
    for (const KeptOutput& other : kept) {
      // Outputs of the same kind are never compared with each other.
      if (other.file.kind == output.kind || !(other.host == *file)) continue;
      clash = clashOf(output, other.file, true, file->hostPath);
      return false;
    }
    // Header files, one per directory, are compared with the kept outputs but not kept, so this
    // loop stays short and two header files are never compared.
    if (output.kind != FileKind::Header) kept.push_back({output, std::move(*file)});
    return true;
  });
  return clash;
}

int clashErrorNumber(const FileClash& clash) {
  // A file named in TALLIX.INI makes it a settings error; otherwise it is an opening error.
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
