// What every fuzz target shares: one scratch folder per fuzzing process,
// mapped as drive C:, into which each input is written as the file a reader
// opens; a failure handler that stops the reader by throwing; and a check
// that aborts, so that libFuzzer keeps the input that broke a rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/input_failure.h"
#include "platform/dos_drives.h"

namespace fuzzing {

class ScratchBoard {
 public:
  // Created on first use (C:\PCB exists in it) and removed when the process ends.
  static ScratchBoard& get();

  const platform::DosDrives& drives() const { return drives_; }
  const std::string& root() const { return root_; }
  // Writes `bytes` as the file at a DOS path on C:, replacing the last input.
  void put(std::string_view dosPath, std::string_view bytes) const;
  // The bytes of a file on C:, read plainly.
  std::string contents(std::string_view dosPath) const;

  ScratchBoard(const ScratchBoard&) = delete;
  ScratchBoard& operator=(const ScratchBoard&) = delete;
  ~ScratchBoard();

 private:
  ScratchBoard();
  std::string root_;
  platform::DosDrives drives_;
};

inline std::string_view bytesOf(const uint8_t* data, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// Thrown by StopOnFailure: the reader ended as the program would end.
struct InputStopped {
  common::InputFailure failure;
};

class StopOnFailure : public common::InputFailureHandler {
 public:
  void fail(common::InputFailure failure, const platform::Diagnostic&) override {
    throw InputStopped{failure};
  }
};

// Aborts with the rule that was broken; libFuzzer saves the input.
[[noreturn]] void ruleBroken(const char* rule, const char* file, int line);

}  // namespace fuzzing

#define FUZZ_EXPECT(rule) \
  ((rule) ? static_cast<void>(0) : ::fuzzing::ruleBroken(#rule, __FILE__, __LINE__))
