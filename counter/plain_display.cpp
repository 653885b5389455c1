#include "counter/plain_display.h"

#include <cstdio>

namespace counter {

void PlainDisplay::consoleOutput(std::string_view bytes, bool toErrorStream) {
  std::FILE* stream = toErrorStream ? stderr : stdout;
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::fflush(stream);
}

}  // namespace counter
