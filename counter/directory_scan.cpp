#include "counter/directory_scan.h"

#include <cstring>
#include <limits>

namespace counter {
namespace {

bool isScanfSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr std::string_view kNotEntryStart = "%*?;,=+<>|/[]\"";

}  // namespace

bool isFileEntry(std::string_view line) {
  if (line.empty()) return false;
  unsigned char first = static_cast<unsigned char>(line[0]);
  if (first < 0x21 || first > 0x7E) return false;
  return kNotEntryStart.find(static_cast<char>(first)) == std::string_view::npos;
}

int64_t fileEntrySize(std::string_view line) {
  size_t i = 0, n = line.size();
  while (i < n && isScanfSpace(line[i])) ++i;
  while (i < n && !isScanfSpace(line[i])) ++i;  // the file name
  while (i < n && isScanfSpace(line[i])) ++i;
  if (i == n) return 0;  // no second token
  bool negative = false;
  if (line[i] == '+' || line[i] == '-') negative = line[i++] == '-';
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  int64_t value = 0;
  for (; i < n && line[i] >= '0' && line[i] <= '9'; ++i) {
    int digit = line[i] - '0';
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
