/*
 * Builds the web library's HTML pages, its stylesheet text and its Atom feed of new files, and
 * writes them into the web folder. Pages are assembled from fixed head and body pieces. Entry rows
 * pass through TableCutter into tables and through PageSeries into numbered parts under a byte
 * limit. ConferencePageStream takes a conference's directories one at a time and holds them for a
 * single page while they fit; once they pass the limit, it gives each directory pages of its own.
 * WebLibraryWriter writes each page, fills in part counts later by reading pages back, and removes
 * pages with its naming that this run did not write.
 */
#include "counter/web_library.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "common/cp437.h"
#include "common/text.h"
#include "counter/error_table.h"
#include "counter/menu_file.h"
#include "platform/dos_file.h"
#include "platform/folders.h"
#include "platform/system_error.h"

namespace counter {
namespace {

// The mark comes early in the head, so that telling our pages from the
// sysop's needs only the first bytes of a file.
constexpr std::string_view kPageStart =
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<meta name=\"generator\" content=\"Tallix\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
constexpr std::string_view kStylesheetLink = "</title>\n<link rel=\"stylesheet\" href=\"";
constexpr std::string_view kHeadLinkEnd = "\">\n";
constexpr std::string_view kBodyStart = "</head>\n<body>\n";
// In the head of index.html and the new-files pages: where readers find the feed.
constexpr std::string_view kFeedLink =
    "<link rel=\"alternate\" type=\"application/atom+xml\" href=\"new.xml\" title=\"New "
    "files\">\n";
constexpr std::string_view kPageEnd = "</body>\n</html>\n";

// The bytes a page takes around its body; `head` is more of its head.
size_t pageFrameSize(std::string_view title, std::string_view head = {}) {
  // This must add up to exactly what pageStart and page append, because finish() reckons a page's
  // size from it and reserves that much before building.
  return kPageStart.size() + title.size() + kStylesheetLink.size() + kStylesheet.size() +
         kHeadLinkEnd.size() + head.size() + kBodyStart.size() + kPageEnd.size();
}

// A page whose body is `pieces`, built in one string of its final size (a
// page may be near the limit: no copies of it on the way).
// The page up to its body, in a string with room for the whole page.
std::string pageStart(std::string_view title, size_t bodySize, std::string_view head = {}) {
  std::string out;
  out.reserve(pageFrameSize(title, head) + bodySize);
  out += kPageStart;
  out += title;
  out += kStylesheetLink;
  out += kStylesheet;
  out += kHeadLinkEnd;
  out += head;
  out += kBodyStart;
  return out;
}

// The pieces are summed first so the string is reserved once. For example, pieces of 100 and 300
// bytes give a 400-byte body on top of the frame.
std::string page(std::string_view title, std::initializer_list<std::string_view> pieces,
                 std::string_view head = {}) {
  size_t bodySize = 0;
  for (std::string_view piece : pieces) bodySize += piece.size();
  std::string out = pageStart(title, bodySize, head);
  for (std::string_view piece : pieces) out += piece;
  return out += kPageEnd;
}

std::string numberCell(int64_t value) {
  return "<td class=\"n\">" + formatWithCommas(value) + "</td>";
}

// Neither argument is escaped here; the calls in this file pass fixed text or text already put
// through htmlText.
std::string link(std::string_view href, std::string_view text) {
  return "<a href=\"" + std::string(href) + "\">" + std::string(text) + "</a>";
}

// This is the anchor of a directory's section on the single conference page, e.g. dir7;
// directoryTable links to it as #dir7 when not split.
std::string directoryId(int number) { return "dir" + std::to_string(number); }

std::string directoryPageName(int conference, int directory) {
  return "conf" + std::to_string(conference) + "-dir" + std::to_string(directory) + ".html";
}

std::string directoryHeading(const LibraryDirectory& d) {
  return "Directory " + std::to_string(d.number) + ": " + htmlText(d.description);
}

std::string entryRow(const LibraryEntry& e) {
  std::string row = "<tr><td class=\"name\">" + htmlText(e.name) + "</td>" + numberCell(e.size) +
                    "<td class=\"date\">" + htmlText(e.date) + "</td><td>";
  // Description lines share one cell, separated by <br>. An entry with no lines leaves the cell
  // empty.
  for (size_t i = 0; i < e.description.size(); ++i) {
    if (i > 0) row += "<br>";
    row += htmlText(e.description[i]);
  }
  return row + "</td></tr>\n";
}

constexpr std::string_view kEntryTableHead =
    "<table class=\"files\">\n<thead><tr><th>File</th><th>Size</th><th>Date</th>"
    "<th>Description</th></tr></thead>\n<tbody>\n";
constexpr std::string_view kTableEnd = "</tbody>\n</table>\n";
constexpr std::string_view kNoFiles = "<p class=\"empty\">No files.</p>\n";

std::string backLink() {
  return "<p class=\"nav\">" + link(kIndexPage, "All conferences") + "</p>\n";
}

// The conference's table of directories; `split` links to directory pages.
std::string directoryTable(const LibraryConference& c, bool split) {
  std::string out =
      "<table class=\"dirs\">\n<thead><tr><th>#</th><th>Directory</th><th>Files</th>"
      "<th>Kb</th></tr></thead>\n<tbody>\n";
  for (const auto& d : c.directories) {
    // Split pages are named like conf2-dir7.html. Otherwise the link jumps within the page to
    // #dir7.
    std::string href = split ? directoryPageName(c.number, d.number) : "#" + directoryId(d.number);
    out += "<tr><td class=\"n\">" + std::to_string(d.number) + "</td><td>" +
           link(href, htmlText(d.description)) + "</td>" + numberCell(d.fileCount) +
           numberCell(d.kbTotal) + "</tr>\n";
  }
  ConferenceSummary s = summaryOf(c);
  out += "</tbody>\n<tfoot><tr><td></td><th>Conference totals</th>" + numberCell(s.files) +
         numberCell(s.kb) + "</tr></tfoot>\n</table>\n";
  return out;
}

using BlockSink = std::function<void(std::string&&)>;

// Entry rows cut into tables of at most about `limit` bytes each, every
// table handed on when the next row would not fit.
class TableCutter {
 public:
  TableCutter(size_t limit, BlockSink out) : limit_(limit), out_(std::move(out)) {}
  void add(const std::string& row) {
    // The 64 spare bytes leave room for kTableEnd. A row is refused only when the table already
    // holds rows, so a row larger than the limit still gets a table of its own.
    if (!rows_.empty() && rows_.size() + row.size() + 64 > limit_) close();
    if (rows_.empty()) {
      rows_.reserve(limit_);  // no growing by doubling past the limit
      rows_ = kEntryTableHead;
    }
    rows_ += row;
    any_ = true;
  }
  void finish() {
    // If no row came at all, kNoFiles is handed on instead of an empty table.
    if (any_)
      close();
    else
      out_(std::string(kNoFiles));
  }

 private:
  void close() {
    rows_ += kTableEnd;
    // The exchange hands the table on and leaves rows_ empty, so the next add starts with a fresh
    // head.
    out_(std::exchange(rows_, {}));
  }
  size_t limit_;
  BlockSink out_;
  std::string rows_;  // the table so far, from its head
  bool any_ = false;
};

std::vector<std::string> entryTables(const std::vector<const LibraryEntry*>& entries,
                                     size_t limit) {
  std::vector<std::string> tables;
  TableCutter cutter(limit, [&tables](std::string&& t) { tables.push_back(std::move(t)); });
  for (const LibraryEntry* e : entries) cutter.add(entryRow(*e));
  cutter.finish();
  return tables;
}

// "<base>.html", then "<base>-2.html", ...
std::string partName(std::string_view base, int part) {
  // Part 1 keeps the plain name that other pages link to: "new" gives new.html, then new-2.html,
  // new-3.html.
  std::string name(base);
  if (part > 1) name += "-" + std::to_string(part);
  return name + ".html";
}

using PageSink = std::function<void(const WebPage&)>;
using CountSink = ConferencePageStream::Count;

// Blocks of HTML put on as few pages as keep each under `limit` bytes, the
// parts linked to each other above and below; `nav` opens every page. A part
// is held until the next block shows whether another part follows it; the
// parts before the last go out before their number is known, so they carry
// kPartCountMark, and `count` is told the number once the last is out.
class PageSeries {
 public:
  PageSeries(std::string base, std::string title, std::string nav, size_t limit, PageSink out,
             CountSink count, std::string_view head = {})
      : base_(std::move(base)),
        title_(std::move(title)),
        nav_(std::move(nav)),
        head_(head),
        out_(std::move(out)),
        count_(std::move(count)) {
    constexpr size_t kFrame = 2048;  // the page's head and its part links, twice
    // With a limit of 100,000, a 50-byte nav and a 40-byte title, room_ is 100,000 - 2,048 - 100 -
    // 80 = 97,772. At a limit of 2,048 or less, room_ is 0 and each block becomes its own part.
    room_ = limit > kFrame ? limit - kFrame - nav_.size() * 2 - title_.size() * 2 : 0;
    part_.reserve(std::min(room_, limit));
  }
  void add(const std::string& block) {
    // A block larger than room_ still goes, alone, onto a part.
    if (!part_.empty() && part_.size() + block.size() > room_) emitPart(true);
    part_ += block;
  }
  void finish() {
    emitPart(false);
    // Names are listed only when some part carried the mark. number_ has already moved past the
    // last part, so number_ - 1 is the count.
    if (!names_.empty() && count_) count_(names_, number_ - 1);
  }

 private:
  void emitPart(bool more) {
    // A page that is neither followed nor preceded by another part gets no part links and no
    // bottom nav.
    bool series = more || number_ > 1;
    std::string links;
    if (series) {
      // With three parts, part 1 reads "part 1 of" plus the mark and a Next link, part 2 has both
      // links, and part 3 reads "part 3 of 3" with a Previous link.
      links += " | part " + std::to_string(number_) + " of " +
               (more ? std::string(kPartCountMark) : std::to_string(number_));
    }
    if (number_ > 1) links += " | " + link(partName(base_, number_ - 1), "Previous part");
    if (more) links += " | " + link(partName(base_, number_ + 1), "Next part");
    std::string top = "<h1>" + title_ + "</h1>\n<p class=\"nav\">" + nav_ + links + "</p>\n";
    std::string bottom = series ? "<p class=\"nav\">" + nav_ + links + "</p>\n" : "";
    std::string name = partName(base_, number_);
    out_({name, page(title_, {top, part_, bottom}, head_)});
    if (more) names_.push_back(name);
    part_.clear();
    ++number_;
  }
  std::string base_, title_, nav_;
  std::string_view head_;
  PageSink out_;
  CountSink count_;
  size_t room_;
  std::string part_;
  int number_ = 1;
  std::vector<std::string> names_;  // the parts written with kPartCountMark
};

// Pages collected in a vector, their part counts filled in there.
struct PageVector {
  std::vector<WebPage> pages;
  PageSink sink() {
    // Both lambdas capture this, so the PageVector must outlive the series that uses them, as it
    // does in pagesOf.
    return [this](const WebPage& p) { pages.push_back(p); };
  }
  CountSink count() {
    return [this](const std::vector<std::string>& names, int parts) {
      // Only the named pages are rewritten; the last part already carries its real number.
      for (WebPage& p : pages)
        if (std::find(names.begin(), names.end(), p.name) != names.end())
          p.html = withPartCount(std::move(p.html), parts);
    };
  }
};

std::vector<WebPage> pagesOf(std::string_view base, const std::string& title,
                             const std::string& nav, const std::vector<std::string>& blocks,
                             size_t limit, std::string_view head = {}) {
  PageVector out;
  PageSeries series(std::string(base), title, nav, limit, out.sink(), out.count(), head);
  for (const std::string& block : blocks) series.add(block);
  series.finish();
  return std::move(out.pages);
}

std::string sectionHeading(const LibraryDirectory& d) {
  return "<h2 id=\"" + directoryId(d.number) + "\">" + directoryHeading(d) + "</h2>\n";
}

}  // namespace

// A directory's own pages, its entry rows cut into tables of half a page
// and the tables into parts under the limit.
class ConferencePageStream::DirectoryPages {
 public:
  // series_ is declared before tables_, so it is constructed by the time tables_'s sink hands it
  // the first table.
  DirectoryPages(const LibraryConference& c, const LibraryDirectory& d, size_t limit,
                 const Emit& emit, const Count& count)
      : series_("conf" + std::to_string(c.number) + "-dir" + std::to_string(d.number),
                htmlText(c.name) + " - " + directoryHeading(d),
                link(conferencePageName(c.number), htmlText(c.name)), limit, emit, count),
        tables_(limit / 2, [this](std::string&& table) { series_.add(table); }) {}
  void add(const std::string& row) { tables_.add(row); }
  void finish() {
    // The tables are finished first, so the last table reaches the series before the series emits
    // its last part.
    tables_.finish();
    series_.finish();
  }

 private:
  PageSeries series_;
  TableCutter tables_;
};

ConferencePageStream::ConferencePageStream(int number, std::string name, Emit emit, Count count,
                                           size_t limit)
    : limit_(limit),
      emit_(std::move(emit)),
      count_(std::move(count)),
      shape_{number, std::move(name), {}} {}

ConferencePageStream::~ConferencePageStream() = default;

void ConferencePageStream::beginDirectory(int number, std::string description) {
  // The totals stay 0 until endDirectory sets them.
  shape_.directories.push_back({number, std::move(description), 0, 0, {}});
  // Once split, each new directory streams straight to pages of its own.
  if (split_) {
    current_ =
        std::make_unique<DirectoryPages>(shape_, shape_.directories.back(), limit_, emit_, count_);
    return;
  }
  heldRows_.emplace_back();
  // heldBytes_ counts headings and rows but not the table frames; finish() later reckons the exact
  // size.
  heldBytes_ += sectionHeading(shape_.directories.back()).size();
  if (heldBytes_ > limit_) split();
}

void ConferencePageStream::addEntry(const LibraryEntry& entry) {
  std::string row = entryRow(entry);
  if (split_) {
    current_->add(row);
    return;
  }
  heldBytes_ += row.size();
  heldRows_.back().add(row);
  if (heldBytes_ > limit_) split();
}

// The held sections already pass the limit, so the one page would too: the
// directories held so far get their own pages, the one being read goes on.
void ConferencePageStream::split() {
  split_ = true;
  for (size_t i = 0; i < heldRows_.size(); ++i) {
    auto pages =
        std::make_unique<DirectoryPages>(shape_, shape_.directories[i], limit_, emit_, count_);
    const HeldRows& held = heldRows_[i];
    size_t at = 0;
    // ends marks where each held row stops, so the rows reach TableCutter one at a time, as it
    // cuts only between rows.
    for (size_t end : held.ends) {
      pages->add(held.text.substr(at, end - at));
      at = end;
    }
    // Every held directory before the last is complete. The last is the one still being read, or,
    // when called from finish(), the last directory, which finish() closes itself.
    if (i + 1 < heldRows_.size()) {
      pages->finish();
    } else {
      current_ = std::move(pages);
    }
  }
  heldRows_.clear();
  heldBytes_ = 0;
}

void ConferencePageStream::endDirectory(int64_t fileCount, int64_t kbTotal) {
  // The totals feed the conference's directory table whether or not it was split.
  shape_.directories.back().fileCount = fileCount;
  shape_.directories.back().kbTotal = kbTotal;
  if (!split_) return;
  current_->finish();
  current_.reset();
}

ConferenceSummary ConferencePageStream::finish() {
  std::string title = htmlText(shape_.name);
  std::string head = "<h1>" + title + "</h1>\n" + backLink();
  if (!split_) {
    std::string table = directoryTable(shape_, false);
    // The one page's size, reckoned before it is built.
    size_t size = pageFrameSize(title) + head.size() + table.size();
    // This loop must count exactly what the building loop below appends, or the reserve is wrong.
    for (size_t i = 0; i < heldRows_.size(); ++i) {
      size += sectionHeading(shape_.directories[i]).size();
      if (heldRows_[i].empty()) size += kNoFiles.size();
      if (heldRows_[i].empty()) continue;
      size += kEntryTableHead.size() + kTableEnd.size();
      size += heldRows_[i].text.size();
    }
    // Within the limit, the conference keeps a single page with every directory's section on it.
    if (size <= limit_) {
      // The size less the frame is the body, so the reserve covers the whole page.
      std::string out = pageStart(title, size - pageFrameSize(title));
      out += head;
      out += table;
      for (size_t i = 0; i < heldRows_.size(); ++i) {
        out += sectionHeading(shape_.directories[i]);
        if (heldRows_[i].empty()) {
          out += kNoFiles;
          continue;
        }
        out += kEntryTableHead;
        out += heldRows_[i].text;
        // Each directory's rows are freed once copied, so the held text and the finished page are
        // not both whole in memory.
        heldRows_[i] = {};
        out += kTableEnd;
      }
      out += kPageEnd;
      heldRows_.clear();
      emit_({conferencePageName(shape_.number), std::move(out)});
      return summaryOf(shape_);
    }
    // Too large: split gives every directory its pages. current_ holds the last one, which is
    // finished here; there is none when the conference has no directories.
    split();
    if (current_) current_->finish();
    current_.reset();
  }
  emit_({conferencePageName(shape_.number), page(title, {head, directoryTable(shape_, true)})});
  return summaryOf(shape_);
}

std::string withPartCount(std::string html, int parts) {
  std::string number = std::to_string(parts);
  // The search resumes after the inserted number. With 12 parts, "part 1 of" plus the mark becomes
  // "part 1 of 12".
  for (size_t at = html.find(kPartCountMark); at != std::string::npos;
       at = html.find(kPartCountMark, at + number.size()))
    html.replace(at, kPartCountMark.size(), number);
  return html;
}

std::string htmlText(std::string_view cp437) {
  std::string out;
  // A NUL (padding in a DIR line) shows as a blank on the PC; in a page it
  // would end the text for some readers.
  if (cp437.find('\0') != std::string_view::npos) {
    std::string blanked(cp437);
    std::replace(blanked.begin(), blanked.end(), '\0', ' ');
    common::appendHtmlEscaped(out, common::cp437ToUtf8(blanked));
    return out;
  }
  common::appendHtmlEscaped(out, common::cp437ToUtf8(cp437));
  return out;
}

ConferenceSummary summaryOf(const LibraryConference& c) {
  // The directory count is the size of the list; files and Kb are summed with saturatingAdd.
  ConferenceSummary s{c.number, c.name, static_cast<int>(c.directories.size()), 0, 0};
  for (const auto& d : c.directories) {
    s.files = saturatingAdd(s.files, d.fileCount);
    s.kb = saturatingAdd(s.kb, d.kbTotal);
  }
  return s;
}

std::string conferencePageName(int number) { return "conf" + std::to_string(number) + ".html"; }

std::vector<WebPage> conferencePages(const LibraryConference& c, size_t limit) {
  PageVector out;
  ConferencePageStream stream(c.number, c.name, out.sink(), out.count(), limit);
  for (const auto& d : c.directories) {
    stream.beginDirectory(d.number, d.description);
    for (const LibraryEntry& e : d.entries) stream.addEntry(e);
    stream.endDirectory(d.fileCount, d.kbTotal);
  }
  stream.finish();
  // The stream emits the conference page last, after every directory page, because its table needs
  // all the totals.
  std::vector<WebPage>& pages = out.pages;
  // The conference's own page first, as a reader meets them.
  std::rotate(pages.begin(), pages.end() - 1, pages.end());
  return std::move(out.pages);
}

std::string indexPage(const IndexTexts& texts, const std::vector<ConferenceSummary>& conferences) {
  // A title that is blank once trimmed falls back to "File Library".
  std::string title = htmlText(common::trimmed(texts.title));
  if (title.empty()) title = "File Library";
  std::string body = "<h1>" + title + "</h1>\n<p class=\"updated\">" +
                     htmlText(common::trimmed(texts.lastUpdate)) + "</p>\n";
  // The new-files link here and the feed link in the head appear only when newFilesDays is above
  // 0.
  if (texts.newFilesDays > 0)
    body += "<p class=\"nav\">" +
            link(kNewFilesPage,
                 "New files of the last " + std::to_string(texts.newFilesDays) + " days") +
            "</p>\n";
  body +=
      "<table class=\"confs\">\n<thead><tr><th>Conference</th><th>Directories</th><th>Files</th>"
      "<th>Kb</th></tr></thead>\n<tbody>\n";
  int64_t dirs = 0, files = 0, kb = 0;
  for (const auto& c : conferences) {
    body += "<tr><td>" + link(conferencePageName(c.number), htmlText(c.name)) + "</td>" +
            numberCell(c.directories) + numberCell(c.files) + numberCell(c.kb) + "</tr>\n";
    dirs += c.directories;
    files = saturatingAdd(files, c.files);
    kb = saturatingAdd(kb, c.kb);
  }
  body += "</tbody>\n<tfoot><tr><th>Totals</th>" + numberCell(dirs) + numberCell(files) +
          numberCell(kb) + "</tr></tfoot>\n</table>\n";
  return page(title, {body}, texts.newFilesDays > 0 ? kFeedLink : std::string_view());
}

std::vector<WebPage> newFilesPages(const NewFilesReport& report, size_t limit) {
  std::string title = "New files of the last " + std::to_string(report.days) + " days";
  std::vector<const LibraryEntry*> all = allNewEntries(report);
  // The first block always states the date range, file count and Kb total, even when there are no
  // new files.
  std::vector<std::string> blocks{
      "<p class=\"range\">" + dateText(firstNewDay(report.today, report.days)) + " to " +
      dateText(report.today) + ": " + formatWithCommas(static_cast<int64_t>(all.size())) +
      " files, " + formatWithCommas(kbOf(all)) + " Kb</p>\n"};
  if (all.empty()) blocks.push_back("<p class=\"empty\">No new files.</p>\n");
  forEachNewDirectory(report, [&](const LibraryConference& c, const LibraryDirectory& d,
                                  const std::vector<const LibraryEntry*>& entries, bool first) {
    // A conference's heading goes only before its first directory with new files.
    if (first)
      blocks.push_back("<h2>" + link(conferencePageName(c.number), htmlText(c.name)) + "</h2>\n");
    blocks.push_back("<h3>" + directoryHeading(d) + "</h3>\n");
    // Tables of half the limit let a page hold about two before PageSeries starts a new part.
    for (std::string& table : entryTables(entries, limit / 2)) blocks.push_back(std::move(table));
  });
  // The base "new" gives new.html, new-2.html and so on, the names isLibraryPageName accepts.
  return pagesOf("new", title, link(kIndexPage, "All conferences"), blocks, limit, kFeedLink);
}

std::string_view stylesheet() {
  return "body { font-family: sans-serif; margin: 1em auto; max-width: 72em; padding: 0 1em;\n"
         "       color: #ddd; background: #111; }\n"
         "a { color: #5ff; }\n"
         "h1 { color: #ff5; }\n"
         "h2, h3 { color: #5f5; }\n"
         "table { border-collapse: collapse; margin-bottom: 1.5em; }\n"
         "th, td { padding: 0.15em 0.6em; text-align: left; vertical-align: baseline; }\n"
         "thead th { border-bottom: 1px solid #777; }\n"
         "tfoot th, tfoot td { border-top: 1px solid #777; }\n"
         "td.n { text-align: right; white-space: nowrap; }\n"
         "td.name, td.date { font-family: monospace, monospace; white-space: nowrap; }\n"
         ".updated, .range { color: #aaa; }\n";
}

bool isLibraryPageName(std::string_view name) {
  // The folded name is compared against upper-case names, so a listing's case does not matter.
  std::string n = platform::foldDosName(name);
  if (n == "INDEX.HTML" || n == "TALLIX.CSS" || n == "NEW.XML") return true;
  // This advances `at` over a run of digits and is true only if there was at least one.
  auto digits = [&n](size_t& at) {
    size_t start = at;
    while (at < n.size() && n[at] >= '0' && n[at] <= '9') ++at;
    return at > start;
  };
  size_t at = 0;
  // NEW[-<digits>].HTML
  if (n.compare(0, 3, "NEW") == 0) {
    at = 3;
    if (at < n.size() && n[at] == '-') {
      ++at;
      if (!digits(at)) return false;
    }
    return n.substr(at) == ".HTML";
  }
  // CONF<digits>[-DIR<digits>[-<digits>]].HTML
  if (n.compare(0, 4, "CONF") != 0) return false;
  at = 4;
  if (!digits(at)) return false;
  // For example, conf3-dir12-2.html passes as CONF3, -DIR12, -2, then .HTML.
  if (n.compare(at, 4, "-DIR") == 0) {
    at += 4;
    if (!digits(at)) return false;
    if (at < n.size() && n[at] == '-') {
      ++at;
      if (!digits(at)) return false;
    }
  }
  return n.substr(at) == ".HTML";
}

WebLibraryWriter::WebLibraryWriter(const platform::DosDrives& drives, std::string folder,
                                   platform::OutputBatch* outputs)
    : drives_(drives), outputs_(outputs), folder_(std::move(folder)) {
  // Trailing separators are removed, but at least one character stays, so a root such as "\" is
  // kept.
  while (folder_.size() > 1 && (folder_.back() == '\\' || folder_.back() == '/'))
    folder_.pop_back();
  if (auto made = platform::ensureFolder(drives_, folder_); !made)
    failOnFile(drives_, kErrOpening, "cannot make web folder", folder_, made.error(),
               "the web library of TALLIX.INI");
}

void WebLibraryWriter::write(const WebPage& p) {
  auto file = platform::DosFile::openReplacing(drives_, folder_ + "\\" + p.name,
                                               platform::OpenMode::WriteBinary);
  std::string path = folder_ + "\\" + p.name;
  if (!file) failOnFile(drives_, kErrOpening, "cannot write web page", path, file.error());
  // Writing is followed by a flush, so a failed write shows up before commitOutput.
  if (!file->write(p.html) || !file->flush())
    failOnFile(drives_, kErrWriting, "cannot write web page", path, file->error());
  if (!platform::commitOutput(*file, outputs_))
    failOnFile(drives_, kErrClosing, "cannot close web page", path, file->error());
  // The folded name is recorded, so removeStalePages keeps this page whatever case the folder
  // listing shows.
  written_.insert(platform::foldDosName(p.name));
}

bool isGeneratedPage(std::string_view start) {
  // The mark is looked for only before </head>. If </head> is not among the bytes given, find
  // returns npos and every byte is searched.
  size_t head = start.find("</head>");
  return start.substr(0, head).find(kGeneratorMark) != std::string_view::npos;
}

void WebLibraryWriter::fillPartCount(const std::vector<std::string>& names, int parts) {
  // The parts wait in the run's batch: in place first, so that they can be
  // read back (a failure among them is the run's, reported at its next
  // close; the read below then fails as well).
  if (outputs_) outputs_->commit();
  for (const std::string& name : names) {
    // The whole page is read back in 64 KiB pieces, its marks are filled, and write replaces the
    // file.
    std::string path = folder_ + "\\" + name;
    auto file = platform::DosFile::open(drives_, path, platform::OpenMode::ReadBinary);
    if (!file) failOnFile(drives_, kErrOpening, "cannot read back web page", path, file.error());
    std::string html;
    char buffer[65536];
    while (size_t got = file->read(buffer, sizeof buffer)) html.append(buffer, got);
    if (file->readFailed())
      failOnFile(drives_, kErrReading, "cannot read back web page", path, file->error());
    file->close();
    write({name, withPartCount(std::move(html), parts)});
  }
}

void WebLibraryWriter::removeStalePages() {
  auto names = platform::listFiles(drives_, folder_);
  if (!names) failOnFile(drives_, kErrOpening, "cannot list web folder", folder_, names.error());
  for (const std::string& name : *names) {
    // Names that are not ours, and pages written during this run, are left alone.
    if (!isLibraryPageName(name) || written_.count(platform::foldDosName(name))) continue;
    // A page of the sysop's own may carry one of our names: only what this
    // program wrote goes. One that will not go is no reason to fail the run.
    std::string path = folder_ + "\\" + name;
    auto file = platform::DosFile::open(drives_, path, platform::OpenMode::ReadBinary);
    if (!file) continue;
    char start[512];
    // 512 bytes reach well past the generator line near the top of kPageStart.
    size_t got = file->read(start, sizeof start);
    file->close();
    if (isGeneratedPage(std::string_view(start, got))) platform::deleteFile(drives_, path);
  }
}

}  // namespace counter

namespace counter {
namespace {

// SHA-1 (FIPS 180-4), for name-based UUIDs only: nothing here is a secret.
std::array<uint8_t, 20> sha1(std::string_view data) {
  uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  std::string m(data);
  uint64_t bits = static_cast<uint64_t>(data.size()) * 8;
  // Padding is a 0x80 byte, then zeros up to 56 mod 64, then the bit length, most significant byte
  // first. A 3-byte input becomes exactly one 64-byte block.
  m += static_cast<char>(0x80);
  while (m.size() % 64 != 56) m += '\0';
  for (int i = 7; i >= 0; --i) m += static_cast<char>((bits >> (i * 8)) & 0xFF);
  auto rotl = [](uint32_t x, int n) { return (x << n) | (x >> (32 - n)); };
  for (size_t block = 0; block < m.size(); block += 64) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i) {
      const auto* b = reinterpret_cast<const unsigned char*>(m.data() + block + i * 4);
      w[i] = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    }
    // Each block's 16 words are expanded to 80 before the rounds.
    for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
      uint32_t f, k;
      if (i < 20) {
        f = (b & c) | (~b & d);
        k = 0x5A827999;
      } else if (i < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1;
      } else if (i < 60) {
        f = (b & c) | (b & d) | (c & d);
        k = 0x8F1BBCDC;
      } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6;
      }
      uint32_t t = rotl(a, 5) + f + e + k + w[i];
      e = d;
      d = c;
      c = rotl(b, 30);
      b = a;
      a = t;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
  }
  std::array<uint8_t, 20> out{};
  // Each of the five words is written out most significant byte first.
  for (int i = 0; i < 20; ++i) out[i] = static_cast<uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
  return out;
}

// The namespace of this program's feed ids (a random UUID, fixed for good).
constexpr std::array<uint8_t, 16> kFeedNamespace = {0xbe, 0x03, 0xbe, 0x62, 0xa0, 0xc4, 0x42, 0x93,
                                                    0x97, 0xaf, 0xf5, 0x68, 0x96, 0x3e, 0x9e, 0xf4};

// Code page 437 text as escaped UTF-8 XML text; a NUL byte, which XML
// cannot hold, is left out.
std::string xmlText(std::string_view cp437) {
  std::string text(cp437);
  // Removing the NULs first means htmlText's blanking of NUL never applies here.
  text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
  return htmlText(text);
}

std::string boardName(const FeedTexts& texts) {
  // The site, when set, names the board in ids; otherwise the trimmed title does.
  return texts.site.empty() ? common::trimmed(texts.title) : texts.site;
}

// "MM-DD-YY" of an entry as "YYYY-MM-DD"; empty when it is no date.
std::string isoDate(std::string_view entryDate) {
  // entryDay takes a whole line, so the date is placed after 23 blanks of padding before it is
  // read.
  std::string line(23, ' ');
  line += entryDate;
  auto day = entryDay(line);
  if (!day) return {};
  std::string d = dateText(*day);  // MM-DD-YYYY
  // dateText's "03-14-1995" becomes "1995-03-14".
  return d.substr(6, 4) + "-" + d.substr(0, 2) + "-" + d.substr(3, 2);
}

}  // namespace

std::string nameBasedUuid(const std::array<uint8_t, 16>& nameSpace, std::string_view name) {
  // The hash covers the 16 namespace bytes followed by the name; only its first 16 bytes make the
  // UUID.
  std::string data(reinterpret_cast<const char*>(nameSpace.data()), nameSpace.size());
  data += name;
  std::array<uint8_t, 20> hash = sha1(data);
  hash[6] = static_cast<uint8_t>((hash[6] & 0x0F) | 0x50);  // version 5
  hash[8] = static_cast<uint8_t>((hash[8] & 0x3F) | 0x80);  // the RFC 4122 variant
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 hex groups.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[hash[i] >> 4];
    out += kHex[hash[i] & 0x0F];
  }
  return out;
}

std::string feedEntryId(const FeedTexts& texts, int conference, int directory,
                        std::string_view fileName) {
  // An id stays the same across runs for the same board, conference, directory and folded file
  // name. The newlines keep conference 1, directory 23 apart from conference 12, directory 3.
  return "urn:uuid:" +
         nameBasedUuid(kFeedNamespace, boardName(texts) + "\n" + std::to_string(conference) + "\n" +
                                           std::to_string(directory) + "\n" +
                                           platform::foldDosName(fileName));
}

std::string utcOffsetText(const std::tm& local) {
  // Offsets on Earth lie within a day.
  int minutes = static_cast<int>(std::clamp<long>(local.tm_gmtoff / 60, -1439, 1439));
  // Sign and size are split: -330 minutes prints as "-05:30".
  int size = minutes < 0 ? -minutes : minutes;
  char text[16];
  std::snprintf(text, sizeof text, "%c%02d:%02d", minutes < 0 ? '-' : '+', size / 60, size % 60);
  return text;
}

std::string rfc3339Time(const std::tm& local) {
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                std::min(local.tm_sec, 59));
  return text + utcOffsetText(local);
}

std::string newFilesFeed(const FeedTexts& texts, const NewFilesReport& report) {
  std::string title = xmlText(common::trimmed(texts.title));
  if (title.empty()) title = "File Library";
  // The alternate link is texts.site plus the new-files page, which is relative when no site is
  // set.
  std::string out =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<feed xmlns=\"http://www.w3.org/2005/Atom\">\n"
      "<id>urn:uuid:" +
      nameBasedUuid(kFeedNamespace, boardName(texts) + "\n" + std::string(kFeedName)) +
      "</id>\n<title>" + title + ": new files of the last " + std::to_string(report.days) +
      " days</title>\n<updated>" + texts.updated + "</updated>\n<author><name>" + title +
      "</name></author>\n<link rel=\"alternate\" type=\"text/html\" href=\"" + texts.site +
      std::string(kNewFilesPage) + "\"/>\n";
  // A self link is written only when the site is known, since it needs an absolute place.
  if (!texts.site.empty())
    out += "<link rel=\"self\" type=\"application/atom+xml\" href=\"" + texts.site +
           std::string(kFeedName) + "\"/>\n";
  forEachNewDirectory(report, [&](const LibraryConference& c, const LibraryDirectory& d,
                                  const std::vector<const LibraryEntry*>& entries, bool) {
    for (const LibraryEntry* e : entries) {
      std::string date = isoDate(e->date);
      std::string entryTitle = xmlText(e->name);
      // The title adds the first description line, but only when that line is not blank.
      if (!e->description.empty() && !common::trimmed(e->description[0]).empty())
        entryTitle += " - " + xmlText(common::trimmed(e->description[0]));
      out += "<entry>\n<id>" + feedEntryId(texts, c.number, d.number, e->name) + "</id>\n<title>" +
             entryTitle + "</title>\n<updated>" +
             (date.empty() ? texts.updated : date + "T00:00:00" + texts.utcOffset) +
             "</updated>\n<link rel=\"alternate\" type=\"text/html\" href=\"" + texts.site +
             conferencePageName(c.number) + "\"/>\n";
      std::string summary;
      // Trimmed description lines are joined with newlines; an entry with no lines gets no
      // summary.
      for (const std::string& line : e->description) {
        if (!summary.empty()) summary += "\n";
        summary += xmlText(common::trimmed(line));
      }
      if (!summary.empty()) out += "<summary>" + summary + "</summary>\n";
      out += "</entry>\n";
    }
  });
  return out + "</feed>\n";
}

}  // namespace counter
