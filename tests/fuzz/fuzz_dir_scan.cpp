// Fuzz target: the line loop over a DIR file with its counting, cleaning,
// strip strings and Kb sizes, writing into a combined list file. The first
// bytes choose the strip list and a small buffer's size; the rest is the DIR
// file.
#include <algorithm>

#include "common/strip_list.h"
#include "counter/scan/directory_scan.h"
#include "platform/dos_file.h"
#include "tests/fuzz/input_parts.h"
#include "tests/fuzz/scratch_board.h"

using fuzzing::ScratchBoard;
using platform::DosFile;
using platform::OpenMode;

namespace {

class CountingProgress : public counter::Progress {
 public:
  void showConference(std::string_view) override {}
  void showDirectory(int, std::string_view) override {}
  void showFileProgress(int64_t fileCount, int64_t) override {
    FUZZ_EXPECT(fileCount == calls + 1);
    ++calls;
  }
  int64_t calls = 0;
};

common::StripList stripListFrom(fuzzing::InputParts& parts) {
  common::StripList strip;
  strip.present = parts.takeFlag();
  int count = parts.takeInRange(0, 3);
  for (int i = 0; i < count; ++i) {
    std::string s = parts.takeString(19);
    if (!s.empty()) strip.strings.push_back(s);
  }
  return strip;
}

struct Lines {
  int64_t entries = 0;         // lines that open a file entry
  int64_t copiedLineEnds = 0;  // LF bytes of the lines that are not '%' lines
};

// Counted without the scan's own helpers.
Lines linesOf(std::string_view dir) {
  static constexpr std::string_view kNoEntry = "%*?;,=+<>|/[]\"";
  Lines lines;
  size_t start = 0;
  while (start < dir.size()) {
    size_t lf = dir.find('\n', start);
    size_t end = lf == std::string_view::npos ? dir.size() : lf + 1;
    unsigned char first = static_cast<unsigned char>(dir[start]);
    if (first >= 0x21 && first <= 0x7E && kNoEntry.find(static_cast<char>(first)) == kNoEntry.npos)
      ++lines.entries;
    if (first != '%' && lf != std::string_view::npos) ++lines.copiedLineEnds;
    start = end;
  }
  return lines;
}

counter::ScanTotals scan(const ScratchBoard& board, const common::StripList* strip,
                         int64_t* bytesWritten,
                         size_t bufferSize = counter::ScanBuffer::kDefaultSize) {
  auto dirFile = DosFile::open(board.drives(), "C:\\PCB\\DIR1", OpenMode::ReadBinary);
  FUZZ_EXPECT(dirFile.has_value());
  CountingProgress progress;
  counter::ScanBuffer buffer(bufferSize);
  counter::ScanTotals totals;
  if (strip) {
    auto list = DosFile::open(board.drives(), "C:\\PCB\\LIST", OpenMode::WriteBinary);
    FUZZ_EXPECT(list.has_value());
    counter::CombinedListSink sink(*list, *strip);
    totals = counter::scanLines(*dirFile, progress, &sink, buffer);
    FUZZ_EXPECT(list->close());
    *bytesWritten = sink.bytesSincePlaceholder;
  } else {
    totals = counter::scanLines(*dirFile, progress, nullptr, buffer);
  }
  FUZZ_EXPECT(!dirFile->readFailed());
  dirFile->close();
  FUZZ_EXPECT(progress.calls == totals.fileCount);
  return totals;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ScratchBoard& board = ScratchBoard::get();
  fuzzing::InputParts parts(data, size);
  common::StripList strip = stripListFrom(parts);
  size_t smallBuffer = parts.takeInRange<size_t>(counter::ScanBuffer::kMinimumSize, 300);
  std::string dir = parts.takeRest();
  board.put("C:\\PCB\\DIR1", dir);

  int64_t bytesWritten = 0;
  counter::ScanTotals withList = scan(board, &strip, &bytesWritten);
  std::string list = board.contents("C:\\PCB\\LIST");
  Lines lines = linesOf(dir);
  FUZZ_EXPECT(withList.fileCount == lines.entries);
  FUZZ_EXPECT(static_cast<int64_t>(list.size()) == bytesWritten);
  FUZZ_EXPECT(list.size() <= dir.size());  // cleaning never lengthens a line
  if (!strip.present || strip.strings.empty())
    FUZZ_EXPECT(std::count(list.begin(), list.end(), '\n') == lines.copiedLineEnds);

  // A small buffer cuts lines anywhere: the same list and counts.
  int64_t smallBytes = 0;
  counter::ScanTotals small = scan(board, &strip, &smallBytes, smallBuffer);
  FUZZ_EXPECT(board.contents("C:\\PCB\\LIST") == list);
  FUZZ_EXPECT(small.fileCount == withList.fileCount && small.kbTotal == withList.kbTotal);

  // Counting does not depend on the list.
  counter::ScanTotals withoutList = scan(board, nullptr, nullptr);
  FUZZ_EXPECT(withoutList.fileCount == withList.fileCount);
  FUZZ_EXPECT(withoutList.kbTotal == withList.kbTotal);
  return 0;
}
