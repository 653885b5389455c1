#pragma once

#include <string>
#include <vector>

namespace counter {

// True for "/?", "-h" and "--help" as the first argument.
bool wantsUsage(const std::vector<std::string>& args);
void printUsage();

}  // namespace counter
