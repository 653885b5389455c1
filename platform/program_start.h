// Program start on the host: the drive map from the environment, and the
// handling of signals that end a run (temporary files removed, a hook to put
// the terminal back, exit status 128 + signal).
#pragma once

#include "platform/dos_drives.h"

namespace platform {

// The drive map of TALLIX_DRIVES; a malformed map prints a message naming
// the program on standard error and ends the process with exit code 1.
DosDrives startDosLayer(const char* programName);

// SIGINT, SIGTERM and SIGHUP remove the temporary files being written, call
// `restore` (which must be async-signal-safe, or nullptr) and end the process
// with 128 + the signal's number. SIGXFSZ is ignored, so a file-size limit
// fails the write like a full disk.
void installTerminationHandlers(void (*restore)());

}  // namespace platform
