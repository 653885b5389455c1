// Fuzz target: TALLIX.INI. Beside memory safety: a refusal names a line of
// the file, and settings taken whole are consistent (a new-files list always
// has its path).
#include <string_view>

#include "common/settings_file.h"
#include "tests/fuzz/scratch_board.h"

namespace {

// Lines as TALLIX.INI counts them: each ends in CR LF, LF or a lone CR.
long linesIn(std::string_view input) {
  long lines = 1;
  for (size_t i = 0; i < input.size(); ++i) {
    bool crLf = input[i] == '\r' && i + 1 < input.size() && input[i + 1] == '\n';
    if (input[i] == '\n' || (input[i] == '\r' && !crLf)) ++lines;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzzing::bytesOf(data, size);
  common::SettingsResult r = common::parseSettings(input);
  if (r.problem) {
    FUZZ_EXPECT(r.problem->line >= 1 && r.problem->line <= linesIn(input));
    FUZZ_EXPECT(!r.problem->message.empty());
  } else {
    FUZZ_EXPECT(!r.settings.newFiles.on() || !r.settings.newFiles.listPath.empty());
    common::describeSettings(r.settings);
  }
  return 0;
}
