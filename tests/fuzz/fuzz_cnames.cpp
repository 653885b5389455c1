// Fuzz target: CNAMES.@@@, the 2-byte record size and the conference records.
#include <set>

#include "common/pcboard_inputs.h"
#include "platform/dos_drives.h"
#include "tests/fuzz/scratch_board.h"

using common::InputFailure;
using fuzzing::ScratchBoard;

namespace {

// The record size is the first two bytes, low byte first, read as a signed 16-bit number: 0x00
// 0x80 gives -32768. The input must hold at least two bytes.
int recordSizeOf(std::string_view input) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(input[i]); };
  return static_cast<int16_t>(byte(0) | (byte(1) << 8));
}

void expectTable(const common::ConferenceTable& table, std::string_view input) {
  FUZZ_EXPECT(input.size() >= 2);
  int recordSize = recordSizeOf(input);
  FUZZ_EXPECT(recordSize >= static_cast<int>(common::kConferenceRecordSize));
  // Only whole records count, and trailing bytes are ignored. With record size 300 and 2 + 905
  // bytes of input, count is 3.
  size_t count = (input.size() - 2) / static_cast<size_t>(recordSize);
  FUZZ_EXPECT(table.size() <= count);
  std::set<std::string> menus;
  size_t record = 0;  // entries come in file order, each from a record of its own
  for (const auto& entry : table) {
    FUZZ_EXPECT(!entry.menuFilePath.empty() && entry.menuFilePath.size() <= 29);
    FUZZ_EXPECT(entry.dirListPath.size() <= 33);
    FUZZ_EXPECT(entry.conferenceName.size() <= 14);
    // Two entries may not share a menu file, even when the names differ only in the way
    // foldDosName folds them.
    FUZZ_EXPECT(menus.insert(platform::foldDosName(entry.menuFilePath)).second);
    // The search runs forward only, so entries must follow file order, and each entry must match a
    // record after the previous entry's. Records in between are ones the loader left out. Only the
    // first kConferenceRecordSize bytes of each record are parsed.
    while (record < count &&
           common::conferenceEntryFrom(
               input.substr(2 + record * recordSize, common::kConferenceRecordSize))
                   .menuFilePath != entry.menuFilePath)
      ++record;
    FUZZ_EXPECT(record < count);
    ++record;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ScratchBoard& board = ScratchBoard::get();
  std::string_view input = fuzzing::bytesOf(data, size);
  board.put("C:\\PCB\\CNAMES.@@@", input);
  fuzzing::StopOnFailure stop;
  try {
    common::ConferenceTable table =
        common::loadConferenceTable(board.drives(), "C:\\PCB\\CNAMES.@@@", stop);
    expectTable(table, input);
  } catch (const fuzzing::InputStopped& stopped) {
    // A record-size failure is only expected for a file under two bytes or a size below the
    // minimum record.
    if (stopped.failure == InputFailure::ConferenceRecordSize)
      FUZZ_EXPECT(size < 2 ||
                  recordSizeOf(input) < static_cast<int>(common::kConferenceRecordSize));
    else if (stopped.failure == InputFailure::TooManyConferences)
      FUZZ_EXPECT((size - 2) / static_cast<size_t>(recordSizeOf(input)) > common::kMaxConferences);
    else
      FUZZ_EXPECT(!"a readable file fails only on its record size or count");
  }
  return 0;
}
