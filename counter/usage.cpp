#include "counter/usage.h"

#include <cstdio>

#include "common/text.h"

namespace counter {

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || (i == 0 && (arg == "/?" || arg == "-h")))
      line.help = true;
    else if (arg == "--version")
      line.version = true;
    else if (arg == "--check")
      line.check = true;
    else if (arg == "--audit")
      line.audit = true;
    else if (!(i == 0 && common::upperCased(arg) == "/NL"))
      line.ignored.push_back(arg);
  }
  return line;
}

bool wantsUsage(const std::vector<std::string>& args) { return parseCommandLine(args).help; }

std::string ignoredArgumentText(const std::string& program, const std::string& arg) {
  return program + ": ignoring argument '" + arg +
         "'; the options are /NL (as the first argument), --check, --help and --version (see " +
         program + " --help)\n";
}

void printUsage(const std::string& program) {
  std::string usage = "Usage: " + program + " [/NL]\n       " + program + " --check\n       " +
                      program + " --audit\n";
  std::fputs(
      "Tallix v1.03 - counts the files of every PCBoard file directory and writes\n"
      "the directory menus, the .HDR header files and a combined file list.\n"
      "\n",
      stdout);
  std::fputs(usage.c_str(), stdout);
  std::fputs(
      "\n"
      "  /NL        counting only: no combined list, no archiving, no new-files list\n"
      "             and no web library (menus and .HDR files only)\n"
      "  --check    read everything a run reads, write nothing, and report every\n"
      "             problem a run would meet (exit code: the first one's number)\n"
      "  --audit    compare every directory's file entries with the files in its\n"
      "             download folder, write nothing, print the differences (exit\n"
      "             code 0: none, 1: some, else the error a run would end with)\n"
      "  --version  the version\n"
      "\n"
      "TALLIX.CFG, and the optional TALLIX.INI (exclusions, a new-files list, a\n"
      "web file library), are read from the current directory. DOS paths in the board's\n"
      "files are found through TALLIX_DRIVES, a list of LETTER=HOSTDIR items\n"
      "separated by ';' (for example C=/srv/bbs/c;D=/srv/bbs/cdrom). Unset, the\n"
      "current directory is drive C:.\n",
      stdout);
}

}  // namespace counter
