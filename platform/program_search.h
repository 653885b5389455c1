// The search for a program file, as DOS's loader does it for a name typed at
// the prompt, carried over to the host: names match ignoring the case of a to
// z (so "7Z" finds 7z), and only ordinary files count.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_drives.h"

namespace platform {

// The host path of the program file for `name`, or nullopt when there is
// none (to DOS: file not found). The rules:
//  - the name must hold a file name and no wildcard ('*', '?');
//  - candidates: the name, then, only when its file name has no extension,
//    the name with ".COM" and the name with ".EXE";
//  - a name with a directory part is tried only in that directory (a DOS
//    path, resolved through the drive map); any other name in the current
//    directory of its drive, then in each directory of `searchPath` in order,
//    the candidates in turn in each directory;
//  - `searchPath` is the host's PATH: host directories separated by ':', an
//    empty entry standing for the host's working directory, as on Linux.
// The first candidate that exists as an ordinary file (or a link to one) is
// the program; whether it may be executed is for the start to find out.
std::optional<std::string> findProgram(const DosDrives& drives, std::string_view name,
                                       std::string_view searchPath);

// The same along the PATH of this process's environment.
std::optional<std::string> findProgram(const DosDrives& drives, std::string_view name);

}  // namespace platform
