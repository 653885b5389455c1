// A copy of an output for a program that updates a file in place (an
// archiver adding the list to its archive): the program works on the copy,
// in a scratch folder of ours beside the output, and the finished copy takes
// the output's place whole. Callers never see a half-written output, and
// whatever the program leaves behind (an archiver's own temporary files)
// stays in the scratch folder, which goes when this does, or when a signal
// ends the process (temp_files.h); a run killed outright leaves it to the
// next run that holds the board lock and writes there (removeLeftovers()).
#pragma once

#include <string>

#include "platform/file_system.h"
#include "platform/replacement.h"
#include "platform/system_error.h"

namespace platform {

class ScratchCopy {
 public:
  // Makes the folder ".~NAME.PID.N.tmp" beside the output (passing over a
  // name a leftover has taken) and, when the output exists, a copy of it
  // there under the output's own name. On failure nothing of it is left.
  static OrError<ScratchCopy> make(FileSystem& fs, const ReplaceTarget& target);

  ScratchCopy(ScratchCopy&& other) noexcept;
  ScratchCopy& operator=(ScratchCopy&&) = delete;
  ScratchCopy(const ScratchCopy&) = delete;
  ScratchCopy& operator=(const ScratchCopy&) = delete;
  // Removes the folder and everything in it.
  ~ScratchCopy();

  // The copy, for the program: its name may not exist yet.
  const std::string& path() const { return copyPath_; }
  // Puts the copy, as the program left it, in the output's place, durably
  // and with the output's permissions and owner. ENOENT when the program
  // left no file there.
  FileResult commit();

 private:
  ScratchCopy(FileSystem& fs, std::string folder, const ReplaceTarget& target);

  FileSystem* fs_;
  std::string folder_;  // empty once moved from
  std::string copyPath_;
  ReplaceTarget target_;
};

}  // namespace platform
