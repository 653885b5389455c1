#include "counter/library/web_pages.h"

#include <algorithm>
#include <utility>

#include "common/cp437.h"
#include "common/text.h"
#include "counter/outputs/menu_file.h"
#include "platform/dos_drives.h"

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
static_assert(kPageStart.find(kGeneratorMark) < kPageStart.find("<title>"));
constexpr std::string_view kBodyStart = "</head>\n<body>\n";
// In the head of index.html and the new-files pages: where readers find the feed.
constexpr std::string_view kFeedLink =
    "<link rel=\"alternate\" type=\"application/atom+xml\" href=\"new.xml\" title=\"New "
    "files\">\n";
constexpr std::string_view kPageEnd = "</body>\n</html>\n";

// The bytes a page takes around its body; `head` is more of its head.
size_t pageFrameSize(std::string_view title, std::string_view head = {}) {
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

std::string link(std::string_view href, std::string_view text) {
  return "<a href=\"" + std::string(href) + "\">" + std::string(text) + "</a>";
}

std::string directoryId(int number) { return "dir" + std::to_string(number); }

// "conf<conference>-dir<directory>": a directory's own pages without ".html".
std::string directoryPageBase(int conference, int directory) {
  return "conf" + std::to_string(conference) + "-dir" + std::to_string(directory);
}

std::string directoryPageName(int conference, int directory) {
  return directoryPageBase(conference, directory) + ".html";
}

std::string directoryHeading(const LibraryDirectory& d) {
  return "Directory " + std::to_string(d.number) + ": " + htmlText(d.description);
}

std::string entryRow(const LibraryEntry& e) {
  std::string row = "<tr><td class=\"name\">" + htmlText(e.name) + "</td>" + numberCell(e.size) +
                    "<td class=\"date\">" + htmlText(e.date) + "</td><td>";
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
    if (!rows_.empty() && rows_.size() + row.size() + 64 > limit_) close();
    if (rows_.empty()) {
      rows_.reserve(limit_);  // no growing by doubling past the limit
      rows_ = kEntryTableHead;
    }
    rows_ += row;
    any_ = true;
  }
  void finish() {
    if (any_)
      close();
    else
      out_(std::string(kNoFiles));
  }

 private:
  void close() {
    rows_ += kTableEnd;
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
  std::string name(base);
  if (part > 1) name += "-" + std::to_string(part);
  return name + ".html";
}

// Blocks of HTML put on as few pages as keep each under `limit` bytes, the
// parts linked to each other above and below; `nav` opens every page, and
// `listed` (kListedMark, or nothing) follows it. A part is held until the
// next block shows whether another part follows it; the parts before the
// last go out before their number is known (PageSink).
class PageSeries {
 public:
  PageSeries(std::string base, std::string title, std::string nav, size_t limit, PageSink& out,
             std::string_view head = {}, std::string_view listed = {})
      : base_(std::move(base)),
        title_(std::move(title)),
        nav_(std::move(nav)),
        head_(head),
        listed_(listed),
        out_(out) {
    constexpr size_t kFrame = 2048;  // the page's head and its part links, twice
    room_ = limit > kFrame ? limit - kFrame - nav_.size() * 2 - title_.size() * 2 : 0;
    part_.reserve(std::min(room_, limit));
  }
  // Returns the number of the part that holds the block.
  int add(const std::string& block) {
    if (!part_.empty() && part_.size() + block.size() > room_) emitPart(true);
    part_ += block;
    return number_;
  }
  // `listedNote` goes where kListedMark stands, on every part.
  void finish(std::string_view listedNote = {}) {
    listedNote_ = listedNote;
    emitPart(false);
  }

 private:
  void emitPart(bool more) {
    bool series = more || number_ > 1;
    std::string links;
    if (series) {
      links += " | part " + std::to_string(number_) + " of " +
               (more ? std::string(kPartCountMark) : std::to_string(number_));
    }
    if (number_ > 1) links += " | " + link(partName(base_, number_ - 1), "Previous part");
    if (more) links += " | " + link(partName(base_, number_ + 1), "Next part");
    // A part that goes out before the end gets the mark, the last the note.
    std::string_view listed = more || listed_.empty() ? listed_ : listedNote_;
    std::string top = "<h1>" + title_ + "</h1>\n<p class=\"nav\">" + nav_ + links + "</p>\n" +
                      std::string(listed);
    std::string bottom = series ? "<p class=\"nav\">" + nav_ + links + "</p>\n" : "";
    WebPage out{partName(base_, number_), page(title_, {top, part_, bottom}, head_)};
    part_.clear();
    if (more) {
      out_.partAwaitingCount(out);
      ++number_;
      return;
    }
    // The last part: now the number is known, the parts before it first.
    if (series) out_.partsCounted(number_, listedNote_);
    out_.page(out);
  }
  std::string base_, title_, nav_;
  std::string_view head_, listed_;
  std::string listedNote_;
  PageSink& out_;
  size_t room_;
  std::string part_;
  int number_ = 1;
};

// Pages collected in a vector, their part counts filled in there.
class PageVector : public PageSink {
 public:
  std::vector<WebPage> pages;
  void page(const WebPage& p) override { pages.push_back(p); }
  void partAwaitingCount(const WebPage& part) override {
    awaiting_.push_back(pages.size());
    pages.push_back(part);
  }
  void partsCounted(int parts, std::string_view listedNote) override {
    for (size_t at : awaiting_)
      pages[at].html = withPartCount(std::move(pages[at].html), parts, listedNote);
    awaiting_.clear();
  }

 private:
  std::vector<size_t> awaiting_;  // where the parts awaiting their count are
};

std::vector<WebPage> pagesOf(std::string_view base, const std::string& title,
                             const std::string& nav, const std::vector<std::string>& blocks,
                             size_t limit, std::string_view head = {}) {
  PageVector out;
  PageSeries series(std::string(base), title, nav, limit, out, head);
  for (const std::string& block : blocks) series.add(block);
  series.finish();
  return std::move(out.pages);
}

std::string sectionHeading(const LibraryDirectory& d) {
  return "<h2 id=\"" + directoryId(d.number) + "\">" + directoryHeading(d) + "</h2>\n";
}

}  // namespace

// A directory's own pages, its entry rows cut into tables of half a page
// and the tables into parts under the limit; each part says how many of the
// directory's files it lists, once that is known.
class ConferencePageStream::DirectoryPages {
 public:
  DirectoryPages(const LibraryConference& c, const LibraryDirectory& d, size_t limit, PageSink& out)
      : base_(directoryPageBase(c.number, d.number)),
        series_(base_, htmlText(c.name) + " - " + directoryHeading(d),
                link(conferencePageName(c.number), htmlText(c.name)), limit, out, {}, kListedMark),
        tables_(limit / 2, [this](std::string&& table) { place(table); }) {}
  void add(const std::string& row) {
    tables_.add(row);
    ++rows_;
  }
  void finish(std::string_view listedNote) {
    tables_.finish();
    series_.finish(listedNote);
  }
  // Where its rows went, once finished.
  std::vector<RowsOnPage> placed() { return std::move(placed_); }

 private:
  // A table holds the rows from the last table's end to the rows added so
  // far (the cutter hands one on before it takes the row that overflows it).
  void place(const std::string& table) {
    int part = series_.add(table);
    if (placed_.empty() || placed_.back().page != partName(base_, part))
      placed_.push_back({tabled_, partName(base_, part)});
    tabled_ = rows_;
  }
  std::string base_;
  PageSeries series_;
  TableCutter tables_;
  size_t rows_ = 0;    // added so far
  size_t tabled_ = 0;  // handed on in tables
  std::vector<RowsOnPage> placed_;
};

ConferencePageStream::ConferencePageStream(int number, std::string name, PageSink& out,
                                           size_t limit)
    : limit_(limit), out_(out), shape_{number, std::move(name), {}} {}

ConferencePageStream::~ConferencePageStream() = default;

void ConferencePageStream::beginDirectory(int number, std::string description) {
  shape_.directories.push_back({number, std::move(description), 0, 0, {}});
  shown_.emplace_back();
  if (split_) {
    current_ = std::make_unique<DirectoryPages>(shape_, shape_.directories.back(), limit_, out_);
    return;
  }
  heldRows_.emplace_back();
  heldBytes_ += sectionHeading(shape_.directories.back()).size();
  if (heldBytes_ > limit_) split();
}

void ConferencePageStream::addEntry(const LibraryEntry& entry) {
  std::string row = entryRow(entry);
  ++shown_.back().rows;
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
    auto pages = std::make_unique<DirectoryPages>(shape_, shape_.directories[i], limit_, out_);
    const HeldRows& held = heldRows_[i];
    size_t at = 0;
    for (size_t end : held.ends) {
      pages->add(held.text.substr(at, end - at));
      at = end;
    }
    if (i + 1 < heldRows_.size()) {
      pages->finish(listedNote(shape_.directories[i].fileCount, shown_[i].rows));
      shown_[i].pages = pages->placed();
    } else {
      current_ = std::move(pages);
    }
  }
  heldRows_.clear();
  heldBytes_ = 0;
}

void ConferencePageStream::endDirectory(int64_t fileCount, int64_t kbTotal) {
  shape_.directories.back().fileCount = fileCount;
  shape_.directories.back().kbTotal = kbTotal;
  if (split_) finishCurrent();
}

// The directory read last has ended: its pages are done.
void ConferencePageStream::finishCurrent() {
  if (!current_) return;
  current_->finish(listedNote(shape_.directories.back().fileCount, shown_.back().rows));
  shown_.back().pages = current_->placed();
  current_.reset();
}

std::string ConferencePageStream::pageOf(int directory, size_t row) const {
  for (size_t i = 0; i < shape_.directories.size(); ++i) {
    if (shape_.directories[i].number != directory) continue;
    const std::vector<RowsOnPage>& pages = shown_[i].pages;
    for (auto on = pages.rbegin(); on != pages.rend(); ++on)
      if (on->firstRow <= row) return on->page;
    break;
  }
  return conferencePageName(shape_.number);
}

ConferenceSummary ConferencePageStream::finish() {
  std::string title = htmlText(shape_.name);
  std::string head = "<h1>" + title + "</h1>\n" + backLink();
  if (!split_) {
    std::string table = directoryTable(shape_, false);
    // The one page's size, reckoned before it is built.
    size_t size = pageFrameSize(title) + head.size() + table.size();
    for (size_t i = 0; i < heldRows_.size(); ++i) {
      size += sectionHeading(shape_.directories[i]).size();
      size += listedNote(shape_.directories[i].fileCount, shown_[i].rows).size();
      if (heldRows_[i].empty()) size += kNoFiles.size();
      if (heldRows_[i].empty()) continue;
      size += kEntryTableHead.size() + kTableEnd.size();
      size += heldRows_[i].text.size();
    }
    if (size <= limit_) {
      std::string out = pageStart(title, size - pageFrameSize(title));
      out += head;
      out += table;
      for (size_t i = 0; i < heldRows_.size(); ++i) {
        out += sectionHeading(shape_.directories[i]);
        out += listedNote(shape_.directories[i].fileCount, shown_[i].rows);
        if (heldRows_[i].empty()) {
          out += kNoFiles;
          continue;
        }
        out += kEntryTableHead;
        out += heldRows_[i].text;
        heldRows_[i] = {};
        out += kTableEnd;
      }
      out += kPageEnd;
      heldRows_.clear();
      out_.page({conferencePageName(shape_.number), std::move(out)});
      return summaryOf(shape_);
    }
    split();
    finishCurrent();
  }
  out_.page({conferencePageName(shape_.number), page(title, {head, directoryTable(shape_, true)})});
  return summaryOf(shape_);
}

namespace {

void replaceAll(std::string& html, std::string_view mark, std::string_view text) {
  for (size_t at = html.find(mark); at != std::string::npos; at = html.find(mark, at + text.size()))
    html.replace(at, mark.size(), text);
}

}  // namespace

std::string withPartCount(std::string html, int parts, std::string_view listedNote) {
  replaceAll(html, kPartCountMark, std::to_string(parts));
  replaceAll(html, kListedMark, listedNote);
  return html;
}

std::string listedNote(int64_t fileCount, size_t rows) {
  auto listed = static_cast<int64_t>(rows);
  if (listed == fileCount) return {};
  return "<p class=\"listed\">" + formatWithCommas(fileCount) + " files, " +
         formatWithCommas(listed) + " listed</p>\n";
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
  ConferencePageStream stream(c.number, c.name, out, limit);
  for (const auto& d : c.directories) {
    stream.beginDirectory(d.number, d.description);
    for (const LibraryEntry& e : d.entries) stream.addEntry(e);
    stream.endDirectory(d.fileCount, d.kbTotal);
  }
  stream.finish();
  std::vector<WebPage>& pages = out.pages;
  // The conference's own page first, as a reader meets them.
  std::rotate(pages.begin(), pages.end() - 1, pages.end());
  return std::move(out.pages);
}

std::string indexPage(const IndexTexts& texts, const std::vector<ConferenceSummary>& conferences) {
  std::string title = htmlText(common::trimmed(texts.title));
  if (title.empty()) title = "File Library";
  std::string body = "<h1>" + title + "</h1>\n<p class=\"updated\">" +
                     htmlText(common::trimmed(texts.lastUpdate)) + "</p>\n";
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
  std::vector<std::string> blocks{
      "<p class=\"range\">" + dateText(firstNewDay(report.today, report.days)) + " to " +
      dateText(report.today) + ": " + formatWithCommas(static_cast<int64_t>(all.size())) +
      " files, " + formatWithCommas(kbOf(all)) + " Kb</p>\n"};
  if (all.empty()) blocks.push_back("<p class=\"empty\">No new files.</p>\n");
  forEachNewDirectory(report, [&](const LibraryConference& c, const LibraryDirectory& d,
                                  const std::vector<const LibraryEntry*>& entries, bool first) {
    if (first)
      blocks.push_back("<h2>" + link(conferencePageName(c.number), htmlText(c.name)) + "</h2>\n");
    blocks.push_back("<h3>" + directoryHeading(d) + "</h3>\n");
    for (std::string& table : entryTables(entries, limit / 2)) blocks.push_back(std::move(table));
  });
  return pagesOf("new", title, link(kIndexPage, "All conferences"), blocks, limit, kFeedLink);
}

// Any window from a phone's 320 pixels to a wide screen shows a page
// without scrolling sideways: a word longer than the line (a description
// of one 300-character word) breaks anywhere, and in a narrow window each
// file's row stacks its cells, the name, size and date on a line above
// the description.
std::string_view stylesheet() {
  return "body { font-family: sans-serif; margin: 1em auto; max-width: 72em; padding: 0 1em;\n"
         "       color: #ddd; background: #111; overflow-wrap: anywhere; }\n"
         "a { color: #5ff; }\n"
         "h1 { color: #ff5; }\n"
         "h2, h3 { color: #5f5; }\n"
         "table { border-collapse: collapse; margin-bottom: 1.5em; }\n"
         "th, td { padding: 0.15em 0.6em; text-align: left; vertical-align: baseline; }\n"
         "thead th { border-bottom: 1px solid #777; }\n"
         "tfoot th, tfoot td { border-top: 1px solid #777; }\n"
         "td.n { text-align: right; white-space: nowrap; }\n"
         "td.name, td.date { font-family: monospace, monospace; white-space: nowrap; }\n"
         ".updated, .range, .listed { color: #aaa; }\n"
         "@media (max-width: 36em) {\n"
         "  body { padding: 0 0.5em; }\n"
         "  table.files, table.files tbody, table.files tr, table.files td { display: block; }\n"
         "  table.files thead { display: none; }\n"
         "  table.files tr { padding: 0.3em 0; border-bottom: 1px solid #333; }\n"
         "  table.files td { padding: 0.1em 0.3em; }\n"
         "  table.files td.name, table.files td.n, table.files td.date { display: inline-block; }\n"
         "}\n";
}

bool isLibraryPageName(std::string_view name) {
  std::string n = platform::foldDosName(name);
  if (n == "INDEX.HTML" || n == "TALLIX.CSS" || n == "NEW.XML") return true;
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

}  // namespace counter
