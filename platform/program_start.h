// Program start and end on the host: the drive map from the environment, and
// the two ways a run ends besides returning from main — a signal, and the
// critical-error window's Abort — both of which remove the temporary files,
// end a running child's process group and put the terminal back first.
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
// number. SIGXFSZ is ignored, so a file-size limit fails the write like a
// full disk.
void installTerminationHandlers(void (*restore)());

// Ends the run at once from deep inside it, as the signals do, with
// `exitCode`. For an answer that must end the run inside a failing file
// operation; everything else returns to main.
[[noreturn]] void endRunNow(int exitCode);

}  // namespace platform
