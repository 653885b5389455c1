#include "counter/usage.h"

#include <cstdio>

namespace counter {

bool wantsUsage(const std::vector<std::string>& args) {
  return !args.empty() && (args[0] == "/?" || args[0] == "-h" || args[0] == "--help");
}

void printUsage() {
  std::fputs(
      "Tallix v1.03 - counts the files of every PCBoard file directory and writes\n"
      "the directory menus, the .HDR header files and a combined file list.\n"
      "\n"
      "Usage: tallix [/NL]\n"
      "\n"
      "  /NL   counting only: no combined list, no archiving, no new-files list\n"
      "        and no web library (menus and .HDR files only)\n"
      "\n"
      "TALLIX.CFG, and the optional TALLIX.INI (exclusions, a new-files list, a\n"
      "web file library), are read from the current directory. DOS paths in the board's\n"
      "files are found through TALLIX_DRIVES, a list of LETTER=HOSTDIR items\n"
      "separated by ';' (for example C=/srv/bbs/c;D=/srv/bbs/cdrom). Unset, the\n"
      "current directory is drive C:.\n",
      stdout);
}

}  // namespace counter
