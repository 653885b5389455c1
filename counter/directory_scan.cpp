#include "counter/directory_scan.h"

#include <array>
#include <cstring>
#include <limits>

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

// Copies bytes up to the first '@' or '|' (which cleanLine must look at) and
// returns how many. Eight bytes at a time: a line's description is mostly
// plain text. `out` may lie before `in` in the same buffer, never after it.
size_t copyPlain(const char* in, size_t n, char* out) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x;
    std::memcpy(&x, in + i, 8);
    uint64_t at = x ^ (kOnes * '@'), bar = x ^ (kOnes * '|');
    // The lowest marked byte is the first zero byte of `at` or `bar`.
    uint64_t marks = ((at - kOnes) & ~at & kHighs) | ((bar - kOnes) & ~bar & kHighs);
    if (marks != 0) {
      size_t plain = static_cast<size_t>(__builtin_ctzll(marks)) / 8;
      for (size_t k = 0; k < plain; ++k) out[i + k] = in[i + k];
      return i + plain;
    }
    std::memcpy(out + i, &x, 8);  // x is already read: safe when out overlaps in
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
  while (p < end && isScanfSpace(*p)) ++p;
  while (p < end && !isScanfSpace(*p)) ++p;  // the file name
  while (p < end && isScanfSpace(*p)) ++p;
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

ScanTotals scanLines(platform::DosFile& dirFile, Progress& progress, CombinedListSink* sink) {
  ScanTotals totals;
  std::string_view line;
  while (dirFile.readLine(line)) {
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
