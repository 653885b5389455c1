// Descriptors closed on background threads. Dropping the last reference to a
// replaced file frees its blocks, and on a disk mounted with discard and no
// journal the dropping thread waits for the device: holding the old file
// open across the rename moves that wait off the run's path.
#pragma once

#include "platform/file_system.h"

namespace platform {

// Closes `fd` soon on a background thread (at once, here, when the threads
// are behind). `fs.close` must be safe to call from another thread.
void closeLater(FileSystem& fs, int fd);
// Returns once every descriptor handed over has been closed.
void finishDeferredCloses();

}  // namespace platform
