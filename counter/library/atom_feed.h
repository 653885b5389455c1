// The feed of the new files, "new.xml": Atom 1.0, UTF-8, the entries of
// new.html, written beside the pages. Each entry's id is a name-based UUID
// of the board (the [web] site, else the menu title), the conference, the
// directory and the file name (a to z folded), so the same file keeps its id
// from run to run: a subscriber never sees an old entry as new.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "counter/library/new_files_list.h"

namespace counter {

struct FeedTexts {
  std::string title;      // the menu title, code page 437
  std::string site;       // [web] site, ending in '/'; empty: links relative to the feed
  std::string updated;    // the run's time, as rfc3339Time gives it
  std::string utcOffset;  // the run's offset from UTC, "+01:00"
};
std::string newFilesFeed(const FeedTexts& texts, const NewFilesReport& report);
std::string feedEntryId(const FeedTexts& texts, int conference, int directory,
                        std::string_view fileName);
// "2000-01-02T21:07:00+01:00", and the offset alone ("+01:00").
std::string rfc3339Time(const std::tm& local);
std::string utcOffsetText(const std::tm& local);
// A version 5 UUID (RFC 4122: SHA-1 of the namespace and the name) as text.
std::string nameBasedUuid(const std::array<uint8_t, 16>& nameSpace, std::string_view name);

}  // namespace counter
