// Fuzz target: Prepix's header skip. The pure skip over the text is checked
// against the companion file that prepareDir writes from the same DIR file.
#include "preparer/console.h"
#include "preparer/header_skip.h"
#include "preparer/prepare_dir.h"
#include "tests/fuzz/scratch_board.h"
#include "tests/support/string_console.h"

using fuzzing::ScratchBoard;

namespace {

// The DIR file as a DOS text read delivers it.
std::string asTextRead(std::string_view input) {
  std::string text;
  for (char c : input) {
    if (c == 0x1A) break;
    if (c != '\r') text += c;
  }
  return text;
}

std::string withCrLf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ScratchBoard& board = ScratchBoard::get();
  std::string_view input = fuzzing::bytesOf(data, size);
  std::string text = asTextRead(input);

  preparer::PreparedText prepared = preparer::prepareLines(text);
  FUZZ_EXPECT(prepared.body.size() <= text.size());
  FUZZ_EXPECT(text.compare(text.size() - prepared.body.size(), std::string::npos, prepared.body) ==
              0);
  size_t bodyStart = text.size() - prepared.body.size();
  FUZZ_EXPECT(prepared.body.empty() || bodyStart == 0 || text[bodyStart - 1] == '\n');
  FUZZ_EXPECT(prepared.skipEnded || prepared.body.empty());

  board.put("C:\\PCB\\DIR1", input);
  testing_util::StringConsole console;
  preparer::prepareDir(board.drives(), "C:\\PCB\\DIR1", "C:\\PCB\\$_$.$$$", console);
  std::string companion = board.contents("C:\\PCB\\DIR1.TLX");
  FUZZ_EXPECT(companion == withCrLf(preparer::includeLineFor("C:\\PCB\\DIR1") + prepared.body));
  FUZZ_EXPECT(console.outText.empty() != prepared.skipEnded);
  return 0;
}
