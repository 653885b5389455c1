// Splitting a host path into its folder and its name, as the file layer and
// the replacements both need.
#pragma once

#include <string>

namespace platform {

// The folder holding `hostPath`: "." for a bare name, "/" at the root.
inline std::string parentOf(const std::string& hostPath) {
  size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

// The last component of `hostPath`.
inline std::string nameOf(const std::string& hostPath) {
  size_t slash = hostPath.rfind('/');
  return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

}  // namespace platform
