/*
 * Turns DIR-file date columns into day numbers, counted from 1970-01-01, and back, and gathers
 * file entries from scanned lines. EntryCollector::onLine sorts each line into one of three kinds.
 * An entry line starts a new entry, a line beginning with a blank adds to the open entry, and any
 * other non-empty line closes it. A closed entry goes straight to the sink when one is set;
 * otherwise entries pile up until takeEntries. New-ness compares an entry's day number with the
 * first new day given at construction.
 */
#include "counter/library/file_library.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace counter {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The caller must have checked both characters are digits; "07" gives 7.
int twoDigits(std::string_view s, size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must be 1 to 12, which dateDay checks first. February gives 29 in 2000 but 28 in 1900.
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

std::string_view withoutLineEnd(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Any byte up to and including a blank is trimmed, control bytes too. The unsigned cast keeps
// bytes above 127 as text.
std::string_view trimmedBlanks(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// The text with every colour code removed, trimmed.
std::string codesRemoved(std::string_view text) {
  // The buffer is sized to the input, then cut to the length cleanLine returns.
  std::string out(text.size(), '\0');
  out.resize(cleanLine(text, 0, out.data()));
  return std::string(trimmedBlanks(out));
}

}  // namespace

// Years are counted from March, so a leap day falls at the end of its year. Check: 1970-01-01
// gives era 4, yoe 369, doy 306, doe 135080, and 584388 + 135080 − 719468 = 0.
int64_t dayNumber(int year, int month, int day) {
  // Days from civil, after Howard Hinnant's public-domain algorithm.
  year -= month <= 2;
  // Subtracting 399 first makes the division round down for negative years.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yoe = year - era * 400;
  const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::optional<int64_t> entryDay(std::string_view line) {
  // A shorter line cannot reach byte 30, where the date ends.
  if (line.size() < 31) return std::nullopt;
  return dateDay(line.substr(23, 8));
}

std::optional<int64_t> dateDay(std::string_view d) {
  if (d.size() != 8) return std::nullopt;
  if (!isDigit(d[0]) || !isDigit(d[1]) || d[2] != '-' || !isDigit(d[3]) || !isDigit(d[4]) ||
      d[5] != '-' || !isDigit(d[6]) || !isDigit(d[7]))
    return std::nullopt;
  int month = twoDigits(d, 0), day = twoDigits(d, 3), yy = twoDigits(d, 6);
  // "01-15-85" gives 1985, and "01-15-05" gives 2005.
  int year = yy >= 80 ? 1900 + yy : 2000 + yy;
  // "02-29-01" is rejected because 2001 is not a leap year, while "02-29-00" is accepted as 2000.
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return std::nullopt;
  return dayNumber(year, month, day);
}

// Check: day 0 gives doe 135080, yoe 369, doy 306 and mp 10, so d is 1, m is 1, y is 1970, and the
// text is "01-01-1970".
std::string dateText(int64_t day) {
  // Civil from days, the inverse of dayNumber.
  day += 719468;
  const int64_t era = (day >= 0 ? day : day - 146096) / 146097;
  const int64_t doe = day - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int64_t y = yoe + era * 400 + (m <= 2);
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04lld", m, d, static_cast<long long>(y));
  return text;
}

void EntryCollector::onLine(const ScannedLine& scanned) {
  std::string_view line = scanned.text;
  // These lines are skipped outright, without closing the open entry.
  if (line.empty() || line[0] == '%') return;  // never part of any list
  cleaned_.resize(line.size());
  cleaned_.resize(cleanLine(line, cleaningStart(line), cleaned_.data()));
  // The strip test runs on the cleaned text, not the raw line.
  bool held = strip_.present && strip_.matches(cleaned_);
  if (scanned.isEntry) {
    // Even a held-back entry line closes the previous entry. Its own entry is never opened, so
    // inEntry_ stays false and its continuations are dropped.
    endEntry();
    if (!held) startEntry(scanned, cleaned_);
    return;
  }
  // An empty line returned earlier without closing anything; a line beginning with CR does close
  // the entry.
  if (line[0] != ' ') {
    endEntry();  // a header or blank line ends the entry
    return;
  }
  // A held-back continuation is dropped alone; the entry stays open for the lines after it.
  if (!inEntry_ || held) return;
  LibraryEntry& entry = entries_.back();
  // The description gets trimmed text without codes and skips empty lines. listLines keeps the
  // cleaned line itself, and only for new entries.
  std::string text = codesRemoved(withoutLineEnd(cleaned_));
  if (!text.empty()) entry.description.push_back(std::move(text));
  if (entry.isNew) entry.listLines.emplace_back(withoutLineEnd(cleaned_));
}

void EntryCollector::startEntry(const ScannedLine& raw, std::string_view cleaned) {
  std::optional<int64_t> day = dateDay(raw.column(23, 8));
  // An entry with no valid date is never new.
  bool isNew = newFrom_ && day && *day >= *newFrom_;
  // A dropped entry leaves inEntry_ false, so its continuations are skipped too.
  if (!isNew && !keepAll_) return;
  LibraryEntry entry;
  entry.isNew = isNew;
  entry.name = codesRemoved(raw.column(0, 12));
  entry.size = raw.size;
  if (raw.text.size() >= 31) entry.date = std::string(raw.column(23, 8));
  std::string_view body = withoutLineEnd(cleaned);
  // The description starts at byte 33 of the cleaned line.
  if (body.size() > 33) {
    std::string text = codesRemoved(body.substr(33));
    if (!text.empty()) entry.description.push_back(std::move(text));
  }
  if (isNew) entry.listLines.emplace_back(body);
  // Only stored entries advance the row count, so rows stay dense.
  entry.row = rows_++;
  entries_.push_back(std::move(entry));
  inEntry_ = true;
}

void EntryCollector::endEntry() {
  inEntry_ = false;
  // With a sink, entries_ holds at most the one open entry.
  if (!sink_ || entries_.empty()) return;
  LibraryEntry done = std::move(entries_.back());
  entries_.clear();
  sink_(std::move(done));
}

void EntryCollector::endDirectory() {
  endEntry();
  rows_ = 0;
}

std::vector<LibraryEntry> EntryCollector::takeEntries() {
  endEntry();
  return std::exchange(entries_, {});
}

int64_t kbOf(const std::vector<const LibraryEntry*>& entries) {
  int64_t kb = 0;
  // Each size is divided on its own, so two files of 1500 bytes count 1 + 1 = 2 Kb, not 3.
  for (const LibraryEntry* e : entries) kb = saturatingAdd(kb, e->size / 1000);
  return kb;
}

}  // namespace counter
