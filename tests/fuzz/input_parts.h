// Splits one fuzz input into the values a target needs, from the front:
// a flag is one byte (odd is true), a number in a range two bytes (low byte
// first), a string a length byte and that many bytes, and the rest is the
// rest. Plain C++, so the targets build with any compiler and their corpora
// replay in the everyday build (replay_main.cpp). An input that runs out
// gives false, the range's low end and short strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzzing {

class InputParts {
 public:
  InputParts(const uint8_t* data, size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

  bool takeFlag() { return (takeByte() & 1) != 0; }

  // A number from `low` to `high`, both included.
  template <typename T>
  T takeInRange(T low, T high) {
    uint64_t raw = takeByte();
    raw |= static_cast<uint64_t>(takeByte()) << 8;
    uint64_t span = static_cast<uint64_t>(high - low) + 1;
    return static_cast<T>(low + static_cast<T>(raw % span));
  }

  // At most `maxSize` bytes.
  std::string takeString(size_t maxSize) {
    size_t size = takeByte() % (maxSize + 1);
    std::string s(rest_.substr(0, size));
    rest_.remove_prefix(s.size());
    return s;
  }

  std::string takeRest() {
    std::string s(rest_);
    rest_ = {};
    return s;
  }

 private:
  uint8_t takeByte() {
    if (rest_.empty()) return 0;
    auto byte = static_cast<uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return byte;
  }

  std::string_view rest_;
};

}  // namespace fuzzing
