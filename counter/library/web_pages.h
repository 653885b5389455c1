// The pages of the web file library, built as text: a static site (no
// JavaScript) in the folder that TALLIX.INI names. index.html lists the
// included conferences, one page per conference holds its directories and
// their entries (split by directory, and a directory into parts, when a page
// would pass kPageLimit), new.html the new files, tallix.css the look.
// UTF-8, every text HTML-escaped, colour codes removed. Nothing here touches
// a file: web_writer.h puts the pages in the folder, atom_feed.h makes the
// feed beside them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "counter/library/file_library.h"
#include "counter/library/new_files_list.h"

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

// Stand for the number of parts in a page written before it is known, and
// for the note on how many of its directory's files it lists; no escaped
// text can contain either.
inline constexpr std::string_view kPartCountMark = "<!--parts-->";
inline constexpr std::string_view kListedMark = "<!--listed-->";
std::string withPartCount(std::string html, int parts, std::string_view listedNote = {});

// "<p class="listed">5 files, 4 listed</p>": said where strip strings hold
// some of a directory's counted files back from its rows; empty where the
// rows are all its files.
std::string listedNote(int64_t fileCount, size_t rows);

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

// Where pages go as they are made. A directory's parts say "part 3 of 5",
// and go out before their number is known: each such part comes to
// partAwaitingCount() with kPartCountMark where the number belongs and
// kListedMark where the directory's listedNote does (withPartCount puts
// them in), and partsCounted() then gives both for the parts that came so
// since its last call. Series never interleave.
class PageSink {
 public:
  virtual ~PageSink() = default;
  virtual void page(const WebPage& page) = 0;
  virtual void partAwaitingCount(const WebPage& part) = 0;
  virtual void partsCounted(int parts, std::string_view listedNote) = 0;
};

// A conference's pages written while its entries arrive, so that a run
// holds at most about one page of them: while the conference may still fit
// on one page its entry rows are kept (at most `limit` bytes of them); once
// it cannot, each directory's pages go out part by part as the rows come.
// The pages are the same bytes conferencePages makes, the conference's own
// page (its table of directories) last.
class ConferencePageStream {
 public:
  ConferencePageStream(int number, std::string name, PageSink& out, size_t limit = kPageLimit);
  ~ConferencePageStream();
  void beginDirectory(int number, std::string description);
  void addEntry(const LibraryEntry& entry);
  void endDirectory(int64_t fileCount, int64_t kbTotal);
  ConferenceSummary finish();
  // After finish(): the page that lists the directory's entry row `row`
  // (from 0, in the order they came): the conference's page, or the part of
  // the directory's own pages that holds it.
  std::string pageOf(int directory, size_t row) const;

  class DirectoryPages;  // one directory's pages, part by part

  // From `firstRow` on, a directory's rows are on `page`.
  struct RowsOnPage {
    size_t firstRow = 0;
    std::string page;
  };

 private:
  void split();
  void finishCurrent();
  size_t limit_;
  PageSink& out_;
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
  // Beside each directory of shape_: how many rows it has, and where they
  // are when it has pages of its own.
  struct Shown {
    size_t rows = 0;
    std::vector<RowsOnPage> pages;
  };
  std::vector<Shown> shown_;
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

// Whether a name in the folder is one of the library's pages (any case).
bool isLibraryPageName(std::string_view name);

// Every page's head carries this mark: a page of the library's name is
// removed as stale only when it has it (isGeneratedPage, web_writer.h).
inline constexpr std::string_view kGeneratorMark = "<meta name=\"generator\" content=\"Tallix\">";

}  // namespace counter
