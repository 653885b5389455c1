#include "platform/temp_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>

#include "platform/output_batch.h"
#include "platform/thread_safety.h"

namespace platform {
namespace {
// Slots a signal handler may read at any moment: each holds a path made
// before it was put there, or nothing, so the handler neither allocates nor
// waits. Each path takes only its own length: a batch's 512 paths cost
// kilobytes, not a page each. The program's other threads (worker.h) block
// signals, so a handler always runs on a thread that is not in the middle of
// changing a slot.
//
// The first block has room for the few outputs open at once and a whole
// batch of finished ones waiting to be put in place; a set of outputs that
// must go in whole (the web library) may hold more, and gets further blocks,
// linked on for the handler and kept for the rest of the process.
constexpr int kBlockSlots = 16 + static_cast<int>(kOutputBatchSize);
struct SlotBlock {
  std::atomic<char*> paths[kBlockSlots] = {};
  std::atomic<SlotBlock*> next{nullptr};
};
SlotBlock gFirstBlock;
Mutex gMutex;  // a program's threads may make files
SlotBlock* gLastBlock GUARDED_BY(gMutex) = &gFirstBlock;
int gSlots GUARDED_BY(gMutex) = kBlockSlots;
// Where the last path was put and the last one taken out: files are mostly
// put in place in the order they were made, so the search for a free slot
// and for a finished path each starts where the one before ended, and a
// batch of 512 costs no more than 512 short searches.
int gLastPut GUARDED_BY(gMutex) = -1;
int gLastTaken GUARDED_BY(gMutex) = -1;

// Slot `k` of a round through every slot, starting after `last`.
int slotAfter(int last, int k, int slots) { return (last + 1 + k) % slots; }

std::atomic<char*>& slotAt(int index) {
  SlotBlock* block = &gFirstBlock;
  for (; index >= kBlockSlots; index -= kBlockSlots) block = block->next.load();
  return block->paths[index];
}

// Scratch folders: one per archiver run, and a run has one at a time.
constexpr int kFolderSlots = 4;
std::atomic<char*> gFolders[kFolderSlots];

char* copyOf(const std::string& path) {
  char* copy = new (std::nothrow) char[path.size() + 1];
  if (copy) std::memcpy(copy, path.c_str(), path.size() + 1);
  return copy;
}

// What a folder holds, removed with raw system calls (no allocation: the
// handler may have interrupted malloc). Subfolders `depth` levels down.
void removeEntriesNow(int folder, int depth) {
  alignas(struct dirent64) char buffer[2048];
  for (;;) {
    ssize_t got = ::getdents64(folder, buffer, sizeof buffer);
    if (got <= 0) return;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      if (::unlinkat(folder, name, 0) == 0 || errno != EISDIR || depth == 0) continue;
      int inner = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (inner < 0) continue;
      removeEntriesNow(inner, depth - 1);
      ::close(inner);
      ::unlinkat(folder, name, AT_REMOVEDIR);
    }
  }
}

void removeFolderNow(const char* path) {
  constexpr int kTries = 100;  // 10 ms apart
  for (int tries = 0; tries < kTries; ++tries) {
    int folder = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return;  // gone already
    removeEntriesNow(folder, 1);
    ::close(folder);
    if (::rmdir(path) == 0 || errno != ENOTEMPTY) return;
    struct timespec pause {
      0, 10 * 1000 * 1000
    };
    ::nanosleep(&pause, nullptr);
  }
}
}  // namespace

void registerTempFile(const std::string& hostPath) {
  // Without room a later run removes the file, should a signal end this one.
  char* copy = copyOf(hostPath);
  if (!copy) return;
  MutexLock lock(gMutex);
  for (int k = 0; k < gSlots; ++k) {
    int i = slotAfter(gLastPut, k, gSlots);
    if (auto& slot = slotAt(i); slot.load() == nullptr) {
      slot.store(copy);
      gLastPut = i;
      return;
    }
  }
  auto* more = new (std::nothrow) SlotBlock;
  if (!more) {
    delete[] copy;
    return;
  }
  more->paths[0].store(copy);
  gLastBlock->next.store(more);
  gLastBlock = more;
  gLastPut = gSlots;
  gSlots += kBlockSlots;
}

void unregisterTempFile(const std::string& hostPath) {
  MutexLock lock(gMutex);
  for (int k = 0; k < gSlots; ++k) {
    int i = slotAfter(gLastTaken, k, gSlots);
    auto& slot = slotAt(i);
    char* path = slot.load();
    if (path && hostPath == path) {
      slot.store(nullptr);
      gLastTaken = i;
      delete[] path;
      return;
    }
  }
}

void registerTempFolder(const std::string& hostPath) {
  char* copy = copyOf(hostPath);
  if (!copy) return;
  MutexLock lock(gMutex);
  for (auto& slot : gFolders)
    if (slot.load() == nullptr) {
      slot.store(copy);
      return;
    }
  delete[] copy;
}

void unregisterTempFolder(const std::string& hostPath) {
  MutexLock lock(gMutex);
  for (auto& slot : gFolders) {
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
  // unregistering one later frees it, and removing it twice does no harm.
  for (SlotBlock* block = &gFirstBlock; block; block = block->next.load())
    for (auto& slot : block->paths)
      if (const char* path = slot.load()) ::unlink(path);
  for (auto& slot : gFolders)
    if (const char* path = slot.load()) removeFolderNow(path);
}

}  // namespace platform
