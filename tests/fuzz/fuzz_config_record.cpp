// Fuzz target: TALLIX.CFG, read byte for byte as Tallix reads it and as DOS
// text as Prepix reads it, then the PCBoard directory it names used as a path.
#include <array>
#include <cstring>

#include "common/config_record.h"
#include "common/strip_list.h"
#include "platform/dos_file.h"
#include "tests/fuzz/scratch_board.h"

using common::ConfigRecord;
using fuzzing::ScratchBoard;

namespace {

void expectNormalised(std::string_view dir) {
  FUZZ_EXPECT(dir.size() <= common::kPcboardDir.width);
  FUZZ_EXPECT(dir.empty() || static_cast<unsigned char>(dir.back()) >= 0x21);
  for (char c : dir) FUZZ_EXPECT(!(c >= 'a' && c <= 'z'));
}

void expectFieldsFit(const ConfigRecord& record) {
  for (const auto& f : {common::kPcboardDir, common::kMenuTitle, common::kListFilePath,
                        common::kArchivePath, common::kArchiverName}) {
    std::string_view text = record.field(f);
    FUZZ_EXPECT(text.size() <= f.width);
    FUZZ_EXPECT(text.find('\0') == std::string_view::npos);
  }
  for (int i = 0; i < common::kColourFieldCount; ++i)
    FUZZ_EXPECT(record.colour(common::kFirstColourOffset + 5 * static_cast<size_t>(i)).size() <=
                common::kColourFieldWidth);
}

// Normalising again changes nothing.
void expectIdempotent(const ConfigRecord& record) {
  ConfigRecord again = record;
  FUZZ_EXPECT(common::normalisePcboardDir(again) == record.pcboardDir());
  FUZZ_EXPECT(again.bytes() == record.bytes());
}

// Prepix: as much of 256 bytes as a text read delivers.
ConfigRecord readAsText(const platform::DosDrives& drives) {
  auto file = platform::DosFile::open(drives, "C:\\TALLIX.CFG", platform::OpenMode::ReadText);
  FUZZ_EXPECT(file.has_value());
  std::array<char, common::kConfigRecordSize> bytes{};
  size_t got = file->read(bytes.data(), bytes.size());
  file->close();
  FUZZ_EXPECT(got <= bytes.size());
  for (size_t i = 0; i < got; ++i) FUZZ_EXPECT(bytes[i] != '\r' && bytes[i] != 0x1A);
  ConfigRecord record = ConfigRecord::fromBytes(std::string_view(bytes.data(), got));
  common::normalisePcboardDir(record);
  return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ScratchBoard& board = ScratchBoard::get();
  std::string_view input = fuzzing::bytesOf(data, size);
  board.put("C:\\TALLIX.CFG", input);
  fuzzing::StopOnFailure stop;
  try {
    ConfigRecord record = common::readConfiguration(board.drives(), stop, "C:\\TALLIX.CFG");
    FUZZ_EXPECT(size >= common::kConfigRecordSize);
    // Every byte outside the PCBoard directory is kept as it was.
    FUZZ_EXPECT(std::memcmp(record.bytes().data() + common::kMenuTitle.offset,
                            data + common::kMenuTitle.offset,
                            common::kConfigRecordSize - common::kMenuTitle.offset) == 0);
    expectNormalised(record.pcboardDir());
    expectFieldsFit(record);
    expectIdempotent(record);
    // The directory, whatever it holds, is only ever a path to look in.
    common::StripList strip = common::readStripList(board.drives(), record.pcboardDir());
    FUZZ_EXPECT(static_cast<int>(strip.strings.size()) <= common::kMaxStripStrings);
  } catch (const fuzzing::InputStopped& stopped) {
    FUZZ_EXPECT(size < common::kConfigRecordSize);
    FUZZ_EXPECT(stopped.failure == common::InputFailure::ConfigRead);
  }

  ConfigRecord prepix = readAsText(board.drives());
  expectNormalised(prepix.pcboardDir());
  expectFieldsFit(prepix);
  expectIdempotent(prepix);
  return 0;
}
