#include "platform/temp_files.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/output_batch.h"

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
std::mutex gMutex;  // a program's threads may make files
}  // namespace

void registerTempFile(const std::string& hostPath) {
  // Without room a later run removes the file, should a signal end this one.
  char* copy = new (std::nothrow) char[hostPath.size() + 1];
  if (!copy) return;
  std::memcpy(copy, hostPath.c_str(), hostPath.size() + 1);
  std::lock_guard lock(gMutex);
  for (auto& slot : gPaths) {
    char* empty = nullptr;
    if (slot.compare_exchange_strong(empty, copy)) return;
  }
  delete[] copy;
}

void unregisterTempFile(const std::string& hostPath) {
  std::lock_guard lock(gMutex);
  for (auto& slot : gPaths) {
    char* path = slot.load();
    if (path && hostPath == path) {
      slot.store(nullptr);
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
