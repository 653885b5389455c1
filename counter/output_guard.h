// An output never replaces a file the run reads. A new-files list named like
// a DIR file would put a list in the DIR file's place; TALLIX.CFG named as
// the archive would destroy the configuration. Every output a run would
// write is compared with every input by the host file each stands for
// (links followed, hard links too), before anything is written. A board of
// 100,000 directories is checked in a few hundred kilobytes: the inputs are
// kept as file identities only, their names found again for a clash.
#pragma once

#include <optional>
#include <string>

#include "common/config_record.h"
#include "common/pcboard_inputs.h"
#include "common/settings_file.h"
#include "platform/dos_drives.h"

namespace counter {

// A file of the run and what it is to the run, for the sysop's message.
struct RunFile {
  std::string dosPath;
  std::string role;           // "the list file of TALLIX.CFG", "DIR file named in ..."
  bool fromSettings = false;  // named in TALLIX.INI
};

// What a run reads and writes: the board's inputs and outputs.
struct RunPlan {
  const common::ConfigRecord& config;
  const common::Settings& settings;
  const common::ConferenceTable& conferences;
  const std::string& cnamesPath;
  bool listOn;
};

struct OutputOverInput {
  RunFile output;
  RunFile input;
  std::string hostPath;  // the file both stand for
};

// The first output that stands for an input, if any. The DIR.LST files are
// read for their DIR paths; one that cannot be read adds none (the run
// reports it in its turn).
std::optional<OutputOverInput> findOutputOverInput(const platform::DosDrives& drives,
                                                   const RunPlan& plan);

// Raises the run's error for it: 17 for a TALLIX.INI setting, else 2, with
// both roles in the diagnostic.
[[noreturn]] void failOnOutputOverInput(const platform::DosDrives& drives,
                                        const OutputOverInput& clash);

}  // namespace counter
