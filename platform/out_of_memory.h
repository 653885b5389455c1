// Running out of memory, wherever it happens: the program's error exit
// instead of an abort.
#pragma once

namespace platform {

// Installs a new-handler for the process. The first allocation that fails
// frees a reserve set aside here and throws std::bad_alloc, which the reserve
// leaves room to build, so the program's own error exit can run. One that
// fails with the reserve gone (the exit itself short of memory) ends the
// process at once: temporary files removed, `restore` called (as for a
// signal; may be nullptr), `message` written to standard output as it is and
// `programName` ": a memory allocation failed" to standard error, then exit
// code `exitCode`. `message` and `programName` must outlive the process.
void installOutOfMemoryExit(const char* programName, const char* message, int exitCode,
                            void (*restore)());

}  // namespace platform
