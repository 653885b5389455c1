// The web file library: a static site (no JavaScript) in the folder that
// TALLIX.INI names. index.html lists the included conferences, one page per
// conference holds its directories and their entries (split by directory,
// and a directory into parts, when a page would pass kPageLimit), new.html
// the new files, tallix.css the look. UTF-8, every text HTML-escaped, colour
// codes removed. Only these names are ever written, and only pages that
// carry the generator mark are ever removed.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "counter/library/file_library.h"
#include "counter/library/new_files_list.h"
#include "platform/dos_drives.h"
#include "platform/output_batch.h"

namespace counter {

inline constexpr size_t kPageLimit = 1000000;
inline constexpr std::string_view kIndexPage = "index.html";
inline constexpr std::string_view kNewFilesPage = "new.html";
inline constexpr std::string_view kStylesheet = "tallix.css";
inline constexpr std::string_view kFeedName = "new.xml";

// Code page 437 text as escaped UTF-8 HTML text; a NUL becomes a blank.
std::string htmlText(std::string_view cp437);

struct WebPage {
  std::string name;  // file name in the folder
  std::string html;
};

// Stands for the number of parts in a page written before it is known; no
// escaped text can contain it.
inline constexpr std::string_view kPartCountMark = "<!--parts-->";
std::string withPartCount(std::string html, int parts);

struct ConferenceSummary {
  int number = 0;
  std::string name;
  int directories = 0;
  int64_t files = 0;
  int64_t kb = 0;
};

ConferenceSummary summaryOf(const LibraryConference& conference);

// "conf<number>.html": the conference's page.
std::string conferencePageName(int number);
// The conference's page, or (past `limit` bytes) its page of directories and
// a page per directory, "conf<n>-dir<m>.html", parts after the first
// "conf<n>-dir<m>-<part>.html".
std::vector<WebPage> conferencePages(const LibraryConference& conference,
                                     size_t limit = kPageLimit);

// A conference's pages written while its entries arrive, so that a run
// holds at most about one page of them: while the conference may still fit
// on one page its entry rows are kept (at most `limit` bytes of them); once
// it cannot, each directory's pages go out part by part as the rows come.
// The pages are the same bytes conferencePages makes, the conference's own
// page (its table of directories) last.
// A directory's parts say "part 3 of 5", and go out before their number is
// known: `count` is then given the names of a series' parts, each holding
// kPartCountMark where the number belongs (withPartCount puts it in).
class ConferencePageStream {
 public:
  using Emit = std::function<void(const WebPage&)>;
  using Count = std::function<void(const std::vector<std::string>& names, int parts)>;
  ConferencePageStream(int number, std::string name, Emit emit, Count count,
                       size_t limit = kPageLimit);
  ~ConferencePageStream();
  void beginDirectory(int number, std::string description);
  void addEntry(const LibraryEntry& entry);
  void endDirectory(int64_t fileCount, int64_t kbTotal);
  ConferenceSummary finish();

  class DirectoryPages;  // one directory's pages, part by part

 private:
  void split();
  size_t limit_;
  Emit emit_;
  Count count_;
  LibraryConference shape_;  // directories without their entries
  // One directory's rows in one string, with where each ends: a string
  // each would take half as much again in headers and heap overhead.
  struct HeldRows {
    std::string text;
    std::vector<size_t> ends;
    bool empty() const { return ends.empty(); }
    void add(std::string_view row) {
      text += row;
      ends.push_back(text.size());
    }
  };
  // Until the conference is split: the rows of each directory so far, and
  // the bytes their sections take at least.
  std::vector<HeldRows> heldRows_;
  size_t heldBytes_ = 0;
  bool split_ = false;
  std::unique_ptr<DirectoryPages> current_;  // once split
};

struct IndexTexts {
  std::string title;       // the menu title, code page 437
  std::string lastUpdate;  // the "Last Update" status text
  int newFilesDays = 0;    // 0: no new-files page
};
std::string indexPage(const IndexTexts& texts, const std::vector<ConferenceSummary>& conferences);
// "new.html", parts after the first "new-<part>.html".
std::vector<WebPage> newFilesPages(const NewFilesReport& report, size_t limit = kPageLimit);
std::string_view stylesheet();

// The feed of the new files, "new.xml": Atom 1.0, UTF-8, the entries of
// new.html. Each entry's id is a name-based UUID of the board (the [web]
// site, else the menu title), the conference, the directory and the file
// name (a to z folded), so the same file keeps its id from run to run.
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

// Whether a name in the folder is one of the library's pages (any case).
bool isLibraryPageName(std::string_view name);

// Every page's head carries this mark: a page of the library's name is
// removed as stale only when it has it.
inline constexpr std::string_view kGeneratorMark = "<meta name=\"generator\" content=\"Tallix\">";
// Whether a file that starts so is a page this program wrote.
bool isGeneratedPage(std::string_view start);

// Writes pages into the folder, each replacing its old file only when whole,
// and at the end removes the library's pages that this run did not write
// (only those an earlier run wrote: the mark in their head).
// Failures end the run (RunError 2, 11 or 4).
class WebLibraryWriter {
 public:
  // Pages go in with `outputs` when given, else each on its own.
  WebLibraryWriter(const platform::DosDrives& drives, std::string folder,
                   platform::OutputBatch* outputs = nullptr);
  void write(const WebPage& page);
  // The written pages `names` rewritten with their number of parts.
  void fillPartCount(const std::vector<std::string>& names, int parts);
  void removeStalePages();

 private:
  const platform::DosDrives& drives_;
  platform::OutputBatch* outputs_;
  std::string folder_;
  std::set<std::string> written_;  // folded names
};

}  // namespace counter
