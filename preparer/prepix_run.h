// One Prepix run: the configuration path from the command line, the
// PCBoard directory from the configuration, the conference table, every
// DIR file of every conference, and the closing texts.
#pragma once

#include <string>
#include <vector>

#include "platform/dos_drives.h"
#include "preparer/console.h"

namespace preparer {

// "\nPrepix 1.00 - Prepares your DIRs for Tallix\n" and the byline.
extern const char kTitle[];
extern const char kByline[];

// The first argument upper-cased (a to z only), or "TALLIX.CFG" without one.
std::string configurationPath(const std::vector<std::string>& args);

// The texts written, in order, when no argument is given and TALLIX.CFG
// cannot be opened.
std::string usageText();
// -h, --help, /?: what the program does and its command line.
std::string helpText();
bool wantsHelp(const std::vector<std::string>& args);
// Takes "--install" (anywhere) off the arguments; true when it was there.
bool takeInstallOption(std::vector<std::string>& args);

// True when the first argument is a host path (it holds a '/', has no drive
// letter and names an existing file): then it is taken as it is.
bool isHostPath(const std::vector<std::string>& args, const platform::DosDrives& host);

// The texts written after the last DIR file.
std::string closingText();

// Prepares every DIR file. Returns after the closing texts (exit code 0);
// every failure raises PrepixExit. Nothing is written while an output would
// stand for an input (prepix_guard.h). With `install`, then puts each
// companion in place of its DIR file (the old one kept as NAME.OLD, or the
// first free of NAME.OL1 to NAME.OL9), still under the board lock, once
// every check that can be made ahead has passed; the closing texts name
// what was installed and kept.
void runPrepix(const std::vector<std::string>& args, const platform::DosDrives& drives,
               Console& console, bool install = false);

}  // namespace preparer
