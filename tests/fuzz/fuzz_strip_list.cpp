// Fuzz target: STRIPIT.CFG. Beside memory safety, the strings read must be
// exactly the first 20 non-empty lines of the DOS text.
#include <vector>

#include "common/strip_list.h"
#include "tests/fuzz/scratch_board.h"

using fuzzing::ScratchBoard;

namespace {

// The file as a DOS text read sees it, cut into its non-empty lines.
std::vector<std::string> expectedStrings(std::string_view input) {
  std::string text;
  for (char c : input) {
    if (c == 0x1A) break;
    if (c != '\r') text += c;
  }
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size() && static_cast<int>(lines.size()) < common::kMaxStripStrings) {
    size_t lf = text.find('\n', start);
    size_t end = lf == std::string::npos ? text.size() : lf;
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ScratchBoard& board = ScratchBoard::get();
  std::string_view input = fuzzing::bytesOf(data, size);
  board.put("C:\\PCB\\STRIPIT.CFG", input);
  common::StripList strip = common::readStripList(board.drives(), "C:\\PCB");
  FUZZ_EXPECT(strip.present);
  FUZZ_EXPECT(strip.strings == expectedStrings(input));
  for (const auto& s : strip.strings) FUZZ_EXPECT(strip.matches(s));
  strip.matches(input);
  return 0;
}
