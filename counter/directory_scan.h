// The scan of one DIR file: file entries counted with their Kb, and the
// cleaned lines appended to the combined list behind the directory's
// placeholder. One sequential read per file; no allocation per line.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/strip_list.h"
#include "counter/display.h"
#include "platform/dos_file.h"

namespace counter {

// True when the line's first byte opens a file entry: printable, and none of
// % * ? ; , = + < > | / [ ] " (nor a blank).
bool isFileEntry(std::string_view line);

// The size of a file entry: the leading sign and digits of its second
// blank-separated token; 0 when there is none. Saturates instead of wrapping.
int64_t fileEntrySize(std::string_view line);

// Removes PCBoard colour codes (@X and two bytes, the first not a blank) and
// turns "| " into two blanks, from `start` on. Copies `line` to `out` (which
// may be line.data() itself) and returns the cleaned length. Bytes before
// `start` are copied unchanged; a code never takes a CR or LF with it.
size_t cleanLine(std::string_view line, size_t start, char* out);

// Where cleaning starts: byte 0 for lines opening with a blank, '|' or LF,
// byte 33 (after the name, size and date columns) for all others.
size_t cleaningStart(std::string_view line);

// Adds without wrapping: hostile sizes saturate at the largest value.
int64_t saturatingAdd(int64_t a, int64_t b);

struct ScanTotals {
  int64_t fileCount = 0;
  int64_t kbTotal = 0;
};

// Appends cleaned lines to the combined list, counting the bytes it adds.
class CombinedListSink {
 public:
  CombinedListSink(platform::DosFile& list, const common::StripList& strip)
      : list_(list), strip_(strip) {}
  void addLine(std::string_view line);
  int64_t bytesSincePlaceholder = 0;

 private:
  platform::DosFile& list_;
  const common::StripList& strip_;
};

// Sees every line the scan reads, as read: the new-files list and the web
// library gather their entries through it (file_library.h).
class LineObserver {
 public:
  virtual ~LineObserver() = default;
  virtual void onLine(std::string_view line) = 0;
};

// Reads the open DIR file to its end. With a sink, every line but '%' lines
// is cleaned and, unless a strip string holds it back, appended to the list.
// With an observer, every line is shown to it too.
ScanTotals scanLines(platform::DosFile& dirFile, Progress& progress, CombinedListSink* sink,
                     LineObserver* observer = nullptr);

}  // namespace counter
