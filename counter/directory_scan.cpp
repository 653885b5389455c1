#include "counter/directory_scan.h"

#include <array>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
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

// Copies bytes up to the first '@' or '|' (which cleanLine must look at) and
// returns how many. `out` may lie before `in` in the same buffer, never
// after it: every block is read before it is written.
size_t copyPlain(const char* in, size_t n, char* out) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i at = _mm_set1_epi8('@'), bar = _mm_set1_epi8('|');
  for (; i + 16 <= n; i += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    unsigned marks = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, at), _mm_cmpeq_epi8(x, bar))));
    if (marks != 0) {
      size_t plain = static_cast<size_t>(__builtin_ctz(marks));
      std::memmove(out + i, in + i, plain);
      return i + plain;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), x);
  }
#endif
  for (; i + 8 <= n; i += 8) {
    uint64_t x = load8(in + i);
    uint64_t at = x ^ (kOnes * '@'), bar = x ^ (kOnes * '|');
    uint64_t marks = ((at - kOnes) & ~at & kHighs) | ((bar - kOnes) & ~bar & kHighs);
    if (marks != 0) {
      size_t plain = firstMarked(marks);
      std::memmove(out + i, in + i, plain);
      return i + plain;
    }
    std::memcpy(out + i, &x, 8);
  }
  for (; i < n && in[i] != '@' && in[i] != '|'; ++i) out[i] = in[i];
  return i;
}

}  // namespace

bool isFileEntry(std::string_view line) {
  return !line.empty() && kEntryStart[static_cast<unsigned char>(line[0])];
}

int64_t fileEntrySize(std::string_view line) {
  const char* p = line.data();
  const char* end = p + line.size();
  p = skipSpace(p, end);
  p = skipToken(p, end);  // the file name
  p = skipSpace(p, end);
  if (p == end) return 0;  // no second token
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Eighteen digits cannot overflow; only longer numbers need the check.
  int64_t value = 0;
  const char* safeEnd = end - p > 18 ? p + 18 : end;
  for (; p < safeEnd && isDigit(*p); ++p) value = value * 10 + (*p - '0');
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  for (; p < end && isDigit(*p); ++p) {
    int digit = *p - '0';
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  return negative ? -value : value;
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
  const char* in = line.data();
  size_t n = line.size();
  if (start > n) start = n;
  if (out != in) std::memcpy(out, in, start);
  size_t r = start, w = start;
  while (r < n) {
    size_t plain = copyPlain(in + r, n - r, out + w);
    r += plain;
    w += plain;
    if (r == n) break;
    char c = in[r];
    if (c == '|' && r + 1 < n && in[r + 1] == ' ') {
      out[w++] = ' ';
      ++r;
      continue;
    }
    if (c == '@' && r + 3 < n && (in[r + 1] == 'X' || in[r + 1] == 'x') && in[r + 2] != ' ' &&
        in[r + 2] != '\r' && in[r + 2] != '\n' && in[r + 3] != '\r' && in[r + 3] != '\n') {
      r += 4;  // the byte after the code is looked at like any other
      continue;
    }
    out[w++] = c;
    ++r;
  }
  return w;
}

void CombinedListSink::addLine(std::string_view line) {
  char* out = list_.reserve(line.size());
  size_t length = cleanLine(line, cleaningStart(line), out);
  if (strip_.present && strip_.matches(std::string_view(out, length))) return;
  list_.commit(length);
  bytesSincePlaceholder += static_cast<int64_t>(length);
}

ScanTotals scanLines(platform::DosFile& dirFile, Progress& progress, CombinedListSink* sink,
                     LineObserver* observer) {
  ScanTotals totals;
  std::string_view line;
  while (dirFile.readLine(line)) {
    if (observer) observer->onLine(line);
    if (isFileEntry(line)) {
      ++totals.fileCount;
      totals.kbTotal = saturatingAdd(totals.kbTotal, fileEntrySize(line) / 1000);
      progress.showFileProgress(totals.fileCount, totals.kbTotal);
    }
    if (line[0] == '%') continue;
    if (sink) sink->addLine(line);
  }
  return totals;
}

}  // namespace counter
