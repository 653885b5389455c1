#pragma once

#include <string>
#include <vector>

namespace counter {

// What the command line asks for. DOS habit: only "/NL" as the first
// argument counts for a run, anything else is ignored (and named, so a
// mistyped option is seen); the long options work in any position.
struct CommandLine {
  bool help = false;                 // "--help" anywhere, "/?" or "-h" first
  bool version = false;              // "--version" anywhere
  bool check = false;                // "--check" anywhere
  bool audit = false;                // "--audit" anywhere
  std::vector<std::string> ignored;  // arguments with no effect
};
CommandLine parseCommandLine(const std::vector<std::string>& args);

// True for "/?", "-h" and "--help" as the first argument, or "--help" anywhere.
bool wantsUsage(const std::vector<std::string>& args);
// The usage text, with the program's own name (tallix or tallix186).
void printUsage(const std::string& program);

// "<program>: ignoring argument '<arg>'; the options are /NL (as the first
// argument), --check, --help and --version (see <program> --help)\n".
std::string ignoredArgumentText(const std::string& program, const std::string& arg);

}  // namespace counter
