// DOS file services on the host: open modes "rb", "wb", "rt", "wt" with DOS
// text translation, buffered reads and writes, seek, tell, length, close with
// its failure reported, and the directory services (exists, delete, rename).
// Every failing call records its system error (system_error.h); device-level
// failures are first offered to the critical-error handlers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_drives.h"

namespace platform {

enum class OpenMode {
  ReadBinary,   // "rb"
  WriteBinary,  // "wb": created or emptied
  ReadText,     // "rt": CR bytes dropped, data ends at the first 0x1A
  WriteText,    // "wt": every LF written as CR LF
};

enum class Whence { Start, Current, End };

class DosFile {
 public:
  // Opens the file; nullopt on failure with the system error recorded. The
  // read modes open ordinary files and pipes only, never a folder or a
  // device; a pipe is opened without waiting for a writer.
  static std::optional<DosFile> open(const DosDrives& drives, std::string_view dosPath,
                                     OpenMode mode);

  // Opens an output file that replaces `dosPath` only when close() succeeds:
  // the data goes to a temporary file in the same folder, renamed over the
  // old file (keeping its permissions) once complete. Readers of the old file
  // never see half a file, and a file that is never closed leaves the old one
  // untouched. An old file without owner write permission (DOS read-only) is
  // refused like DOS refuses it. Targets that are not ordinary files (devices)
  // are written directly.
  static std::optional<DosFile> openReplacing(const DosDrives& drives, std::string_view dosPath,
                                              OpenMode mode);

  // Creates a new file for writing (DOS "create new file"): fails, with the
  // system error recorded (EEXIST), when the name is already taken, so an
  // existing file is never replaced.
  static std::optional<DosFile> createNew(const DosDrives& drives, std::string_view dosPath,
                                          OpenMode mode);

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
  // any failure, with the system error recorded.
  bool close();

  const std::string& hostPath() const { return hostPath_; }
  const std::string& dosPath() const { return dosPath_; }
  bool isOpen() const { return fd_ >= 0; }

 private:
  DosFile(int fd, OpenMode mode, std::string dosPath, std::string hostPath);
  bool refill();
  bool writeOut(const char* data, size_t count);
  void release();

  int fd_ = -1;
  OpenMode mode_ = OpenMode::ReadBinary;
  std::string dosPath_;
  std::string hostPath_;    // the file being written: the temporary one when replacing
  std::string targetPath_;  // non-empty while replacing
  const DosDrives* drives_ = nullptr;

  // Not cleared when made or grown: every byte is written before it is read.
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
};

// True when the path names an existing ordinary file (not a folder, not a device).
bool isOrdinaryFile(const DosDrives& drives, std::string_view dosPath);
// The host path of an existing ordinary file, if any.
std::optional<std::string> findOrdinaryFile(const DosDrives& drives, std::string_view dosPath);
// Deletes an ordinary file; refuses one without owner write permission.
bool deleteFile(const DosDrives& drives, std::string_view dosPath);
// Renames; never replaces an existing target.
bool renameFile(const DosDrives& drives, std::string_view fromDosPath, std::string_view toDosPath);

}  // namespace platform
