// The feed of the new files, "new.xml": Atom 1.0, UTF-8, the entries of
// new.html, written beside the pages, each linking to the page that lists
// it. Each entry's id is a name-based UUID of the board (the [web] site,
// else the menu title), the conference, the directory and the file name (a
// to z folded), and for a file's second new listing in the directory on its
// number: the same line keeps its id from run to run, so a subscriber never
// sees an old entry as new, and no two entries share one.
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
// In the feed's head, as kGeneratorMark in the pages': a feed of that name
// is removed (the new-files list turned off) only when it has it.
inline constexpr std::string_view kFeedGeneratorMark = "<generator>Tallix</generator>";

std::string newFilesFeed(const FeedTexts& texts, const NewFilesReport& report);
// `listing`: 1 for the directory's first new entry of the name, 2 for the
// next, ... (only the new ones are held: memory stays flat however many
// entries a directory has).
std::string feedEntryId(const FeedTexts& texts, int conference, int directory,
                        std::string_view fileName, int listing = 1);
// "2000-01-02T21:07:00+01:00", and the offset alone ("+01:00").
std::string rfc3339Time(const std::tm& local);
std::string utcOffsetText(const std::tm& local);
// A version 5 UUID (RFC 4122: SHA-1 of the namespace and the name) as text.
std::string nameBasedUuid(const std::array<uint8_t, 16>& nameSpace, std::string_view name);

}  // namespace counter
