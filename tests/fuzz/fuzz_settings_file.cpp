// Fuzz target: TALLIX.INI. Beside memory safety: a refusal names a line of
// the file, and settings taken whole are consistent (a new-files list always
// has its path).
#include <algorithm>

#include "common/settings_file.h"
#include "tests/fuzz/scratch_board.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzzing::bytesOf(data, size);
  common::SettingsResult r = common::parseSettings(input);
  if (r.problem) {
    long lines = std::count(input.begin(), input.end(), '\n') + 1;
    FUZZ_EXPECT(r.problem->line >= 1 && r.problem->line <= lines);
    FUZZ_EXPECT(!r.problem->message.empty());
  } else {
    FUZZ_EXPECT(!r.settings.newFiles.on() || !r.settings.newFiles.listPath.empty());
    common::describeSettings(r.settings);
  }
  return 0;
}
