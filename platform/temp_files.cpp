#include "platform/temp_files.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <new>

#include "platform/output_batch.h"
#include "platform/thread_safety.h"

namespace platform {
namespace {
// Slots a signal handler may read at any moment: each holds a path made
// before it was put there, or nothing, so the handler neither allocates nor
// waits. Room for the few outputs open at once and a whole batch of finished
// ones waiting to be put in place. Each path takes only its own length: a
// batch's 512 paths cost kilobytes, not a page each. The program's other
// threads (worker.h) block signals, so a handler always runs on a thread
// that is not in the middle of changing a slot.
constexpr int kSlots = 16 + static_cast<int>(kOutputBatchSize);
std::atomic<char*> gPaths[kSlots];
Mutex gMutex;  // a program's threads may make files
// Where the last path was put and the last one taken out: files are mostly
// put in place in the order they were made, so the search for a free slot
// and for a finished path each starts where the one before ended, and a
// batch of 512 costs no more than 512 short searches.
int gLastPut GUARDED_BY(gMutex) = -1;
int gLastTaken GUARDED_BY(gMutex) = -1;

// Slot `k` of a round through every slot, starting after `last`.
int slotAfter(int last, int k) { return (last + 1 + k) % kSlots; }
}  // namespace

void registerTempFile(const std::string& hostPath) {
  // Without room a later run removes the file, should a signal end this one.
  char* copy = new (std::nothrow) char[hostPath.size() + 1];
  if (!copy) return;
  std::memcpy(copy, hostPath.c_str(), hostPath.size() + 1);
  MutexLock lock(gMutex);
  for (int k = 0; k < kSlots; ++k) {
    int i = slotAfter(gLastPut, k);
    if (gPaths[i].load() == nullptr) {
      gPaths[i].store(copy);
      gLastPut = i;
      return;
    }
  }
  delete[] copy;
}

void unregisterTempFile(const std::string& hostPath) {
  MutexLock lock(gMutex);
  for (int k = 0; k < kSlots; ++k) {
    int i = slotAfter(gLastTaken, k);
    char* path = gPaths[i].load();
    if (path && hostPath == path) {
      gPaths[i].store(nullptr);
      gLastTaken = i;
      delete[] path;
      return;
    }
  }
}

void removeTempFilesNow() {
  // The paths stay registered (freeing is no work for a signal handler);
  // unregistering one later frees it, and unlinking it twice does no harm.
  for (auto& slot : gPaths)
    if (const char* path = slot.load()) ::unlink(path);
}

}  // namespace platform
