// The project's version, set once by the build, as every program's
// --version prints it.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// "1.03".
std::string_view projectVersion();

// "<program> (Tallix) 1.03\n".
std::string versionText(std::string_view program);

// True when `args` holds "--version" anywhere.
bool wantsVersion(int argc, char** argv);

}  // namespace platform
