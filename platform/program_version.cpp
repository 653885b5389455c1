/*
 * Builds the --version line from the build-time TALLIX_VERSION and detects --version among the
 * arguments.
 */
#include "platform/program_version.h"

#include <cstring>

namespace platform {

std::string_view projectVersion() { return TALLIX_VERSION; }

std::string versionText(std::string_view program) {
  return std::string(program) + " (Tallix) " + std::string(projectVersion()) + "\n";
}

bool wantsVersion(int argc, char** argv) {
  // Index 0, the program name, is skipped.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--version") == 0) return true;
  return false;
}

}  // namespace platform
