#pragma once

#include <string>
#include <vector>

namespace counter {

// What the command line asks for. DOS habit: only "/NL" as the first
// argument counts for a run, any other DOS-style argument is ignored (and
// named, so a mistyped switch is seen); the long options work in any
// position. No DOS batch file passes an argument that starts with "--", so
// one tallix does not know is a mistake that stops everything.
struct CommandLine {
  bool help = false;                 // "--help" anywhere, "/?" or "-h" first
  bool version = false;              // "--version" anywhere
  bool check = false;                // "--check" anywhere
  bool audit = false;                // "--audit" anywhere
  bool watch = false;                // "--watch" anywhere
  std::vector<std::string> ignored;  // DOS-style arguments with no effect
  std::vector<std::string> unknown;  // "--" arguments tallix does not know
};
CommandLine parseCommandLine(const std::vector<std::string>& args);

// The exit code of a command line with an unknown "--" option (EX_USAGE).
inline constexpr int kUsageExitCode = 64;

// True for "/?", "-h" and "--help" as the first argument, or "--help" anywhere.
bool wantsUsage(const std::vector<std::string>& args);
// The usage text, with the program's own name (tallix or tallix186).
std::string usageText(const std::string& program);
void printUsage(const std::string& program);

// "<program>: ignoring argument '<arg>'; the options are /NL (as the first
// argument: ...), --check, ... (see <program> --help)\n", naming every option.
std::string ignoredArgumentText(const std::string& program, const std::string& arg);

// "<program>: unknown option '<arg>'\n" and the usage text, for standard error.
std::string unknownOptionText(const std::string& program, const std::string& arg);

}  // namespace counter
