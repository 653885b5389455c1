// Prepix never writes over a file it reads. A DIR.LST that names DIR1 and,
// as another directory, DIR1.TLX would have DIR1's companion replace that
// DIR file before it is prepared; a companion linked to TALLIX.CFG would
// destroy the configuration. Every file Prepix would write (the temp file,
// each companion, and under --install each DIR file it replaces) is compared
// with every file it reads by the host file each stands for (links followed,
// hard links too), before anything is written.
#pragma once

#include <string>

#include "common/pcboard_inputs.h"
#include "platform/dos_drives.h"
#include "platform/file_identity.h"

namespace preparer {

// What a run reads and writes.
struct PrepixPlan {
  std::string configurationPath;  // as it was opened
  platform::PathForm configurationForm = platform::PathForm::Dos;
  std::string settingsPath;  // TALLIX.INI, as it was looked for
  std::string pcboardDatPath;
  std::string cnamesPath;
  std::string tempPath;
  const common::ConferenceTable* conferences = nullptr;
  bool install = false;
};

// Raises PrepixExit (exit code 99, both files and their roles on standard
// error) for the first output that stands for an input. A DIR.LST that
// cannot be read adds nothing here: the run reports it in its turn.
void refuseOutputOverInput(const platform::DosDrives& drives, const PrepixPlan& plan);

}  // namespace preparer
