// One Tallix run: the command line, the inputs, every conference and
// directory, the archiving, and the two ways a run ends (normal shutdown with
// 0, or the error exit with the error number).
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "counter/archiver.h"
#include "counter/display.h"
#include "platform/dos_drives.h"

namespace counter {

struct RunContext {
  const platform::DosDrives& drives;
  RunDisplay& display;
  std::tm startTime;  // local time of the run's start: the "Last Update"
  platform::ChildTimeLimit archiverTimeLimit = kDefaultArchiverTimeLimit;
};

// True when the first argument is "/NL" in any letter case.
bool listSwitchOff(const std::vector<std::string>& args);

// Performs the whole run; returns the exit code (0 or the error number).
int run(const std::vector<std::string>& args, RunContext& context);

}  // namespace counter
