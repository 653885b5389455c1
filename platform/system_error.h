// A failed host operation as a value: its errno, host path and note, and
// the text a sysop reads for it.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace platform {

// Why a host operation failed: the host's errno value and the host path it
// failed on (empty when the DOS path maps to none). Returned with the failure
// so that callers can name the file and the reason.
struct SystemError {
  SystemError() = default;
  SystemError(int errorCode, std::string path, std::string why = {})
      : code(errorCode), hostPath(std::move(path)), note(std::move(why)) {}

  int code = 0;
  std::string hostPath;
  std::string note;  // what errno cannot say ("dangling symbolic link"), or empty
};

// The outcome of an operation that gives nothing back but success.
class FileResult {
 public:
  FileResult() = default;
  explicit FileResult(SystemError error) : error_(std::move(error)) {}
  explicit operator bool() const { return error_.code == 0; }
  const SystemError& error() const { return error_; }

 private:
  SystemError error_;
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

// DOS-era text for a host errno value: "No such file or directory",
// "Permission denied", ..., "Error N" for the rest, "Error 0" for none.
std::string systemErrorText(int hostErrno);

}  // namespace platform
