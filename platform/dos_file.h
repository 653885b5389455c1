// DOS file services on the host: open modes "rb", "wb", "rt", "wt" with DOS
// text translation, buffered reads and writes, seek, tell, length, close with
// its failure reported, and the directory services (exists, delete, rename).
// Every failure comes back with its reason (SystemError: errno and host
// path); device-level failures are first offered to the critical-error
// handlers. All host calls go through the drives' FileSystem.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_drives.h"
#include "platform/system_error.h"

namespace platform {

class DosFile;
template <typename T>
class OrError;
using Opened = OrError<DosFile>;

enum class OpenMode {
  ReadBinary,   // "rb"
  WriteBinary,  // "wb": created or emptied
  ReadText,     // "rt": CR bytes dropped, data ends at the first 0x1A
  WriteText,    // "wt": every LF written as CR LF
};

enum class Whence { Start, Current, End };

// Whether an output may be replaced by staging, keeping its previous content
// in a twin beside it (staged_replacements.h), when the run stages.
// Allowed: a small output (kStagedSizeLimit). AnySize: an output of any
// size rewritten whole on every run, the combined list: its twin costs the
// list's size again on the disk, and spares the run a new file of that size
// (allocated, then the old one evicted and freed). Never: a folder published
// as it is (a web server would serve the twins, previous content and all).
enum class Staging { Allowed, AnySize, Never };

class DosFile {
 public:
  // Opens the file, or says why not. The read modes open ordinary files and
  // pipes only, never a folder or a device; a pipe is opened without waiting
  // for a writer. The write modes ("wt", "wb": created or emptied) refuse
  // pipes, sockets and block devices, again without waiting in open().
  static Opened open(const DosDrives& drives, std::string_view dosPath, OpenMode mode);

  // Opens an output that replaces `dosPath` (every output of the programs
  // is opened so). The commit protocol:
  //  - the data goes to a new temporary file ".~NAME.PID.N.tmp" in the
  //    target's folder, created exclusively with the old file's permissions
  //    and owner; close() renames it over the old file once every write and
  //    the close succeeded. Readers see the whole old or the whole new file;
  //    a failed, ignored (critical error answered Ignore) or interrupted
  //    write, a full disk or a kill leaves the old file as it was.
  //  - a symbolic link is written through: the link stays and its target is
  //    replaced, in the target's folder. A dangling link is refused (ENOENT).
  //  - an old file without owner write permission (DOS read-only) is refused
  //    (EACCES), as are folders (EISDIR), pipes, sockets and block devices
  //    (EINVAL); a character device (/dev/null) is written directly.
  //  - the first time a run writes into a folder, temporary files of this
  //    pattern whose process is gone (left by a killed run) are removed.
  //  - the replaced file's last reference is dropped on a background thread:
  //    freeing its blocks can wait for the disk (a discard), and the run
  //    need not (deferred_close.h).
  static Opened openReplacing(const DosDrives& drives, std::string_view dosPath, OpenMode mode,
                              Staging staging = Staging::Allowed);

  // Creates a new file for writing (DOS "create new file"): fails (EEXIST)
  // when the name is already taken, so an existing file is never replaced,
  // and never follows a symbolic link.
  static Opened createNew(const DosDrives& drives, std::string_view dosPath, OpenMode mode);

  DosFile(DosFile&& other) noexcept;
  DosFile& operator=(DosFile&& other) noexcept;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  // Closes without reporting; an unfinished replacing file is thrown away.
  ~DosFile();

  // Reading. read() returns the bytes delivered (0 at the end or on failure).
  size_t read(char* dst, size_t count);
  // The next line, its LF included, however long; the view stays valid until
  // the next read. False when nothing is left.
  bool readLine(std::string_view& line);
  bool atEnd() const { return eof_ && readPos_ == readEnd_; }
  bool readFailed() const { return readFailed_; }
  // Positioned reading of a binary file, for readers that keep their own
  // buffer and may need a span twice: the bytes at `offset` straight into
  // `dst`, without this file's buffer or offset. Returns the bytes delivered
  // (0 at the end or on failure, readFailed() telling which).
  size_t readAt(int64_t offset, char* dst, size_t count);
  // Whether readAt works: an ordinary file opened to read binary.
  bool positionedReads() const { return seekable_ && mode_ == OpenMode::ReadBinary; }

  // Writing, buffered. False once any write of this file has failed.
  bool write(std::string_view data);
  bool write(const void* data, size_t count) {
    return write(std::string_view(static_cast<const char*>(data), count));
  }
  // Room for `count` bytes in the write buffer of a binary file; commit()
  // says how many were used. Lets callers build output in place.
  char* reserve(size_t count);
  void commit(size_t used) { writeEnd_ += used; }
  bool flush();

  bool seek(int64_t offset, Whence whence);
  int64_t tell();
  int64_t length();

  // Writes `data` over the bytes that begin `back` bytes before the end of
  // what has been written, and goes on writing at the end: a seek back by
  // `back`, the write, a seek to the end. Pending bytes are written out first.
  enum class Overwrite { Done, SeekFailed, WriteFailed };
  Overwrite overwriteBack(int64_t back, std::string_view data);

  // Flushes, closes and (for a replacing file) renames into place. False on
  // any failure, error() saying why; a replacing file is then thrown away.
  bool close();
  // The reason of the last failure of this file.
  const SystemError& error() const { return error_; }

  const std::string& hostPath() const { return hostPath_; }
  const std::string& dosPath() const { return dosPath_; }
  bool isOpen() const { return fd_ >= 0; }

 private:
  DosFile(const DosDrives& drives, int fd, OpenMode mode, std::string dosPath,
          std::string hostPath);
  bool fail(int code);
  bool commitReplacement();
  void stageReplacement();
  bool refill();
  bool writeOut(const char* data, size_t count);
  bool writeOutToTwin(size_t count);
  void release();

  int fd_ = -1;
  OpenMode mode_ = OpenMode::ReadBinary;
  std::string dosPath_;
  std::string hostPath_;    // the file being written: the temporary one when replacing
  std::string targetPath_;  // non-empty while replacing
  const DosDrives* drives_ = nullptr;
  FileSystem* fs_ = nullptr;
  SystemError error_;

  // Made at the first buffered read or write (a file read only by readAt()
  // needs none). Not cleared when made or grown: every byte is written
  // before it is read.
  std::unique_ptr<char[]> buffer_;
  size_t bufferSize_ = 0;
  void growBuffer(size_t size, size_t keep);
  size_t readPos_ = 0, readEnd_ = 0;
  size_t writeEnd_ = 0;
  // Where the host file's offset stands, when it is known without asking:
  // files opened or created here start at 0 and only this class moves them.
  int64_t hostOffset_ = 0;
  bool seekable_ = false;  // an ordinary file: positioned writes work
  bool hadOld_ = false;    // replacing: there is an old file to let go of
  // Replacing a file by staging (staged_replacements.h): in its twin, written
  // over in place, or in a temporary file that becomes the twin.
  bool staging_ = false;
  int64_t stagedSizeLimit_ = 0;  // larger new content is not staged
  bool stagingIsTwin_ = false;
  int64_t twinSize_ = 0;     // what the twin held before: cut back to the new end
  bool twinCached_ = true;   // its first page in the page cache when opened
  dev_t stagingDevice_ = 0;  // the file system of the live file, when known
  int64_t writtenEnd_ = 0;   // the end of what has been written
  bool eof_ = false;
  bool readFailed_ = false;
  bool writeFailed_ = false;
  bool writeIgnored_ = false;  // a write let pass by Ignore: never commit the file
};

// A value or the reason there is none; reads like std::optional.
template <typename T>
class OrError {
 public:
  OrError(T value) : value_(std::move(value)) {}
  OrError(SystemError error) : error_(std::move(error)) {}
  explicit operator bool() const { return value_.has_value(); }
  bool has_value() const { return value_.has_value(); }
  T* operator->() { return &*value_; }
  T& operator*() { return *value_; }
  const SystemError& error() const { return error_; }

 private:
  std::optional<T> value_;
  SystemError error_;
};

// What openReplacing(dosPath) would meet, found without writing anything:
// `error` 0 when it would go ahead, else the errno it would fail with.
struct ReplaceProbe {
  int error = 0;
  bool exists = false;  // a file is there to be replaced
  std::string hostPath;
};
ReplaceProbe probeReplacing(const DosDrives& drives, std::string_view dosPath);

// True when the path names an existing ordinary file (not a folder, not a device).
bool isOrdinaryFile(const DosDrives& drives, std::string_view dosPath);
// The host path of an existing ordinary file, if any.
std::optional<std::string> findOrdinaryFile(const DosDrives& drives, std::string_view dosPath);
// Deletes an ordinary file; refuses one without owner write permission.
FileResult deleteFile(const DosDrives& drives, std::string_view dosPath);
// Renames; never replaces an existing target.
FileResult renameFile(const DosDrives& drives, std::string_view fromDosPath,
                      std::string_view toDosPath);
// Moves a finished file over `toDosPath` by openReplacing()'s rules (links
// written through, read-only and device targets refused, the old file's
// permissions kept). EXDEV when the two lie on different file systems: the
// caller copies through openReplacing() instead.
FileResult replaceWith(const DosDrives& drives, std::string_view fromDosPath,
                       std::string_view toDosPath);

}  // namespace platform
