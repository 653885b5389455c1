// platform/: the DOS-like layer between both programs and the Linux host.
// Only this folder calls the host's file and process functions; everything
// above it sees DOS paths, DOS open modes and DOS-era error texts.
#pragma once

#include <string>

namespace platform {

// The last system error of a failed operation, as DOS's errno would hold it.
// 0 until some operation of the layer fails.
int lastSystemError();
void recordSystemError(int hostErrno);

// DOS-era text for a host errno value: "No such file or directory",
// "Permission denied", ..., "Error N" for the rest, "Error 0" for none.
std::string systemErrorText(int hostErrno);

}  // namespace platform
