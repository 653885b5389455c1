#include "counter/web_library.h"

#include "common/cp437.h"
#include "common/text.h"
#include "counter/error_table.h"
#include "counter/menu_file.h"
#include "platform/dos_file.h"
#include "platform/folders.h"
#include "platform/system_error.h"

namespace counter {
namespace {

std::string page(std::string_view title, std::string_view body) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  out += title;
  out += "</title>\n<link rel=\"stylesheet\" href=\"";
  out += kStylesheet;
  out += "\">\n</head>\n<body>\n";
  out += body;
  out += "</body>\n</html>\n";
  return out;
}

std::string numberCell(int64_t value) {
  return "<td class=\"n\">" + formatWithCommas(value) + "</td>";
}

std::string link(std::string_view href, std::string_view text) {
  return "<a href=\"" + std::string(href) + "\">" + std::string(text) + "</a>";
}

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

std::string entryTable(const std::vector<const LibraryEntry*>& entries) {
  if (entries.empty()) return "<p class=\"empty\">No files.</p>\n";
  std::string out(kEntryTableHead);
  for (const LibraryEntry* e : entries) out += entryRow(*e);
  return out + std::string(kTableEnd);
}

std::vector<const LibraryEntry*> allEntries(const LibraryDirectory& d) {
  std::vector<const LibraryEntry*> entries;
  for (const LibraryEntry& e : d.entries) entries.push_back(&e);
  return entries;
}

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

// An entry table cut into tables of at most about `limit` bytes each.
std::vector<std::string> entryTables(const std::vector<const LibraryEntry*>& entries,
                                     size_t limit) {
  if (entries.empty()) return {"<p class=\"empty\">No files.</p>\n"};
  std::vector<std::string> tables;
  std::string rows;
  auto close = [&] {
    tables.push_back(std::string(kEntryTableHead) + rows + std::string(kTableEnd));
    rows.clear();
  };
  for (const LibraryEntry* e : entries) {
    std::string row = entryRow(*e);
    if (!rows.empty() && rows.size() + row.size() + kEntryTableHead.size() + 64 > limit) close();
    rows += row;
  }
  close();
  return tables;
}

// "<base>.html", then "<base>-2.html", ...
std::string partName(std::string_view base, int part) {
  std::string name(base);
  if (part > 1) name += "-" + std::to_string(part);
  return name + ".html";
}

// Blocks of HTML put on as few pages as keep each under `limit` bytes, the
// parts linked to each other; `nav` opens every page.
std::vector<WebPage> pagesOf(std::string_view base, const std::string& title,
                             const std::string& nav, const std::vector<std::string>& blocks,
                             size_t limit) {
  constexpr size_t kFrame = 2048;  // the page's head and its part links
  size_t room = limit > kFrame ? limit - kFrame - nav.size() - title.size() * 2 : 0;
  std::vector<std::string> parts(1);
  for (const std::string& block : blocks) {
    if (!parts.back().empty() && parts.back().size() + block.size() > room) parts.emplace_back();
    parts.back() += block;
  }
  std::vector<WebPage> pages;
  for (size_t i = 0; i < parts.size(); ++i) {
    int part = static_cast<int>(i) + 1;
    std::string links;
    if (part > 1) links += " | " + link(partName(base, part - 1), "Previous part");
    if (i + 1 < parts.size()) links += " | " + link(partName(base, part + 1), "Next part");
    std::string body = "<h1>" + title + "</h1>\n<p class=\"nav\">" + nav + links + "</p>\n";
    pages.push_back({partName(base, part), page(title, body + parts[i])});
  }
  return pages;
}

// A directory's own pages, its entries cut into parts under `limit`.
std::vector<WebPage> directoryPages(const LibraryConference& c, const LibraryDirectory& d,
                                    size_t limit) {
  std::string base = "conf" + std::to_string(c.number) + "-dir" + std::to_string(d.number);
  return pagesOf(base, htmlText(c.name) + " - " + directoryHeading(d),
                 link(conferencePageName(c.number), htmlText(c.name)),
                 entryTables(allEntries(d), limit / 2), limit);
}

}  // namespace

std::string htmlText(std::string_view cp437) {
  std::string out;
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
  std::string title = htmlText(c.name);
  std::string head = "<h1>" + title + "</h1>\n" + backLink();
  std::string sections;
  for (const auto& d : c.directories) {
    sections += "<h2 id=\"" + directoryId(d.number) + "\">" + directoryHeading(d) + "</h2>\n";
    sections += entryTable(allEntries(d));
    if (sections.size() > limit) break;  // split below; no need to build the rest
  }
  std::string whole = page(title, head + directoryTable(c, false) + sections);
  if (whole.size() <= limit) return {{conferencePageName(c.number), whole}};

  std::vector<WebPage> pages{
      {conferencePageName(c.number), page(title, head + directoryTable(c, true))}};
  for (const auto& d : c.directories)
    for (WebPage& p : directoryPages(c, d, limit)) pages.push_back(std::move(p));
  return pages;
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
  return page(title, body);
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
  return pagesOf("new", title, link(kIndexPage, "All conferences"), blocks, limit);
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
  std::string n = platform::foldDosName(name);
  if (n == "INDEX.HTML" || n == "TALLIX.CSS") return true;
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

WebLibraryWriter::WebLibraryWriter(const platform::DosDrives& drives, std::string folder)
    : drives_(drives), folder_(std::move(folder)) {
  while (folder_.size() > 1 && (folder_.back() == '\\' || folder_.back() == '/'))
    folder_.pop_back();
  if (auto made = platform::ensureFolder(drives_, folder_); !made)
    throw RunError(kErrOpening,
                   "web folder " + folder_ + ": " + platform::systemErrorText(made.error().code));
}

void WebLibraryWriter::write(const WebPage& p) {
  auto file = platform::DosFile::openReplacing(drives_, folder_ + "\\" + p.name,
                                               platform::OpenMode::WriteBinary);
  if (!file) throw RunError(kErrOpening);
  if (!file->write(p.html) || !file->flush()) throw RunError(kErrWriting);
  if (!file->close()) throw RunError(kErrClosing);
  written_.insert(platform::foldDosName(p.name));
}

void WebLibraryWriter::removeStalePages() {
  auto names = platform::listFiles(drives_, folder_);
  if (!names) throw RunError(kErrOpening);
  for (const std::string& name : *names) {
    if (!isLibraryPageName(name) || written_.count(platform::foldDosName(name))) continue;
    // Our own leftovers only; one that will not go is no reason to fail the run.
    platform::deleteFile(drives_, folder_ + "\\" + name);
  }
}

}  // namespace counter
