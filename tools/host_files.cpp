#include "tools/host_files.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "platform/board_lock.h"
#include "platform/diagnostic.h"
#include "platform/dos_file.h"

namespace tools {

platform::DosDrives hostFileView(const std::string& workingDir) {
  return platform::DosDrives::fromMapText("C=/", workingDir);
}

platform::DosDrives hostFileView() {
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  return hostFileView(ec ? std::string("/") : cwd.string());
}

bool isDosPath(std::string_view path) {
  if (path.size() < 2 || path[1] != ':') return false;
  char c = path[0];
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

namespace {

[[noreturn]] void failOn(const platform::DosDrives& drives, const char* operation,
                         std::string_view path, const platform::SystemError& error) {
  throw platform::Failure(kFileFailed, platform::fileDiagnostic(drives, operation, path, error));
}

// The folder holding `path`, as the drives take it: "." for a bare name.
std::string folderOfPath(std::string_view path) {
  size_t cut = path.find_last_of("/\\");
  if (cut == std::string_view::npos) return ".";
  if (cut == 0 || (cut == 2 && path[1] == ':')) return std::string(path.substr(0, cut + 1));
  return std::string(path.substr(0, cut));
}

// The folder's lock, as a run takes the PCBoard directory's: while it is
// held this program owns every temporary file of ours there, and one a
// killed or cut tallixcfg left goes before the new one is written. A folder
// that cannot be locked is written as before.
std::optional<platform::BoardLock> lockFolderOf(const platform::DosDrives& drives,
                                                std::string_view path) {
  std::string folder = folderOfPath(path);
  auto limit = platform::boardLockWaitLimit();
  auto lock = platform::BoardLock::take(drives, folder, limit, [&](long pid) {
    std::string holder = pid > 0 ? " (pid " + std::to_string(pid) + ")" : "";
    std::fprintf(stderr, "tallixcfg: waiting for another run on %s%s to finish, up to %lld s\n",
                 folder.c_str(), holder.c_str(), static_cast<long long>(limit.count()));
  });
  if (lock) return std::move(*lock);
  if (lock.error().code == EWOULDBLOCK) failOn(drives, "cannot write", path, lock.error());
  return std::nullopt;
}

}  // namespace

std::string readWholeFile(const platform::DosDrives& drives, std::string_view path, size_t limit) {
  auto file = platform::DosFile::open(drives, path, platform::OpenMode::ReadBinary);
  if (!file) failOn(drives, "cannot read", path, file.error());
  std::string bytes;
  char chunk[8192];
  for (;;) {
    size_t n = file->read(chunk, sizeof chunk);
    if (n == 0) break;
    if (bytes.size() + n > limit) {
      platform::Diagnostic what = platform::fileDiagnostic(drives, "cannot read", path, 0);
      what.reason = "longer than " + std::to_string(limit) + " bytes";
      throw platform::Failure(kFileFailed, std::move(what));
    }
    bytes.append(chunk, n);
  }
  if (file->readFailed()) failOn(drives, "cannot read", path, file->error());
  file->close();
  return bytes;
}

void replaceFile(const platform::DosDrives& drives, std::string_view path, std::string_view bytes) {
  std::optional<platform::BoardLock> lock = lockFolderOf(drives, path);
  auto file = platform::DosFile::openReplacing(drives, path, platform::OpenMode::WriteBinary);
  if (!file) failOn(drives, "cannot write", path, file.error());
  // A failed write or close leaves the temporary file to the destructor,
  // which throws it away; the old file is never touched.
  if (!file->write(bytes) || !file->commit()) failOn(drives, "cannot write", path, file->error());
}

}  // namespace tools
