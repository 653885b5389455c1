/*
 * Maps a host errno to the DOS-era message text; several values share one message (EEXIST and
 * EROFS both read "Permission denied"), and any unlisted value reads "Error " followed by its
 * number.
 */
#include "platform/system_error.h"

#include <cerrno>

namespace platform {
std::string systemErrorText(int hostErrno) {
  switch (hostErrno) {
    case ENOENT:
    case ENOTDIR:
      return "No such file or directory";
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case EEXIST:
      return "Permission denied";
    case EMFILE:
    case ENFILE:
      return "Too many open files";
    case ENOMEM:
      return "Not enough memory";
    case E2BIG:
      return "Arg list too big";
    case ENOEXEC:
      return "Exec format error";
    case EINVAL:
      return "Invalid argument";
    case EXDEV:
      return "Not same device";
    default:
      return "Error " + std::to_string(hostErrno);
  }
}

}  // namespace platform
