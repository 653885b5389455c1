#include "preparer/prepare_dir.h"

#include <cerrno>
#include <exception>

#include "platform/diagnostic.h"
#include "platform/dos_file.h"
#include "platform/file_install.h"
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

// Copies the temp file to a target on another file system by the same
// commit protocol as every output (a temporary file beside the target,
// renamed over it when complete), then deletes the temp file.
platform::FileResult moveByCopy(const platform::DosDrives& drives, std::string_view from,
                                std::string_view to) {
  auto in = DosFile::open(drives, from, OpenMode::ReadBinary);
  if (!in) return platform::FileResult(in.error());
  auto out = DosFile::openReplacing(drives, to, OpenMode::WriteBinary);
  if (!out) return platform::FileResult(out.error());
  char buffer[16 * 1024];
  while (size_t got = in->read(buffer, sizeof buffer))
    if (!out->write(buffer, got)) return platform::FileResult(out->error());
  if (in->readFailed()) return platform::FileResult(in->error());
  if (!out->commit()) return platform::FileResult(out->error());
  in->close();
  platform::deleteFile(drives, from);
  return platform::FileResult();
}

[[noreturn]] void renameFailed(const platform::DosDrives& drives, std::string_view tempPath,
                               std::string_view target, int error) {
  std::string description = error == 0 ? "Unknown error" : platform::systemErrorText(error);
  platform::Diagnostic what = platform::fileDiagnostic(
      drives, "cannot rename the temp file " + std::string(tempPath) + " to", target, error);
  what.where = "the companion of " + std::string(target.substr(0, target.size() - 4));
  throw PrepixExit(kExitCannotOpen,
                   "\n\nPrepix was attempting to rename " + std::string(tempPath) + " to " +
                       std::string(target) +
                       "\n\nABORTING... please write down the message you see above,\n"
                       "and notify the author, Brannoc.  Thanks...\n\n\n",
                   "There was a problem renaming the temp file : " + description + "\n",
                   std::move(what));
}

// A write or close of the temp file failed (a full disk): the partial temp
// file goes, the DIR file and any old companion stay as they were.
[[noreturn]] void tempWriteFailed(const platform::DosDrives& drives, std::string_view tempPath,
                                  const platform::SystemError& error) {
  platform::deleteFile(drives, tempPath);
  throw PrepixExit(kExitCannotOpen, "\n\nCannot write " + std::string(tempPath) + "\n", {},
                   platform::fileDiagnostic(drives, "cannot write the temp file", tempPath, error));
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
    if (kept_) return;
    if (std::uncaught_exceptions() > exceptions_)
      platform::removeTempFilesNow();
    else
      platform::unregisterTempFile(hostPath_);
  }
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  // Leaves the file where it is, off the list.
  void keep() {
    platform::unregisterTempFile(hostPath_);
    kept_ = true;
  }

 private:
  std::string hostPath_;
  bool kept_ = false;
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

platform::FileResult prepareDir(const platform::DosDrives& drives, std::string_view dirPath,
                                std::string_view tempPath, Console& console) {
  // Made before the temp file exists: nothing allocated between its opening
  // and its guard can leave it behind.
  std::string target = companionPathFor(dirPath);
  auto dir = DosFile::open(drives, dirPath, OpenMode::ReadText);
  if (!dir)
    throw PrepixExit(
        kExitCannotOpen, "Cannot open " + std::string(dirPath), {},
        platform::fileDiagnostic(drives, "cannot open DIR file", dirPath, dir.error()));
  // Guarded from before it is made until it has its new name: memory running
  // out anywhere on the way (its buffer included) removes it.
  TempFileGuard guard(drives.resolve(tempPath).value_or(std::string(tempPath)));
  // Made new, never over a file of the same name that is not ours.
  auto temp = DosFile::createNew(drives, tempPath, OpenMode::WriteText);
  if (!temp) guard.keep();
  if (!temp)
    throw PrepixExit(
        kExitCannotOpen, "\n\nCannot open " + std::string(tempPath) + "\n", {},
        platform::fileDiagnostic(drives, "cannot write the temp file", tempPath, temp.error()));
  {
    bool written = temp->write(includeLineFor(dirPath));
    HeaderSkip skip;
    std::string_view line;
    while (written && dir->readLine(line)) {
      bool wasSkipping = !skip.ended();
      bool keep = skip.keep(line);
      if (wasSkipping && skip.ended()) console.out(progressLine(dirPath));
      if (keep) written = temp->write(line);
    }
    dir->close();
    if (!written || !temp->close()) tempWriteFailed(drives, tempPath, temp->error());
  }

  auto moved = platform::replaceWith(drives, tempPath, target);
  // The DIR file lies on another file system than the PCBoard directory.
  if (!moved && moved.error().code == EXDEV) moved = moveByCopy(drives, tempPath, target);
  if (!moved) {
    guard.keep();  // a failed rename leaves the temp file, as the run always did
    renameFailed(drives, tempPath, target, moved.error().code);
  }
  // The companion is to become the DIR file: the board's account must still
  // be able to append uploads to it, whoever ran prepix. Set on the
  // companion, not the temp file: a temp file left read-only would stop the
  // next run.
  return platform::matchOwnerAndMode(drives, dirPath, target);
}

}  // namespace preparer
