// tools/: the sysop's programs around Tallix and Prepix (tallixcfg, pcbview).
// They reach files only through the platform layer; this file gives them the
// two ways of naming a file: host paths typed on a command line, and DOS
// paths as PCBoard's files hold them (through TALLIX_DRIVES).
#pragma once

#include <optional>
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

// The whole content of a file, read byte for byte, or nullopt with `error`
// set to the system's text. Files longer than `limit` are refused.
std::optional<std::string> readWholeFile(const platform::DosDrives& drives, std::string_view path,
                                         size_t limit, std::string& error);

// Writes `bytes` to a temporary file beside `path` and renames it into place
// only when everything was written, so a failure leaves the old file whole.
bool replaceFile(const platform::DosDrives& drives, std::string_view path, std::string_view bytes,
                 std::string& error);

}  // namespace tools
