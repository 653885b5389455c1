#include "counter/directory_scan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#if defined(__AVX2__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace counter {
namespace {

// Blank, tab, LF, VT, FF, CR: the blank and the run from 0x09 to 0x0D.
bool isScanfSpace(char c) {
  return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t';
}

bool isDigit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

// Every line is classified, so by a table rather than a search.
constexpr std::array<bool, 256> kEntryStart = [] {
  std::array<bool, 256> table{};
  for (int c = 0x21; c <= 0x7E; ++c) table[c] = true;
  for (char c : std::string_view("%*?;,=+<>|/[]\"")) table[static_cast<unsigned char>(c)] = false;
  return table;
}();

// The scans below look at eight bytes at a time (sixteen where SSE2 is
// there): lines are mostly plain text. In a word, the lowest byte marked by
// ((x - kOnes * c) & ~x & kHighs) is the first byte below c, and the lowest
// zero byte of x ^ (kOnes * c) is the first byte equal to c; the marks above
// the lowest may be false, so only the lowest is used.
constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;

uint64_t load8(const char* p) {
  uint64_t x;
  std::memcpy(&x, p, 8);
  return x;
}

// The position of the lowest non-zero byte.
size_t firstMarked(uint64_t marks) { return static_cast<size_t>(__builtin_ctzll(marks)) / 8; }

// The file name's end: the first whitespace byte. All whitespace lies below
// 0x21, so words are skipped until one holds such a byte.
const char* skipToken(const char* p, const char* end) {
  while (end - p >= 8) {
    uint64_t x = load8(p);
    uint64_t low = (x - kOnes * 0x21) & ~x & kHighs;
    if (low == 0) {
      p += 8;
      continue;
    }
    p += firstMarked(low);
    if (isScanfSpace(*p)) return p;
    ++p;  // a control byte that is not whitespace belongs to the name
  }
  while (p < end && !isScanfSpace(*p)) ++p;
  return p;
}

// Past the whitespace at p: runs of blanks a word at a time.
const char* skipSpace(const char* p, const char* end) {
  while (end - p >= 8) {
    uint64_t other = load8(p) ^ (kOnes * ' ');  // zero bytes are blanks
    if (other == 0) {
      p += 8;
      continue;
    }
    p += firstMarked(other);
    if (!isScanfSpace(*p)) return p;
    ++p;  // tab, LF, VT, FF or CR: whitespace too
  }
  while (p < end && isScanfSpace(*p)) ++p;
  return p;
}

// The number of bytes before the first '@' or '|' (the bytes cleaning must
// look at), or n when there is none.
size_t plainLength(const char* in, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i at = _mm_set1_epi8('@'), bar = _mm_set1_epi8('|');
  for (; i + 16 <= n; i += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    unsigned marks = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, at), _mm_cmpeq_epi8(x, bar))));
    if (marks != 0) return i + static_cast<size_t>(__builtin_ctz(marks));
  }
#endif
  for (; i + 8 <= n; i += 8) {
    uint64_t x = load8(in + i);
    uint64_t at = x ^ (kOnes * '@'), bar = x ^ (kOnes * '|');
    uint64_t marks = ((at - kOnes) & ~at & kHighs) | ((bar - kOnes) & ~bar & kHighs);
    if (marks != 0) return i + firstMarked(marks);
  }
  while (i < n && in[i] != '@' && in[i] != '|') ++i;
  return i;
}

// One line's extent and whether cleaning can change it, in one pass: the
// first LF from p on, and whether a '@' or '|' lies before it at or after
// `start`. Lines are short, so this runs inline rather than as memchr and a
// second search.
struct LineExtent {
  size_t length;  // up to and with the LF; n when there is none
  bool ended;     // an LF was found
  bool marked;    // a byte cleaning must look at lies in [start, length)
};

// Blocks of bytes looked at together by lineExtent: for block p, bit i of
// `lf` says byte i is an LF, of `marks` (when wanted) that it is '@' or '|'.
#if defined(__AVX2__)
constexpr size_t kBlock = 32;
template <bool kMarks>
inline void blockMasks(const char* p, uint64_t& lf, uint64_t& marks) {
  __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  auto is = [&x](char c) { return _mm256_cmpeq_epi8(x, _mm256_set1_epi8(c)); };
  lf = static_cast<uint32_t>(_mm256_movemask_epi8(is('\n')));
  if constexpr (kMarks)
    marks = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(is('@'), is('|'))));
}
// Bit i: byte i of the 32 at p is whitespace (blank, or 0x09 to 0x0D).
inline uint32_t spaceMask32(const char* p) {
  __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  __m256i control = _mm256_sub_epi8(x, _mm256_set1_epi8('\t'));
  __m256i space = _mm256_or_si256(
      _mm256_cmpeq_epi8(x, _mm256_set1_epi8(' ')),
      _mm256_cmpeq_epi8(_mm256_min_epu8(control, _mm256_set1_epi8('\r' - '\t')), control));
  return static_cast<uint32_t>(_mm256_movemask_epi8(space));
}
#elif defined(__SSE2__)
constexpr size_t kBlock = 16;
template <bool kMarks>
inline void blockMasks(const char* p, uint64_t& lf, uint64_t& marks) {
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  auto is = [&x](char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); };
  lf = static_cast<unsigned>(_mm_movemask_epi8(is('\n')));
  if constexpr (kMarks)
    marks = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(is('@'), is('|'))));
}
inline uint32_t spaceMask16(const char* p) {
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i control = _mm_sub_epi8(x, _mm_set1_epi8('\t'));
  __m128i space =
      _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')),
                   _mm_cmpeq_epi8(_mm_min_epu8(control, _mm_set1_epi8('\r' - '\t')), control));
  return static_cast<unsigned>(_mm_movemask_epi8(space));
}
inline uint32_t spaceMask32(const char* p) { return spaceMask16(p) | spaceMask16(p + 16) << 16; }
#else
constexpr size_t kBlock = 0;  // byte by byte only
template <bool kMarks>
inline void blockMasks(const char*, uint64_t& lf, uint64_t& marks) {
  lf = marks = 0;
}
#endif

#if defined(__SSE2__)
// Bit i: byte i of the 64 at p is an LF (blocks side by side, for the count
// alone, where lines are looked for a buffer at a time).
inline uint64_t lineEnds64(const char* p) {
  static_assert(64 % kBlock == 0);
  uint64_t ends = 0;
  for (size_t k = 0; k < 64; k += kBlock) {
    uint64_t lf, marks = 0;
    blockMasks<false>(p + k, lf, marks);
    ends |= lf << k;
  }
  return ends;
}
#endif

// The marks of the block at `blockStart` that lie at or after `start`.
inline uint64_t marksFrom(uint64_t marks, size_t blockStart, size_t start) {
  if (blockStart >= start) return marks;
  size_t skip = start - blockStart;
  return skip >= 64 ? 0 : marks & (~uint64_t{0} << skip);
}

// Without kMarks, `marked` is left false: nothing is cleaned.
template <bool kMarks>
inline LineExtent lineExtent(const char* p, size_t n, size_t start) {
  size_t i = 0;
  bool marked = false;
  if constexpr (kBlock > 0) {
    for (; i + kBlock <= n; i += kBlock) {
      uint64_t lf, marks = 0;
      blockMasks<kMarks>(p + i, lf, marks);
      marks = marksFrom(marks, i, start);
      if (lf != 0) {
        size_t k = static_cast<size_t>(__builtin_ctzll(lf));
        marked = marked || (marks & ((uint64_t{1} << k) - 1)) != 0;
        return {i + k + 1, true, marked};
      }
      marked = marked || marks != 0;
    }
  }
  for (; i < n; ++i) {
    char c = p[i];
    if (c == '\n') return {i + 1, true, marked};
    marked = marked || (kMarks && i >= start && (c == '@' || c == '|'));
  }
  return {n, false, marked};
}

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// Adds the decimal digits from p on to `value`, saturating; returns where
// they end. Below 10^17 another digit cannot overflow, so only long numbers
// pay for the check.
const char* addDigits(const char* p, const char* end, int64_t& value) {
  constexpr int64_t kSafe = 100'000'000'000'000'000LL;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  int64_t v = value;
  for (; p < end && isDigit(*p); ++p) {
    int digit = *p - '0';
    if (v < kSafe)
      v = v * 10 + digit;
    else
      v = v > (kMax - digit) / 10 ? kMax : v * 10 + digit;
  }
  value = v;
  return p;
}

#if defined(__SSE2__)
// How many of the 16 bytes at p, from the first, are decimal digits.
inline size_t leadingDigits(const char* p) {
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Signed compares: bytes above 0x7F are negative, below '0'.
  __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('0' - 1)),
                                _mm_cmplt_epi8(x, _mm_set1_epi8('9' + 1)));
  unsigned notDigit = ~static_cast<unsigned>(_mm_movemask_epi8(digit));
  return static_cast<size_t>(__builtin_ctz(notDigit));  // bit 16 up is always set
}

// The value of the `count` (at most 8) digits at p, p having 8 bytes. The
// digits are moved to the top of a word, the bytes below standing for
// leading zeros, and combined in pairs, fours and eights.
inline int64_t eightDigits(const char* p, size_t count) {
  if (count == 0) return 0;
  unsigned shift = static_cast<unsigned>(8 * (8 - count));
  uint64_t x = (load8(p) << shift) - ((kOnes * '0') << shift);
  x = (x * 10) + (x >> 8);
  x = (((x & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
       (((x >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
      32;
  return static_cast<int64_t>(x);
}

// Where the second token (an entry's size) starts in the 32 bytes at p,
// found from one whitespace mask: past any leading whitespace, the first
// token and the gap after it. -1 when it does not start within them.
inline int secondTokenStart(const char* p) {
  uint32_t space = spaceMask32(p);
  uint32_t word = ~space;
  if (word == 0) return -1;
  uint32_t gap = space & (~uint32_t{0} << __builtin_ctz(word));
  if (gap == 0) return -1;
  uint32_t second = word & (~uint32_t{0} << __builtin_ctz(gap));
  return second == 0 ? -1 : __builtin_ctz(second);
}

// The size of a whole entry line in the common case, without SizeReader's
// states: the line 48 bytes or more, its size starting within the first 32
// with at most eight digits. -1 for any other line, which SizeReader reads.
inline int64_t commonEntrySize(std::string_view line) {
  if (line.size() < 48) return -1;
  int at = secondTokenStart(line.data());
  if (at < 0) return -1;
  const char* size = line.data() + at;
  if (!isDigit(*size)) return -1;
  size_t digits = leadingDigits(size);
  return digits <= 8 ? eightDigits(size, digits) : -1;
}
#endif

}  // namespace

bool isTallixFileEntry(std::string_view line) {
  return !line.empty() && kEntryStart[static_cast<unsigned char>(line[0])];
}

int64_t fileEntrySize(std::string_view line) {
  SizeReader size;
  size.feed(line);
  return size.value();
}

void SizeReader::feed(std::string_view piece) {
  const char* p = piece.data();
  const char* end = p + piece.size();
#if defined(__SSE2__)
  if (state_ == State::LeadingSpace && piece.size() >= 32) {
    // Most entries have their size's first byte within 32 bytes.
    if (int at = secondTokenStart(p); at >= 0) {
      state_ = State::Sign;
      p = number(p + at, end);
    }
  }
#endif
  while (p < end) {
    switch (state_) {
      case State::LeadingSpace:
        p = skipSpace(p, end);
        if (p < end) state_ = State::Name;
        break;
      case State::Name:
        p = skipToken(p, end);
        if (p < end) state_ = State::Gap;
        break;
      case State::Gap:
        p = skipSpace(p, end);
        if (p < end) state_ = State::Sign;
        break;
      case State::Sign:
      case State::Digits:
        p = number(p, end);
        break;
      case State::Done:
        return;
    }
  }
}

const char* SizeReader::number(const char* p, const char* end) {
  if (state_ == State::Sign) {
    if (*p == '+' || *p == '-') negative_ = *p++ == '-';
    state_ = State::Digits;
  }
#if defined(__SSE2__)
  if (value_ == 0 && end - p >= 16) {
    // Up to eight digits at once (the sizes of real files), so that no
    // branch depends on how many there are; leading zeros leave value_ 0.
    size_t digits = leadingDigits(p);
    if (digits <= 8) {
      value_ = eightDigits(p, digits);
      state_ = State::Done;  // a byte that is not a digit follows, in this piece
      return p + digits;
    }
  }
#endif
  p = addDigits(p, end, value_);
  if (p < end) state_ = State::Done;
  return p;
}

int64_t SizeReader::value() const {
  if (state_ < State::Sign) return 0;  // no second token
  return negative_ ? -value_ : value_;
}

int64_t saturatingAdd(int64_t a, int64_t b) {
  int64_t sum;
  if (__builtin_add_overflow(a, b, &sum))
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return sum;
}

size_t cleaningStart(std::string_view line) {
  if (line.empty()) return 0;
  char first = line[0];
  return (first == ' ' || first == '|' || first == '\n') ? 0 : 33;
}

size_t cleanLine(std::string_view line, size_t start, char* out) {
  size_t consumed = 0;
  return cleanPiece(line, start, true, out, consumed);
}

size_t cleanPiece(std::string_view piece, size_t start, bool lineEnds, char* out,
                  size_t& consumed) {
  const char* in = piece.data();
  size_t n = piece.size();
  if (start > n) start = n;
  if (out != in) std::memmove(out, in, start);
  size_t r = start, w = start;
  while (r < n) {
    size_t plain = plainLength(in + r, n - r);
    std::memmove(out + w, in + r, plain);
    r += plain;
    w += plain;
    if (r == n) break;
    char c = in[r];
    // Whether this '@' or '|' is cleaned depends on up to three bytes after
    // it; when they are still to come, the piece ends here.
    if (!lineEnds && r + (c == '|' ? 1 : 3) >= n) break;
    if (c == '|' && r + 1 < n && in[r + 1] == ' ') {
      out[w++] = ' ';
      ++r;
      continue;
    }
    if (c == '@' && r + 3 < n && (in[r + 1] == 'X' || in[r + 1] == 'x') && in[r + 2] != ' ' &&
        !isLineEnd(in[r + 2]) && !isLineEnd(in[r + 3])) {
      r += 4;  // the byte after the code is looked at like any other
      continue;
    }
    out[w++] = c;
    ++r;
  }
  consumed = r;
  return w;
}

StripSearch::StripSearch(const common::StripList& strip) : strip_(strip) {
  for (const auto& s : strip.strings) keep_ = std::max(keep_, s.empty() ? 0 : s.size() - 1);
  tail_.reserve(keep_);
  joined_.reserve(2 * keep_);
}

void StripSearch::feed(std::string_view piece) {
  if (matched_ || piece.empty()) return;
  // Matches that begin in earlier pieces end within the first keep_ bytes.
  joined_.assign(tail_);
  joined_.append(piece.substr(0, keep_));
  if (strip_.matches(joined_) || strip_.matches(piece)) {
    matched_ = true;
    return;
  }
  if (piece.size() >= keep_) {
    tail_.assign(piece.substr(piece.size() - keep_));
  } else {
    tail_.append(piece);
    tail_.erase(0, tail_.size() - std::min(tail_.size(), keep_));
  }
}

size_t CombinedListSink::addPiece(std::string_view piece, size_t start, bool lineEnds, bool marked,
                                  bool whole) {
  bool tested = whole && strip_.present;
  if (!marked) {
    // Nothing to clean: the piece goes out as it is, with its neighbours.
    if (tested && heldBack(piece)) return piece.size();
    if (pending_ + pendingSize_ != piece.data()) {
      flushPending();
      pending_ = piece.data();
    }
    pendingSize_ += piece.size();
    bytesSincePlaceholder += static_cast<int64_t>(piece.size());
    return piece.size();
  }
  flushPending();
  char* out = list_.reserve(piece.size());
  size_t used = piece.size();
  size_t length = cleanPiece(piece, start, lineEnds, out, used);
  if (tested && strip_.matches(std::string_view(out, length))) return used;
  list_.used(length);
  bytesSincePlaceholder += static_cast<int64_t>(length);
  return used;
}

void CombinedListSink::setWindow(const char* begin, const char* end) {
  windowBegin_ = begin;
  windowEnd_ = end;
  nextMatch_.fill(nullptr);
}

bool CombinedListSink::heldBack(std::string_view line) {
  const char* lineEnd = line.data() + line.size();
  bool inWindow = windowBegin_ && line.data() >= windowBegin_ && lineEnd <= windowEnd_;
  if (!inWindow || strip_.strings.size() > nextMatch_.size()) return strip_.matches(line);
  for (size_t i = 0; i < strip_.strings.size(); ++i) {
    const std::string& s = strip_.strings[i];
    const char*& next = nextMatch_[i];
    if (next < line.data()) {
      const void* found =
          ::memmem(line.data(), static_cast<size_t>(windowEnd_ - line.data()), s.data(), s.size());
      next = found ? static_cast<const char*>(found) : windowEnd_;
    }
    if (next != windowEnd_ && next + s.size() <= lineEnd) return true;
  }
  return false;
}

void CombinedListSink::flushPending() {
  if (pendingSize_ > 0) list_.write(pending_, pendingSize_);
  pending_ = nullptr;
  pendingSize_ = 0;
}

ScanBuffer::ScanBuffer(size_t size)
    : data_(std::make_unique_for_overwrite<char[]>(std::max(size, kMinimumSize))),
      size_(std::max(size, kMinimumSize)) {}

void ScanBuffer::grow() {
  auto bigger = std::make_unique_for_overwrite<char[]>(size_ * 2);
  std::memcpy(bigger.get(), data_.get(), size_);
  data_ = std::move(bigger);
  size_ *= 2;
}

namespace {

// The DIR file seen through the scan buffer: bytes [begin, end) of the buffer
// are read and not yet used. An ordinary file is read by position, so that a
// long line can be read a second time.
class DirReader {
 public:
  DirReader(platform::DosFile& file, ScanBuffer& buffer)
      : file_(file), buffer_(buffer), positioned_(file.positionedReads()) {}

  char* data() { return buffer_.data(); }
  char first() const { return buffer_.data()[0]; }
  bool full() const { return begin == 0 && end == buffer_.size(); }
  bool positioned() const { return positioned_; }
  // The file offset of the buffer's byte i.
  int64_t offsetOf(size_t i) const { return offset_ - static_cast<int64_t>(end - i); }

  // Moves the unused bytes to the front and reads more behind them; false
  // once the file has nothing more.
  bool refill() {
    if (begin > 0) {
      std::memmove(data(), data() + begin, end - begin);
      end -= begin;
      begin = 0;
    }
    if (eof || end == buffer_.size()) return !eof;
    size_t room = buffer_.size() - end;
    size_t got =
        positioned_ ? file_.readAt(offset_, data() + end, room) : file_.read(data() + end, room);
    if (got == 0) {
      eof = true;
      return false;
    }
    end += got;
    offset_ += static_cast<int64_t>(got);
    return true;
  }

  // Empties the buffer; the next refill reads from `offset`.
  void rewindTo(int64_t offset) {
    begin = end = 0;
    offset_ = offset;
    eof = false;
  }

  size_t begin = 0, end = 0;
  bool eof = false;

 private:
  platform::DosFile& file_;
  ScanBuffer& buffer_;
  bool positioned_;
  int64_t offset_ = 0;  // where the next read starts
};

bool isWordBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The line's words and columns; its size is the scan's to give.
ScannedLine scannedLine(std::string_view text, bool entry) {
  ScannedLine line;
  line.text = text;
  line.isEntry = entry;
  size_t at = 0;
  for (std::string_view& word : line.words) {
    while (at < text.size() && isWordBlank(text[at])) ++at;
    size_t end = at;
    while (end < text.size() && !isWordBlank(text[end])) ++end;
    word = text.substr(at, end - at);
    at = end;
  }
  return line;
}

class LineLoop {
 public:
  LineLoop(platform::DosFile& file, ScanBuffer& buffer, Progress& progress, CombinedListSink* sink,
           LineListener* listener)
      : reader_(file, buffer),
        buffer_(buffer),
        progress_(progress),
        sink_(sink),
        listener_(listener) {}

  ScanTotals run() {
    for (;;) {
      const char* base = reader_.data();
      if (sink_) sink_->setWindow(base + reader_.begin, base + reader_.end);
      if (!sink_ && !listener_) countWholeLines();
      while (reader_.begin < reader_.end) {
        LineExtent extent = extentAtFront(cleaningStart(std::string_view(base + reader_.begin, 1)));
        if (!extent.ended && !reader_.eof) break;  // the rest comes with the next read
        line(extent);
      }
      if (reader_.eof) break;
      if (sink_) sink_->flushPending();
      if (reader_.full()) {
        if (!longLineFitsByGrowing()) {
          line(extentAtFront(cleaningStart(std::string_view(base, 1))));
          continue;
        }
        buffer_.grow();
      }
      reader_.refill();
    }
    if (sink_) {
      sink_->flushPending();
      sink_->setWindow(nullptr, nullptr);
    }
    return totals_;
  }

 private:
  void countEntry(int64_t size) {
    ++totals_.fileCount;
    totals_.kbTotal = saturatingAdd(totals_.kbTotal, size / 1000);
    progress_.showFileProgress(totals_.fileCount, totals_.kbTotal);
  }

  // Counting alone (no list, no listener): the lines that end within the
  // buffer, found from one LF mask per 64 bytes, each looked at only for its
  // first byte and, for an entry, its size. What is left is a line that
  // goes on past the buffer, for the piecewise path.
  void countWholeLines() {
    const char* base = reader_.data();
    size_t lineStart = reader_.begin;
    size_t i = reader_.begin;
#if defined(__SSE2__)
    for (; i + 64 <= reader_.end; i += 64) {
      for (uint64_t lf = lineEnds64(base + i); lf != 0; lf &= lf - 1) {
        size_t lineEnd = i + static_cast<size_t>(__builtin_ctzll(lf)) + 1;
        countLine(std::string_view(base + lineStart, lineEnd - lineStart));
        lineStart = lineEnd;
      }
    }
#endif
    for (; i < reader_.end; ++i) {
      if (base[i] != '\n') continue;
      countLine(std::string_view(base + lineStart, i + 1 - lineStart));
      lineStart = i + 1;
    }
    reader_.begin = lineStart;
  }

  void countLine(std::string_view line) {
    if (!isTallixFileEntry(line)) return;
    int64_t size = -1;
#if defined(__SSE2__)
    size = commonEntrySize(line);
#endif
    countEntry(size >= 0 ? size : fileEntrySize(line));
  }

  bool stripTested() const {
    return sink_ && sink_->strip().present && !sink_->strip().strings.empty();
  }

  // A line that must be held whole to be tested against the strip strings,
  // from a file that cannot be read twice.
  bool longLineFitsByGrowing() const {
    return stripTested() && !reader_.positioned() && reader_.first() != '%';
  }

  // Reads on within a line: the list takes what it holds of the buffer
  // first, and the strip strings found in the buffer's old bytes no longer
  // count.
  void readMore() {
    if (sink_) {
      sink_->flushPending();
      sink_->setWindow(nullptr, nullptr);
    }
    reader_.refill();
  }

  // The first piece at the buffer's front: up to and with its LF, or all
  // the buffer holds.
  LineExtent extentAtFront(size_t start) {
    const char* front = reader_.data() + reader_.begin;
    size_t n = reader_.end - reader_.begin;
    return sink_ ? lineExtent<true>(front, n, start) : lineExtent<false>(front, n, start);
  }

  // The line at the buffer's front, whose first piece is `first`: the whole
  // line, or the buffer-full a longer line begins with. Read in one pass, or
  // in two when the strip test must see the whole cleaned line before any of
  // it is written and the line is longer than the buffer.
  void line(LineExtent first) {
    std::string_view head(reader_.data() + reader_.begin, first.length);
    // Kept for the listener: the list cleans the buffer's bytes in place.
    if (listener_) held_.assign(head);
    bool entry = isTallixFileEntry(head);
    bool copied = sink_ && head[0] != '%';
    size_t start = cleaningStart(head);
    SizeReader size;
    SizeReader* sized = entry ? &size : nullptr;
    if (first.ended || reader_.eof) {
      reader_.begin += piece(first, start, true, 0, sized, nullptr, copied);
    } else if (copied && stripTested()) {
      int64_t lineStart = reader_.offsetOf(reader_.begin);
      StripSearch search(sink_->strip());
      passOverLine(first, start, sized, &search, false);
      if (!search.matched()) {
        // Read again from the line's start; if the file changed meanwhile,
        // the line ends where this second reading finds its end.
        reader_.rewindTo(lineStart);
        readMore();
        passOverLine(extentAtFront(start), start, nullptr, nullptr, true);
      }
    } else {
      passOverLine(first, start, sized, nullptr, copied);
    }
    if (entry) countEntry(size.value());
    if (listener_) {
      ScannedLine scanned = scannedLine(held_, entry);
      scanned.size = entry ? size.value() : 0;
      listener_->onLine(scanned);
    }
  }

  // One reading of the line from the buffer's front, piece by piece.
  void passOverLine(LineExtent first, size_t start, SizeReader* size, StripSearch* search,
                    bool write) {
    bool whole = true;  // the first piece is the whole line if the line ends in it
    size_t refed = 0;   // bytes held back by cleaning, at the front again
    for (LineExtent next = first;; next = extentAtFront(start)) {
      bool lineEnds = next.ended || reader_.eof;
      size_t used = piece(next, start, whole && lineEnds, refed, size, search, write);
      reader_.begin += used;
      if (lineEnds) return;
      refed = next.length - used;
      readMore();
      start = 0;
      whole = false;
    }
  }

  // The piece `extent` at the buffer's front: raw bytes to `size` (but the
  // first `refed`, fed with the piece before), cleaned bytes to `search`
  // (cleaned in place, so the buffer no longer holds them) or, with `write`,
  // to the list. Returns the bytes used; the rest begin the next piece.
  size_t piece(LineExtent extent, size_t start, bool whole, size_t refed, SizeReader* size,
               StripSearch* search, bool write) {
    char* front = reader_.data() + reader_.begin;
    bool lineEnds = extent.ended || reader_.eof;
    if (size) size->feed(std::string_view(front + refed, extent.length - refed));
    std::string_view bytes(front, extent.length);
    size_t used = extent.length;
    if (search) {
      size_t length = extent.marked ? cleanPiece(bytes, start, lineEnds, front, used) : used;
      search->feed(std::string_view(front, length));
    } else if (write) {
      used = sink_->addPiece(bytes, start, lineEnds, extent.marked, whole);
    }
    return used;
  }

  DirReader reader_;
  ScanBuffer& buffer_;
  Progress& progress_;
  CombinedListSink* sink_;
  LineListener* listener_;
  std::string held_;  // the line's first piece, for the listener
  ScanTotals totals_;
};

}  // namespace

ScanTotals scanLines(platform::DosFile& dirFile, Progress& progress, CombinedListSink* sink,
                     ScanBuffer& buffer, LineListener* listener) {
  return LineLoop(dirFile, buffer, progress, sink, listener).run();
}

ScanTotals scanLines(platform::DosFile& dirFile, Progress& progress, CombinedListSink* sink,
                     LineListener* listener) {
  ScanBuffer buffer;
  return scanLines(dirFile, progress, sink, buffer, listener);
}

ScannedLine scannedLine(std::string_view text) {
  bool entry = isTallixFileEntry(text);
  ScannedLine line = scannedLine(text, entry);
  line.size = entry ? fileEntrySize(text) : 0;
  return line;
}

}  // namespace counter
