#include "preparer/prepare_dir.h"

#include <cerrno>
#include <exception>

#include "platform/dos_file.h"
#include "platform/system_error.h"
#include "platform/temp_files.h"
#include "preparer/header_skip.h"
#include "preparer/prepix_failures.h"

namespace preparer {
namespace {

using platform::DosFile;
using platform::OpenMode;

// "Processing: %-35s\r": the DIR path left-aligned in 35 columns.
std::string progressLine(std::string_view dirPath) {
  std::string line = "Processing: " + std::string(dirPath);
  if (dirPath.size() < 35) line.append(35 - dirPath.size(), ' ');
  return line + "\r";
}

// Copies the temp file to a target on another file system, created new so
// that nothing is replaced, then deletes the temp file. On failure the
// partly written target goes and the failure's system error stays recorded.
bool moveByCopy(const platform::DosDrives& drives, std::string_view from, std::string_view to) {
  auto in = DosFile::open(drives, from, OpenMode::ReadBinary);
  if (!in) return false;
  auto out = DosFile::createNew(drives, to, OpenMode::WriteBinary);
  if (!out) return false;
  bool ok = true;
  char buffer[16 * 1024];
  while (size_t got = in->read(buffer, sizeof buffer))
    if (!out->write(buffer, got)) {
      ok = false;
      break;
    }
  ok = ok && !in->readFailed();
  ok = out->close() && ok;
  if (!ok) {
    int error = platform::lastSystemError();
    platform::deleteFile(drives, to);
    platform::recordSystemError(error);
    return false;
  }
  in->close();
  platform::deleteFile(drives, from);  // a temp file left behind is emptied by the next DIR
  return true;
}

[[noreturn]] void renameFailed(std::string_view tempPath, std::string_view target) {
  int error = platform::lastSystemError();
  std::string description = error == 0 ? "Unknown error" : platform::systemErrorText(error);
  PrepixExit exit{kExitCannotOpen, {}, {}};
  exit.errorText = "There was a problem renaming the temp file : " + description + "\n";
  exit.text = "\n\nPrepix was attempting to rename " + std::string(tempPath) + " to " +
              std::string(target) +
              "\n\nABORTING... please write down the message you see above,\n"
              "and notify the author, Brannoc.  Thanks...\n\n\n";
  throw exit;
}

// Keeps the temp file on the list of files a termination signal removes
// while it is being written; an exception leaving the writing (memory ran
// out) removes it too, since the run ends there.
class TempFileGuard {
 public:
  explicit TempFileGuard(std::string hostPath) : hostPath_(std::move(hostPath)) {
    platform::registerTempFile(hostPath_);
  }
  ~TempFileGuard() {
    if (std::uncaught_exceptions() > exceptions_)
      platform::removeTempFilesNow();
    else
      platform::unregisterTempFile(hostPath_);
  }
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;

 private:
  std::string hostPath_;
  int exceptions_ = std::uncaught_exceptions();
};

}  // namespace

// Built piece by piece: GCC 12 warns (-Wrestrict) about "%" + a temporary.
std::string includeLineFor(std::string_view dirPath) {
  std::string line = "%";
  line += dirPath;
  line += ".HDR\n";
  return line;
}

std::string companionPathFor(std::string_view dirPath) { return std::string(dirPath) + ".TLX"; }

void prepareDir(const platform::DosDrives& drives, std::string_view dirPath,
                std::string_view tempPath, Console& console) {
  auto dir = DosFile::open(drives, dirPath, OpenMode::ReadText);
  if (!dir) throw PrepixExit{kExitCannotOpen, "Cannot open " + std::string(dirPath), {}};
  // The temp file is itself the scratch copy: opened plainly, created or emptied.
  auto temp = DosFile::open(drives, tempPath, OpenMode::WriteText);
  if (!temp)
    throw PrepixExit{kExitCannotOpen, "\n\nCannot open " + std::string(tempPath) + "\n", {}};
  std::string target = companionPathFor(dirPath);
  {
    TempFileGuard guard(temp->hostPath());
    // A companion that cannot be deleted (read-only) makes the rename fail below.
    platform::deleteFile(drives, target);

    // Results of the writes and closes are not looked at: a short temp file
    // is as much as DOS could give.
    temp->write(includeLineFor(dirPath));
    HeaderSkip skip;
    std::string_view line;
    while (dir->readLine(line)) {
      bool wasSkipping = !skip.ended();
      bool keep = skip.keep(line);
      if (wasSkipping && skip.ended()) console.out(progressLine(dirPath));
      if (keep) temp->write(line);
    }
    dir->close();
    temp->close();
  }

  platform::recordSystemError(0);
  if (platform::renameFile(drives, tempPath, target)) return;
  // The DIR file lies on another file system than the PCBoard directory.
  if (platform::lastSystemError() == EXDEV && moveByCopy(drives, tempPath, target)) return;
  renameFailed(tempPath, target);
}

}  // namespace preparer
