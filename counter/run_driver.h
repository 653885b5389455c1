// One Tallix run: the command line, the inputs, every conference and
// directory, the archiving, and the two ways a run ends (normal shutdown with
// 0, or the error exit with the error number).
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/pcboard_inputs.h"
#include "common/strip_list.h"
#include "counter/display.h"
#include "counter/outputs/archiver.h"
#include "counter/run_observer.h"
#include "platform/dos_drives.h"

namespace counter {

struct RunContext {
  const platform::DosDrives& drives;
  RunReport& display;       // what the run reports
  RunQuestions& questions;  // what it asks: the critical-error question, key waits
  std::tm startTime;        // local time of the run's start: the "Last Update"
  platform::ChildTimeLimit archiverTimeLimit = kDefaultArchiverTimeLimit;
  std::string program = "tallix";     // names the program in diagnostic lines
  ArchiverProgram archiverProgram{};  // empty: the configured archiver is run
  // Asked while the run waits for the board lock: true ends the wait, and
  // the run, with nothing written (tallix --watch told to stop).
  std::function<bool()> giveUpWaiting = nullptr;
  RunObserver* observer = nullptr;  // tallix --watch: what it keeps of the run

  // A diagnostic or warning text for standard error: the display's warn
  // event, which decides when it is written.
  void report(std::string_view text);
};

// True when the first argument is "/NL" in any letter case.
bool listSwitchOff(const std::vector<std::string>& args);

// Warnings about a STRIPIT.CFG with more strings than are read.
std::vector<std::string> stripListWarnings(const common::StripList& strip,
                                           std::string_view pcboardDir);

// Performs the whole run; returns the exit code (0 or the error number).
int run(const std::vector<std::string>& args, RunContext& context);

}  // namespace counter
