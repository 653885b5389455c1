#include "counter/library/atom_feed.h"

#include <uuid/uuid.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "common/text.h"
#include "counter/library/web_pages.h"
#include "counter/outputs/menu_file.h"
#include "platform/dos_drives.h"

namespace counter {
namespace {

// The namespace of this program's feed ids (a random UUID, fixed for good).
constexpr std::array<uint8_t, 16> kFeedNamespace = {0xbe, 0x03, 0xbe, 0x62, 0xa0, 0xc4, 0x42, 0x93,
                                                    0x97, 0xaf, 0xf5, 0x68, 0x96, 0x3e, 0x9e, 0xf4};

// Code page 437 text as escaped UTF-8 XML text, as the pages show it: a
// NUL byte, which XML cannot hold, as a blank.
std::string xmlText(std::string_view cp437) { return htmlText(cp437); }

// A link to a page of the library: absolute with a site, escaped (a site
// may hold a '&').
std::string pageLink(const FeedTexts& texts, std::string_view page) {
  std::string href;
  common::appendHtmlEscaped(href, texts.site + std::string(page));
  return href;
}

std::string boardName(const FeedTexts& texts) {
  return texts.site.empty() ? common::trimmed(texts.title) : texts.site;
}

// "MM-DD-YY" of an entry as "YYYY-MM-DD"; empty when it is no date.
std::string isoDate(std::string_view entryDate) {
  std::string line(23, ' ');
  line += entryDate;
  auto day = entryDay(line);
  if (!day) return {};
  std::string d = dateText(*day);  // MM-DD-YYYY
  return d.substr(6, 4) + "-" + d.substr(0, 2) + "-" + d.substr(3, 2);
}

}  // namespace

std::string nameBasedUuid(const std::array<uint8_t, 16>& nameSpace, std::string_view name) {
  uuid_t id;
  uuid_generate_sha1(id, nameSpace.data(), name.data(), name.size());
  char text[37];  // 36 characters and the NUL
  uuid_unparse_lower(id, text);
  return text;
}

std::string feedEntryId(const FeedTexts& texts, int conference, int directory,
                        std::string_view fileName, int listing) {
  std::string name = boardName(texts) + "\n" + std::to_string(conference) + "\n" +
                     std::to_string(directory) + "\n" + platform::foldDosName(fileName);
  // The first listing keeps the id the file has always had.
  if (listing > 1) {
    name += '\n';
    name += std::to_string(listing);
  }
  return "urn:uuid:" + nameBasedUuid(kFeedNamespace, name);
}

std::string utcOffsetText(const std::tm& local) {
  // Offsets on Earth lie within a day.
  int minutes = static_cast<int>(std::clamp<long>(local.tm_gmtoff / 60, -1439, 1439));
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
  std::string out =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<feed xmlns=\"http://www.w3.org/2005/Atom\">\n" +
      std::string(kFeedGeneratorMark) + "\n<id>urn:uuid:" +
      nameBasedUuid(kFeedNamespace, boardName(texts) + "\n" + std::string(kFeedName)) +
      "</id>\n<title>" + title + ": new files of the last " + std::to_string(report.days) +
      " days</title>\n<updated>" + texts.updated + "</updated>\n<author><name>" + title +
      "</name></author>\n<link rel=\"alternate\" type=\"text/html\" href=\"" +
      pageLink(texts, kNewFilesPage) + "\"/>\n";
  if (!texts.site.empty())
    out += "<link rel=\"self\" type=\"application/atom+xml\" href=\"" + pageLink(texts, kFeedName) +
           "\"/>\n";
  forEachNewDirectory(report, [&](const LibraryConference& c, const LibraryDirectory& d,
                                  const std::vector<const LibraryEntry*>& entries, bool) {
    std::map<std::string, int> listings;  // of each (folded) name so far
    for (const LibraryEntry* e : entries) {
      int listing = ++listings[platform::foldDosName(e->name)];
      std::string date = isoDate(e->date);
      std::string entryTitle = xmlText(e->name);
      if (!e->description.empty() && !common::trimmed(e->description[0]).empty())
        entryTitle += " - " + xmlText(common::trimmed(e->description[0]));
      std::string page = e->page.empty() ? conferencePageName(c.number) : e->page;
      out += "<entry>\n<id>" + feedEntryId(texts, c.number, d.number, e->name, listing) +
             "</id>\n<title>" + entryTitle + "</title>\n<updated>" +
             (date.empty() ? texts.updated : date + "T00:00:00" + texts.utcOffset) +
             "</updated>\n<link rel=\"alternate\" type=\"text/html\" href=\"" +
             pageLink(texts, page) + "\"/>\n";
      std::string summary;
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
