// Fuzz target: PCBOARD.DAT, whose 31st physical line names CNAMES.@@@.
#include "common/pcboard_inputs.h"
#include "common/text.h"
#include "tests/fuzz/scratch_board.h"

using fuzzing::ScratchBoard;

namespace {

// Line 31 counted by LF bytes, as a binary read meets them.
std::string expectedPath(std::string_view input) {
  size_t start = 0;
  for (int line = 1; start < input.size(); ++line) {
    size_t lf = input.find('\n', start);
    size_t end = lf == std::string_view::npos ? input.size() : lf + 1;
    if (line == 31)
      return common::upperCased(common::trimmed(input.substr(start, end - start)) + ".@@@");
    start = end;
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ScratchBoard& board = ScratchBoard::get();
  std::string_view input = fuzzing::bytesOf(data, size);
  board.put("C:\\PCB\\PCBOARD.DAT", input);
  fuzzing::StopOnFailure stop;
  std::string path = common::findConferenceFile(board.drives(), "C:\\PCB\\PCBOARD.DAT", stop);
  FUZZ_EXPECT(path == expectedPath(input));
  return 0;
}
