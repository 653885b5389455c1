// Fuzz target: a conference's DIR.LST and the fields cut from its records.
#include <cstring>

#include "common/pcboard_inputs.h"
#include "tests/fuzz/scratch_board.h"

using common::InputFailure;
using common::kDirListRecordSize;
using fuzzing::ScratchBoard;

namespace {

// A cut field fits its width, holds no NUL, and ends in a byte of 0x21 or above, so trailing
// spaces and control bytes are gone.
void expectField(std::string_view field, size_t width) {
  FUZZ_EXPECT(field.size() <= width);
  FUZZ_EXPECT(field.find('\0') == std::string_view::npos);
  FUZZ_EXPECT(field.empty() || static_cast<unsigned char>(field.back()) >= 0x21);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ScratchBoard& board = ScratchBoard::get();
  board.put("C:\\PCB\\DIR.LST", fuzzing::bytesOf(data, size));
  fuzzing::StopOnFailure stop;
  try {
    common::DirectoryList list =
        common::loadDirectoryList(board.drives(), "C:\\PCB\\DIR.LST", stop);
    // There is one entry per whole record, and a partial record at the end is dropped. Each
    // entry's bytes are the record's own bytes, unchanged.
    FUZZ_EXPECT(list.size() == size / kDirListRecordSize);
    for (size_t i = 0; i < list.size(); ++i) {
      FUZZ_EXPECT(std::memcmp(list[i].bytes, data + i * kDirListRecordSize, kDirListRecordSize) ==
                  0);
      common::DirectoryFields fields = common::directoryFields(list[i]);
      expectField(fields.dirPath, 30);
      expectField(fields.dirDescription, 35);
    }
  } catch (const fuzzing::InputStopped& stopped) {
    // Too many directories is the only failure the loader may report.
    FUZZ_EXPECT(stopped.failure == InputFailure::TooManyDirectories);
    FUZZ_EXPECT(size / kDirListRecordSize > common::kMaxDirectories);
  }
  return 0;
}
