#include "platform/temp_files.h"

#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstring>

namespace platform {
namespace {
// Fixed slots: a signal handler may read them at any moment, so nothing here
// allocates. A run has a few output files open at once, and up to a batch of
// finished small ones waiting to be swapped in (staged_replacements.h).
constexpr int kSlots = 16 + 128;
char gPaths[kSlots][PATH_MAX];
volatile sig_atomic_t gUsed[kSlots];
}  // namespace

void registerTempFile(const std::string& hostPath) {
  if (hostPath.size() >= PATH_MAX) return;
  for (int i = 0; i < kSlots; ++i) {
    if (gUsed[i]) continue;
    std::memcpy(gPaths[i], hostPath.c_str(), hostPath.size() + 1);
    gUsed[i] = 1;
    return;
  }
}

void unregisterTempFile(const std::string& hostPath) {
  for (int i = 0; i < kSlots; ++i)
    if (gUsed[i] && hostPath == gPaths[i]) {
      gUsed[i] = 0;
      return;
    }
}

void removeTempFilesNow() {
  for (int i = 0; i < kSlots; ++i)
    if (gUsed[i]) {
      ::unlink(gPaths[i]);
      gUsed[i] = 0;
    }
}

}  // namespace platform
