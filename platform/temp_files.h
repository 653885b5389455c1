// Temporary files and scratch folders the layer is using right now, so that
// a signal ending the process can remove them (the only work done inside a
// signal handler).
#pragma once

#include <string>

namespace platform {

void registerTempFile(const std::string& hostPath);
void unregisterTempFile(const std::string& hostPath);
// A scratch folder (scratch_copy.h) and whatever is made in it.
void registerTempFolder(const std::string& hostPath);
void unregisterTempFolder(const std::string& hostPath);
// Async-signal-safe: unlinks every registered file, and removes every
// registered folder with what it holds (two levels deep). Whoever writes
// into a folder has ended first (endRunningChildNow); a file a dying
// descendant adds late is waited for, up to about a second.
void removeTempFilesNow();

}  // namespace platform
