#include "tools/host_files.h"

#include <filesystem>

#include "platform/dos_file.h"
#include "platform/system_error.h"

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
std::string textOf(const platform::SystemError& error) {
  return platform::systemErrorText(error.code);
}
}  // namespace

std::optional<std::string> readWholeFile(const platform::DosDrives& drives, std::string_view path,
                                         size_t limit, std::string& error) {
  auto file = platform::DosFile::open(drives, path, platform::OpenMode::ReadBinary);
  if (!file) {
    error = textOf(file.error());
    return std::nullopt;
  }
  std::string bytes;
  char chunk[8192];
  for (;;) {
    size_t n = file->read(chunk, sizeof chunk);
    if (n == 0) break;
    if (bytes.size() + n > limit) {
      error = "longer than " + std::to_string(limit) + " bytes";
      return std::nullopt;
    }
    bytes.append(chunk, n);
  }
  if (file->readFailed()) {
    error = textOf(file->error());
    return std::nullopt;
  }
  file->close();
  return bytes;
}

bool replaceFile(const platform::DosDrives& drives, std::string_view path, std::string_view bytes,
                 std::string& error) {
  auto file = platform::DosFile::openReplacing(drives, path, platform::OpenMode::WriteBinary);
  if (!file) {
    error = textOf(file.error());
    return false;
  }
  // A failed write or close leaves the temporary file to the destructor,
  // which throws it away; the old file is never touched.
  if (!file->write(bytes) || !file->close()) {
    error = textOf(file->error());
    return false;
  }
  return true;
}

}  // namespace tools
