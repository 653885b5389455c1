// The scan of one DIR file: file entries counted with their Kb, and the
// cleaned lines appended to the combined list behind the directory's
// placeholder. One sequential read per file through a fixed buffer; no
// allocation per line, and none that grows with a line.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/strip_list.h"
#include "counter/display.h"
#include "platform/dos_file.h"

namespace counter {

// Tallix's rule for a file entry (prepix has a stricter one of its own,
// preparer::isPrepixFileEntry): the line's first byte printable, and none
// of % * ? ; , = + < > | / [ ] " (nor a blank).
bool isTallixFileEntry(std::string_view line);

// The size of a file entry: the leading sign and digits of its second
// blank-separated token; 0 when there is none. Saturates instead of wrapping.
// The whole line as one piece for SizeReader.
int64_t fileEntrySize(std::string_view line);

// Removes PCBoard colour codes (@X and two bytes, the first not a blank) and
// turns "| " into two blanks, from `start` on, in a piece of a line. Copies
// the piece to `out` (which may be piece.data() itself) and returns the
// cleaned length. Bytes before `start` are copied unchanged; a code never
// takes a CR or LF with it. Unless `lineEnds` (the piece is the line's last),
// it stops before a '@' or '|' whose fate depends on bytes beyond the piece
// (at most its last three bytes), setting `consumed` to the bytes used; those
// bytes begin the next piece.
size_t cleanPiece(std::string_view piece, size_t start, bool lineEnds, char* out, size_t& consumed);

// cleanPiece over a whole line.
size_t cleanLine(std::string_view line, size_t start, char* out);

// The size of a file entry read from pieces of the line, fed in order.
class SizeReader {
 public:
  void feed(std::string_view piece);
  int64_t value() const;

 private:
  enum class State { LeadingSpace, Name, Gap, Sign, Digits, Done };
  // The sign (in state Sign) and the digits from p on.
  const char* number(const char* p, const char* end);
  State state_ = State::LeadingSpace;
  bool negative_ = false;
  int64_t value_ = 0;
};

// Where cleaning starts: byte 0 for lines opening with a blank, '|' or LF,
// byte 33 (after the name, size and date columns) for all others.
size_t cleaningStart(std::string_view line);

// Adds without wrapping: hostile sizes saturate at the largest value.
int64_t saturatingAdd(int64_t a, int64_t b);

struct ScanTotals {
  int64_t fileCount = 0;
  int64_t kbTotal = 0;
};

// The strip-string test over a line that arrives in pieces: a string found
// anywhere in the whole line, also across pieces.
class StripSearch {
 public:
  explicit StripSearch(const common::StripList& strip);
  void feed(std::string_view piece);
  bool matched() const { return matched_; }

 private:
  const common::StripList& strip_;
  size_t keep_ = 0;     // bytes a match can reach back into earlier pieces
  std::string tail_;    // the last `keep_` bytes fed
  std::string joined_;  // tail_ and the start of a piece, searched together
  bool matched_ = false;
};

// Appends cleaned lines to the combined list, counting the bytes it adds.
// Pieces that cleaning leaves as they are gather into one span of the
// reader's buffer and go to the list in one write.
class CombinedListSink {
 public:
  CombinedListSink(platform::DosFile& list, const common::StripList& strip)
      : list_(list), strip_(strip) {}
  CombinedListSink(const CombinedListSink&) = delete;
  CombinedListSink& operator=(const CombinedListSink&) = delete;

  // A piece of a line, cleaned from `start` on (cleanPiece), told whether a
  // '@' or '|' lies there (`marked`; without one the piece is copied as it
  // is). A `whole` line is tested against the strip strings here; the pieces
  // of a longer line were tested before the first was given. Returns the
  // bytes used. The piece must stay where it is until flushPending().
  size_t addPiece(std::string_view piece, size_t start, bool lineEnds, bool marked, bool whole);
  // Writes the gathered span out, before the reader's buffer changes.
  void flushPending();
  // The reader's buffer holds [begin, end) until the next call (nullptr: no
  // window). Strip strings are then searched once over the window, not once
  // a line.
  void setWindow(const char* begin, const char* end);
  const common::StripList& strip() const { return strip_; }
  int64_t bytesSincePlaceholder = 0;

 private:
  platform::DosFile& list_;
  const common::StripList& strip_;
  bool heldBack(std::string_view plainLine);
  const char* pending_ = nullptr;
  size_t pendingSize_ = 0;
  const char* windowBegin_ = nullptr;
  const char* windowEnd_ = nullptr;
  // Per strip string: its next occurrence in the window, windowEnd_ when
  // none, nullptr when not yet searched.
  std::array<const char*, common::kMaxStripStrings> nextMatch_{};
};

// The fixed buffer a scan reads DIR files through, reused for every file. A
// line longer than the buffer is handled in pieces, so memory never grows
// with the lines.
class ScanBuffer {
 public:
  static constexpr size_t kDefaultSize = 128 * 1024;
  static constexpr size_t kMinimumSize = 64;  // the 33 columns and a code's lookahead
  explicit ScanBuffer(size_t size = kDefaultSize);
  char* data() const { return data_.get(); }
  size_t size() const { return size_; }
  // Doubles the buffer, keeping its bytes: only for a long line that must be
  // held whole because its file cannot be read twice (a pipe).
  void grow();

 private:
  std::unique_ptr<char[]> data_;
  size_t size_;
};

// A line of a DIR file as the scan read and counted it, parsed once for
// every listener: none of them parses the line again.
struct ScannedLine {
  // As read, its line end included; of a line longer than the scan's
  // buffer, the buffer-full it begins with (its name, size, date and the
  // start of its description).
  std::string_view text;
  bool isEntry = false;  // a file entry: counted
  int64_t size = 0;      // an entry's size, as counted
  // The first three blank-separated words (name, size, date on an entry
  // written by hand); empty where the line has fewer.
  std::array<std::string_view, 3> words;
  // The bytes of PCBoard's columns, as far as the line has them: the name
  // 0 to 11, the date 23 to 30, the description from 33.
  std::string_view column(size_t at, size_t size = std::string_view::npos) const {
    return at < text.size() ? text.substr(at, size) : std::string_view();
  }
};

// The scan's parse of one line, as the listeners get it.
ScannedLine scannedLine(std::string_view text);

// A listener to the lines of a directory's DIR file: the new-files list, the
// web library and the audit.
class LineListener {
 public:
  virtual ~LineListener() = default;
  virtual void onLine(const ScannedLine& line) = 0;
};

// Hands every line to each listener in turn.
class LineListeners : public LineListener {
 public:
  void add(LineListener& listener) { listeners_.push_back(&listener); }
  bool empty() const { return listeners_.empty(); }
  void clear() { listeners_.clear(); }
  void onLine(const ScannedLine& line) override {
    for (LineListener* l : listeners_) l->onLine(line);
  }

 private:
  std::vector<LineListener*> listeners_;
};

// Reads the open DIR file to its end. Every line goes one way: in pieces
// that end at its LF or the buffer's end, a line that fits being one piece.
// With a sink, every line but '%' lines is cleaned and, unless a strip string
// holds it back, appended to the list. With a listener, every line goes
// to it too once counted (ScannedLine); a line longer than the buffer, which
// is never held whole, by the buffer-full it begins with.
ScanTotals scanLines(platform::DosFile& dirFile, Progress& progress, CombinedListSink* sink,
                     ScanBuffer& buffer, LineListener* listener = nullptr);
ScanTotals scanLines(platform::DosFile& dirFile, Progress& progress, CombinedListSink* sink,
                     LineListener* listener = nullptr);

}  // namespace counter
