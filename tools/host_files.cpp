#include "tools/host_files.h"

#include <filesystem>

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
  auto file = platform::DosFile::openReplacing(drives, path, platform::OpenMode::WriteBinary);
  if (!file) failOn(drives, "cannot write", path, file.error());
  // A failed write or close leaves the temporary file to the destructor,
  // which throws it away; the old file is never touched.
  if (!file->write(bytes) || !file->commit()) failOn(drives, "cannot write", path, file->error());
}

}  // namespace tools
