// Program start and end on the host: the drive map from the environment, and
// the one way a run ends besides returning from main — a signal — which
// removes the temporary files, ends a running child's process group and puts
// the terminal back first. Every other end, the critical-error window's Abort
// too, unwinds to main.
#pragma once

#include <optional>

#include "platform/dos_drives.h"

namespace platform {

// Exit code of prepix, pcbview and tallixcfg when TALLIX_DRIVES is
// malformed (tallix gives its own: its 1 means differences found).
inline constexpr int kDriveMapExitCode = 1;

// The drive map of TALLIX_DRIVES; a malformed map prints a message naming
// the program on standard error and gives nothing (the program then ends
// with kDriveMapExitCode).
std::optional<DosDrives> startDosLayer(const char* programName);

// SIGINT, SIGTERM and SIGHUP end the running child's process group, remove
// the temporary files being written and the scratch folders in use, call `restore` (which must be
// async-signal-safe, or nullptr) and end the process with 128 + the signal's
// number, by _exit: a signal handler cannot throw, and this is the one place
// a run ends without unwinding. SIGXFSZ is ignored, so a file-size limit fails the write like a
// full disk.
void installTerminationHandlers(void (*restore)());

}  // namespace platform
