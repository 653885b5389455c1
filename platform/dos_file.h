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
#include "platform/file_handle.h"
#include "platform/replacement.h"
#include "platform/system_error.h"

namespace platform {

class DosFile;
using Opened = OrError<DosFile>;

enum class OpenMode {
  ReadBinary,   // "rb"
  WriteBinary,  // "wb": created or emptied
  ReadText,     // "rt": CR bytes dropped, data ends at the first 0x1A
  WriteText,    // "wt": every LF written as CR LF
};

enum class Whence { Start, Current, End };

class OutputBatch;

// Before a program's first write into `hostFolder`: when it holds the board
// lock, whatever killed runs left there of ours goes (removeLeftovers()).
void tidyBeforeFirstWrite(const DosDrives& drives, const std::string& hostFolder);

class DosFile {
 public:
  // Opens the file, or says why not. The read modes open ordinary files and
  // pipes only, never a folder or a device; a pipe is opened without waiting
  // for a writer. The write modes ("wt", "wb": created or emptied) refuse
  // pipes, sockets and block devices, again without waiting in open().
  static Opened open(const DosDrives& drives, std::string_view dosPath, OpenMode mode);

  // Opens an output that replaces `dosPath` (every output of the programs
  // is opened so), by the protocol of replacement.h:
  //  - the data goes to a new temporary file ".~NAME.PID.N.tmp" in the
  //    target's folder, with the old file's permissions and owner. Nothing
  //    is put in place but by a call that says so: commitTo() hands the
  //    finished file to a batch, which puts it in place with the others
  //    (output_batch.h); commit() syncs it, renames it over the old file and
  //    syncs the folder, alone. close() throws it away. Readers see the whole old or
  //    the whole new file; a failed, ignored (critical error answered
  //    Ignore) or interrupted write, a full disk or a kill leaves the old
  //    file as it was.
  //  - a symbolic link is written through: the link stays and its target is
  //    replaced, in the target's folder. A dangling link is refused (ENOENT).
  //  - an old file without owner write permission (DOS read-only) is refused
  //    (EACCES), as are folders (EISDIR), pipes, sockets and block devices
  //    (EINVAL); a character device (/dev/null) is written directly.
  //  - until it is committed or closed, readAt() reads back what has been
  //    written and flushed.
  //  - the first time a run that holds the board lock writes into a
  //    folder, every temporary file and folder of this pattern there (left
  //    by a killed run, whatever process id it names) is removed.
  static Opened openReplacing(const DosDrives& drives, std::string_view dosPath, OpenMode mode);

  // Creates a new file for writing (DOS "create new file"): fails (EEXIST)
  // when the name is already taken, so an existing file is never replaced,
  // and never follows a symbolic link.
  static Opened createNew(const DosDrives& drives, std::string_view dosPath, OpenMode mode);

  DosFile(DosFile&&) noexcept = default;
  DosFile& operator=(DosFile&&) noexcept = default;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  // Closes without reporting; an unfinished replacing file is thrown away.
  ~DosFile() = default;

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
  // Room for `count` bytes in the write buffer of a binary file; used()
  // says how many were filled. Lets callers build output in place.
  char* reserve(size_t count);
  void used(size_t count) { writeEnd_ += count; }
  bool flush();

  bool seek(int64_t offset, Whence whence);
  int64_t tell();
  int64_t length();

  // Writes `data` over the bytes that begin `back` bytes before the end of
  // what has been written, and goes on writing at the end: a seek back by
  // `back`, the write, a seek to the end. Pending bytes are written out first.
  enum class Overwrite { Done, SeekFailed, WriteFailed };
  Overwrite overwriteBack(int64_t back, std::string_view data);

  // A replacing file, finished: flushed, closed and handed to `batch`,
  // which puts it in place with the others when it commits. False on any
  // failure, error() saying why; the file is then thrown away and the old
  // one stays.
  bool commitTo(OutputBatch& batch);
  // A replacing file, finished and put in place on its own: flushed, its
  // data synced, renamed over the old file, the folder synced. False as
  // commitTo().
  bool commit();
  // Flushes and closes. A replacing file is thrown away here, never put in
  // place: that takes commit() or commitTo(). False on any failure, error()
  // saying why.
  bool close();
  // The reason of the last failure of this file.
  const SystemError& error() const { return error_; }

  // The host file: for a replacing file, the one it replaces.
  const std::string& hostPath() const { return hostPath_; }
  const std::string& dosPath() const { return dosPath_; }
  bool isOpen() const { return static_cast<bool>(handle_); }

 private:
  DosFile(const DosDrives& drives, FileHandle handle, OpenMode mode, std::string dosPath,
          std::string hostPath);
  bool fail(int code);
  // Flushes a replacing file for its commit; on failure throws it away.
  bool finishReplacing();
  // `mustClose`: a close let pass (Ignore) counts as failed.
  bool closeHandle(bool mustClose);
  bool refill();
  bool writeOut(const char* data, size_t count);
  int fd() const { return handle_.get(); }

  FileHandle handle_;
  OpenMode mode_ = OpenMode::ReadBinary;
  std::string dosPath_;
  std::string hostPath_;
  const DosDrives* drives_ = nullptr;
  FileSystem* fs_ = nullptr;
  SystemError error_;
  // A replacing file: its temporary file.
  std::optional<Replacement> replacement_;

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
  bool eof_ = false;
  bool readFailed_ = false;
  bool writeFailed_ = false;
  bool writeIgnored_ = false;  // a write let pass by Ignore: never put in place
};

// A finished replacing file to `batch` when there is one, else in place on
// its own: for writers that serve runs with a batch and programs without.
inline bool commitOutput(DosFile& file, OutputBatch* batch) {
  return batch ? file.commitTo(*batch) : file.commit();
}

// The file an output named `dosPath` replaces (a link's target, name matched
// as DOS would), or why it cannot be replaced: openReplacing()'s rules.
OrError<ReplaceTarget> findReplaceTarget(const DosDrives& drives, std::string_view dosPath);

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
// permissions kept; its data synced before, the folder after). EXDEV when
// the two lie on different file systems: the caller copies through
// openReplacing() instead.
FileResult replaceWith(const DosDrives& drives, std::string_view fromDosPath,
                       std::string_view toDosPath);

}  // namespace platform
