#include "platform/temp_files.h"

#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/output_batch.h"

namespace platform {
namespace {
// Slots a signal handler may read at any moment: nothing there allocates. A
// run has a few output files open at once, in the program's image; a batch
// of finished ones waiting to be put in place takes further room when it
// first needs it, so that a program under a tight address-space limit still
// starts.
constexpr int kFixedSlots = 16;
constexpr int kSlots = kFixedSlots + static_cast<int>(kOutputBatchSize);
using Path = char[PATH_MAX];
Path gFixedPaths[kFixedSlots];
Path* volatile gMorePaths = nullptr;
volatile sig_atomic_t gUsed[kSlots];
std::mutex gMutex;  // a program's threads may make files

char* slotPath(int i) { return i < kFixedSlots ? gFixedPaths[i] : gMorePaths[i - kFixedSlots]; }
}  // namespace

void registerTempFile(const std::string& hostPath) {
  if (hostPath.size() >= PATH_MAX) return;
  std::lock_guard lock(gMutex);
  for (int i = 0; i < kSlots; ++i) {
    if (gUsed[i]) continue;
    if (i == kFixedSlots && !gMorePaths) gMorePaths = new (std::nothrow) Path[kSlots - kFixedSlots];
    // Without room a later run removes the file, should a signal end this one.
    if (i >= kFixedSlots && !gMorePaths) return;
    std::memcpy(slotPath(i), hostPath.c_str(), hostPath.size() + 1);
    gUsed[i] = 1;
    return;
  }
}

void unregisterTempFile(const std::string& hostPath) {
  std::lock_guard lock(gMutex);
  for (int i = 0; i < kSlots; ++i)
    if (gUsed[i] && hostPath == slotPath(i)) {
      gUsed[i] = 0;
      return;
    }
}

void removeTempFilesNow() {
  for (int i = 0; i < kSlots; ++i)
    if (gUsed[i]) {
      ::unlink(slotPath(i));
      gUsed[i] = 0;
    }
}

}  // namespace platform
