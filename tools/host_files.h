// The two ways the tools name a file: host paths typed on a command line,
// and DOS paths as PCBoard's files hold them (through TALLIX_DRIVES).
#pragma once

#include <string>
#include <string_view>

#include "platform/dos_drives.h"

namespace tools {

// The host's whole file tree as drive C:, with the working directory current:
// a relative or absolute host path given on a command line resolves to
// itself (an exact spelling always wins over the case-blind match).
platform::DosDrives hostFileView();
platform::DosDrives hostFileView(const std::string& workingDir);

// True when `path` starts with a drive letter and a colon ("C:\PCB\DIR1").
bool isDosPath(std::string_view path);

// Exit code of a tool whose file could not be read or written.
inline constexpr int kFileFailed = 1;

// The whole content of a file, read byte for byte. Files longer than
// `limit` are refused. Failures throw platform::Failure ("cannot read").
std::string readWholeFile(const platform::DosDrives& drives, std::string_view path, size_t limit);

// Writes `bytes` to a temporary file beside `path` and renames it into place
// only when everything was written, so a failure leaves the old file whole.
// Failures throw platform::Failure ("cannot write").
void replaceFile(const platform::DosDrives& drives, std::string_view path, std::string_view bytes);

}  // namespace tools
