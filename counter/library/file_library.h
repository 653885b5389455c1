// What the new-files list and the web file library are made of: the file
// entries of the included directories, gathered while the scan reads each
// DIR file. Only a run with TALLIX.INI settings that ask for either output
// gathers anything; the counting and the combined list never depend on it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/strip_list.h"
#include "counter/scan/directory_scan.h"

namespace counter {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t dayNumber(int year, int month, int day);

// The date of a file entry: bytes 23 to 30 as MM-DD-YY, years 80 to 99 in
// the 1900s and 00 to 79 in the 2000s. nullopt when they are not a real date.
std::optional<int64_t> entryDay(std::string_view line);
// The same of the date column alone: MM-DD-YY.
std::optional<int64_t> dateDay(std::string_view mmddyy);

// MM-DD-YYYY of a day number.
std::string dateText(int64_t day);

struct LibraryEntry {
  std::string name;                      // code page 437, colour codes removed
  int64_t size = 0;                      // counted as the scan counts it
  std::string date;                      // bytes 23 to 30 as written
  std::vector<std::string> description;  // the entry's text, then each continuation's
  std::vector<std::string> listLines;    // cleaned as for the combined list, no line ends
  bool isNew = false;
  size_t row = 0;         // its place among the entries gathered from its directory, from 0
  std::string page = {};  // the web page that lists it, once known; empty: its conference's page
};

struct LibraryDirectory {
  int number = 0;
  std::string description;
  int64_t fileCount = 0;  // the scan's counts
  int64_t kbTotal = 0;
  std::vector<LibraryEntry> entries;
};

struct LibraryConference {
  int number = 0;
  std::string name;
  std::vector<LibraryDirectory> directories;  // the included ones, in DIR.LST order
};

// Gathers one directory's entries from the lines the scan reads. An entry's
// continuation lines (those that begin with a blank) go with it; a line that
// a strip string holds back is left out, and an entry line held back takes
// its continuation lines with it.
class EntryCollector : public LineListener {
 public:
  // newFrom: the first day that counts as new (nullopt: nothing is new);
  // keepAll: keep every entry (the web library), not only the new ones.
  EntryCollector(const common::StripList& strip, std::optional<int64_t> newFrom, bool keepAll)
      : strip_(strip), newFrom_(newFrom), keepAll_(keepAll) {}

  void onLine(const ScannedLine& line) override;
  // The entries gathered since the last call.
  std::vector<LibraryEntry> takeEntries();

  // From now on each entry goes to `sink` as soon as its last continuation
  // line has been read, and is not kept: a run holds one entry at a time.
  using Sink = std::function<void(LibraryEntry&&)>;
  void setSink(Sink sink) { sink_ = std::move(sink); }
  // The directory is done: its last entry goes to the sink, and the next
  // entry is the first of another directory.
  void endDirectory();

 private:
  void startEntry(const ScannedLine& raw, std::string_view cleaned);
  void endEntry();
  const common::StripList& strip_;
  std::optional<int64_t> newFrom_;
  bool keepAll_;
  std::vector<LibraryEntry> entries_;
  Sink sink_;
  bool inEntry_ = false;  // continuation lines now belong to entries_.back()
  std::string cleaned_;   // reused for every line
  size_t rows_ = 0;       // the directory's entries so far
};

// Kb of entries as the scan adds them: each size divided by 1000 on its own.
int64_t kbOf(const std::vector<const LibraryEntry*>& entries);

}  // namespace counter
