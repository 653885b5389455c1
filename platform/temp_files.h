// Temporary files the layer is writing right now, so that a signal ending the
// process can remove them (the only work done inside a signal handler).
#pragma once

#include <string>

namespace platform {

void registerTempFile(const std::string& hostPath);
void unregisterTempFile(const std::string& hostPath);
// Async-signal-safe: unlinks every registered file.
void removeTempFilesNow();

}  // namespace platform
