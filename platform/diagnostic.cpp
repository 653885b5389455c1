/*
 * Builds the one-line failure reports. fileDiagnostic fills a Diagnostic from the drive map and an
 * errno. hostPlaceOf says where a DOS path lands on the host, or names the first step at which it
 * fails. diagnosticText joins the fields into text. Failure keeps a Diagnostic with its exit code
 * and builds its what() text from it once, without the hint.
 */
#include "platform/diagnostic.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/system_error.h"

namespace platform {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// A read refused by the file layer (EACCES) or the host (EISDIR) may be a
// folder or a device in the file's place: say so instead of "Permission
// denied".
std::string placeReason(FileSystem& fs, const std::string& hostPath, int hostErrno) {
  // Errno 0 is looked at too, so an unknown reason can still be named from what sits at the path.
  if (hostErrno == EACCES || hostErrno == EISDIR || hostErrno == EEXIST || hostErrno == 0) {
    struct stat st;
    if (fs.status(hostPath, st, true) == 0) {
      if (S_ISDIR(st.st_mode)) return "is a folder";
      // A pipe counts as ordinary here; sockets and devices do not.
      if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) return "not an ordinary file";
    }
  }
  return reasonText(hostErrno);
}

}  // namespace

std::string reasonText(int hostErrno) {
  if (hostErrno == 0) return "reason unknown";
  return std::strerror(hostErrno);
}

std::string hostPlaceOf(const DosDrives& drives, std::string_view dosPath) {
  if (auto host = drives.resolve(dosPath)) return "host " + *host;
  char drive = drives.currentDrive();
  std::string_view rest = dosPath;
  // An explicit drive letter overrides the current drive; for example "d:\X" gives drive D and
  // rest "\X".
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = rest[0];
    if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 'a' + 'A');
    rest.remove_prefix(2);
  }
  const std::string& root = drives.driveRoot(drive);
  if (root.empty()) return std::string("no mapping for drive ") + drive + ": in TALLIX_DRIVES";
  // The map's own folder missing (a typo, a disk not mounted) is the reason,
  // not the first folder under it.
  struct stat rootStatus;
  if (::stat(root.c_str(), &rootStatus) != 0)
    return std::string("drive ") + drive + ": is " + root +
           " in TALLIX_DRIVES, and there is no such folder";
  if (!S_ISDIR(rootStatus.st_mode))
    return std::string("drive ") + drive + ": is " + root +
           " in TALLIX_DRIVES, which is not a folder";
  // The first folder on the way that is not there.
  size_t prefixEnd = dosPath.size() - rest.size();
  bool absolute = !rest.empty() && isSeparator(rest[0]);
  std::string lastFound =
      drives.resolve(dosPath.substr(0, prefixEnd + (absolute ? 1 : 0))).value_or("");
  for (size_t i = prefixEnd; i < dosPath.size(); ++i) {
    if (!isSeparator(dosPath[i]) || i == prefixEnd) continue;
    std::string_view folder = dosPath.substr(0, i);
    auto host = drives.resolve(folder);
    struct stat st;
    if (!host || drives.fileSystem().status(*host, st, true) != 0 || !S_ISDIR(st.st_mode)) {
      std::string place = "no folder " + std::string(folder) + " on the host";
      // lastFound is the host folder of the last prefix that resolved, so the sysop sees where the
      // missing name was sought.
      if (!lastFound.empty()) place += ", nothing like it in " + lastFound;
      return place;
    }
    lastFound = *host;
  }
  // Reached when every folder on the way is present, though the whole path did not resolve.
  return "no such folder on the host";
}

std::string driveMapHint(const DosDrives& drives) {
  if (!drives.isDefaultMap()) return {};
  return "TALLIX_DRIVES is not set, so drive C: is the current folder (" + drives.driveRoot('C') +
         "); map the board's drives, for example TALLIX_DRIVES='C=/srv/bbs/c'";
}

Diagnostic fileDiagnostic(const DosDrives& drives, std::string operation, std::string_view dosPath,
                          int hostErrno) {
  Diagnostic d;
  d.operation = std::move(operation);
  d.dosPath = std::string(dosPath);
  if (dosPath.empty()) {
    d.reason = "no file name given";
    return d;
  }
  d.hostPlace = hostPlaceOf(drives, dosPath);
  // A place beginning "host " resolved; its host path, after those five characters, is examined
  // for a folder or device.
  if (d.hostPlace.rfind("host ", 0) == 0)
    d.reason = placeReason(drives.fileSystem(), d.hostPlace.substr(5), hostErrno);
  else
    d.reason = reasonText(hostErrno == 0 ? ENOENT : hostErrno);
  return d;
}

Diagnostic fileDiagnostic(const DosDrives& drives, std::string operation, std::string_view dosPath,
                          const SystemError& error) {
  Diagnostic d = fileDiagnostic(drives, std::move(operation), dosPath, error.code);
  if (!error.note.empty()) d.reason = error.note;
  return d;
}

std::string diagnosticText(std::string_view program, const Diagnostic& d) {
  std::string line(program);
  line += ": ";
  line += d.operation;
  if (!d.dosPath.empty()) {
    line += " ";
    line += d.dosPath;
    if (!d.hostPlace.empty()) line += " (" + d.hostPlace + ")";
  }
  if (!d.reason.empty()) line += ": " + d.reason;
  if (!d.where.empty()) line += "; " + d.where;
  line += "\n";
  if (!d.hint.empty()) line += std::string(program) + ": " + d.hint + "\n";
  return line;
}

Failure::Failure(int exitCode, Diagnostic diagnostic)
    : exitCode_(exitCode), diagnostic_(std::move(diagnostic)) {
  Diagnostic line = diagnostic_;
  line.hint.clear();
  // An empty program name leaves a leading ": ", which is removed next. The hint was cleared and
  // trailing newlines are trimmed, so what() is the bare line.
  what_ = diagnosticText("", line);
  if (what_.rfind(": ", 0) == 0) what_.erase(0, 2);
  while (!what_.empty() && what_.back() == '\n') what_.pop_back();
}

}  // namespace platform
