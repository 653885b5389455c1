/*
 * A two-stage new-handler: the first allocation failure frees a preallocated reserve and throws
 * bad_alloc so normal error handling can run; a failure after that tidies up, writes the messages
 * with raw write calls and ends by _exit. installOutOfMemoryExit fills the one global both stages
 * read.
 */
#include "platform/out_of_memory.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/temp_files.h"

namespace platform {
namespace {

// Enough for the exception object and the few small blocks the error exit
// builds (its message, a pop-up's cells).
constexpr size_t kReserveSize = 256 * 1024;

struct OutOfMemoryExit {
  const char* programName = "";
  const char* message = "";
  int exitCode = 1;
  void (*restore)() = nullptr;
  void* reserve = nullptr;
};
OutOfMemoryExit gExit;

void writeAll(int fd, const char* text) {
  size_t n = std::strlen(text);
  while (n > 0) {
    ssize_t put = ::write(fd, text, n);
    // A failed or zero-byte write gives up rather than looping forever.
    if (put <= 0) return;
    text += put;
    n -= static_cast<size_t>(put);
  }
}

void onAllocationFailure() {
  if (gExit.reserve) {
    std::free(gExit.reserve);
    gExit.reserve = nullptr;
    throw std::bad_alloc();
  }
  removeTempFilesNow();
  if (gExit.restore) gExit.restore();
  writeAll(STDOUT_FILENO, gExit.message);
  writeAll(STDERR_FILENO, gExit.programName);
  writeAll(STDERR_FILENO, ": a memory allocation failed\n");
  ::_exit(gExit.exitCode);
}

}  // namespace

void installOutOfMemoryExit(const char* programName, const char* message, int exitCode,
                            void (*restore)()) {
  gExit.programName = programName;
  gExit.message = message;
  gExit.exitCode = exitCode;
  gExit.restore = restore;
  // Reinstalling keeps an existing reserve instead of allocating a second one.
  if (!gExit.reserve) gExit.reserve = std::malloc(kReserveSize);
  std::set_new_handler(onAllocationFailure);
}

}  // namespace platform
