/*
 * Parses the INI-style TALLIX.INI into a Settings value and can write the settings back out as
 * text. readSettings loads the whole file. parseSettings strips a UTF-8 byte-order mark, ends the
 * text at the first 0x1A byte and converts it to code page 437, then walks it line by line: each
 * [section] and setting name is lower-cased and looked up in the knownSettings table, whose setter
 * checks the value and writes it into the Settings. The first problem ends parsing with its line
 * number and message. settingsTemplate gives a starting file, describeSettings prints the values
 * in effect, and privateConferenceWarnings checks them against the conference table.
 */
#include "common/settings_file.h"

#include <charconv>
#include <functional>
#include <map>
#include <vector>

#include "common/cp437.h"
#include "platform/dos_file.h"

namespace common {
namespace {

// The text in double quotes, built piece by piece: GCC 12 misreads a literal
// plus a temporary string as an overlapping copy (-Wrestrict).
std::string quoted(std::string_view s) {
  std::string q = "\"";
  q += s;
  q += '"';
  return q;
}

// Upper bounds passed to number(); a value above one is refused, not clamped.
constexpr int kMaxConferenceNumber = 65535;
constexpr int kMaxDirectoryNumber = 65535;
constexpr int kMaxDays = 3650;

// Space and tab are taken from both ends, and a CR from the back as well.
std::string_view trimBoth(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Only A to Z change. Bytes above 0x7F, code page 437 letters included, stay as they are, so names
// match in any case of ASCII letters only.
std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A whole decimal number within [low, high], nothing else.
std::optional<int> number(std::string_view text, int low, int high) {
  // from_chars takes an optional minus sign but no plus sign, so the trimmed text must be digits:
  // " 12 " gives 12, while "12x" and "+3" give nullopt. A value too big for int fails as out of
  // range.
  text = trimBoth(text);
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

std::vector<std::string_view> commaItems(std::string_view value) {
  std::vector<std::string_view> items;
  // A blank value gives no items, so "exclude-conferences =" sets nothing. Otherwise each comma
  // splits, and "2,,5" yields an empty middle item that number() then refuses.
  if (trimBoth(value).empty()) return items;
  size_t start = 0;
  while (true) {
    size_t comma = value.find(',', start);
    // When no comma is left, comma - start asks substr for more than remains, so the last item
    // runs to the end.
    items.push_back(trimBoth(value.substr(start, comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return items;
}

using Setter = std::function<std::optional<std::string>(Settings&, std::string_view)>;

std::optional<std::string> setConferences(Settings& s, std::string_view value) {
  for (std::string_view item : commaItems(value)) {
    size_t dash = item.find('-');
    // Without a dash, first and last are the same number. "5-7" adds 5, 6 and 7, while "7-5" and
    // "-3" (whose first part is empty) are refused. Items before a bad one are already inserted,
    // but the result then carries a problem.
    auto first = number(item.substr(0, dash), 0, kMaxConferenceNumber);
    auto last = dash == std::string_view::npos
                    ? first
                    : number(item.substr(dash + 1), 0, kMaxConferenceNumber);
    if (!first || !last || *last < *first)
      return quoted(item) + " is not a conference number or a range such as 5-7 (numbers from 0)";
    for (int n = *first; n <= *last; ++n) s.lists.excludedConferences.insert(n);
  }
  return std::nullopt;
}

std::optional<std::string> setDirectories(Settings& s, std::string_view value) {
  for (std::string_view item : commaItems(value)) {
    size_t colon = item.find(':');
    auto conference = number(item.substr(0, colon), 0, kMaxConferenceNumber);
    // A missing colon leaves directory empty, so "3" alone is refused. "0:3" excludes directory 3
    // of conference 0; directory 0 is out of range.
    auto directory = colon == std::string_view::npos
                         ? std::nullopt
                         : number(item.substr(colon + 1), 1, kMaxDirectoryNumber);
    if (!conference || !directory)
      return quoted(item) + " is not conference:directory such as 0:3 (directories counted from 1)";
    s.lists.excludedDirectories.insert({*conference, *directory});
  }
  return std::nullopt;
}

std::optional<std::string> setPrivate(Settings& s, std::string_view value) {
  // Matched in any case, so "Exclude" works too; the message quotes the value as written.
  std::string word = lowerAscii(value);
  if (word == "include") {
    s.lists.excludePrivate = false;
  } else if (word == "exclude") {
    s.lists.excludePrivate = true;
  } else {
    return quoted(value) + " is neither include nor exclude";
  }
  return std::nullopt;
}

std::optional<std::string> setUnreadable(Settings& s, std::string_view value) {
  std::string word = lowerAscii(value);
  if (word == "stop") {
    s.run.skipUnreadableDirFiles = false;
  } else if (word == "skip") {
    s.run.skipUnreadableDirFiles = true;
  } else {
    return quoted(value) + " is neither stop nor skip";
  }
  return std::nullopt;
}

std::optional<std::string> setDays(Settings& s, std::string_view value) {
  auto days = number(value, 0, kMaxDays);
  if (!days)
    return quoted(value) + " is not a number of days from 0 to " + std::to_string(kMaxDays);
  s.newFiles.days = *days;
  return std::nullopt;
}

Setter pathSetter(std::string& (*field)(Settings&)) {
  return [field](Settings& s, std::string_view value) -> std::optional<std::string> {
    // The value arrives trimmed, so a blank one is refused; otherwise the code page 437 bytes are
    // stored with no further check.
    if (value.empty()) return std::string("a path is needed");
    field(s) = std::string(value);
    return std::nullopt;
  };
}

// An absolute http or https address without characters a feed would have
// to escape; a '/' is added at its end when missing.
std::optional<std::string> setSite(Settings& s, std::string_view value) {
  std::string lower = lowerAscii(value);
  size_t scheme = lower.rfind("https://", 0) == 0 ? 8 : lower.rfind("http://", 0) == 0 ? 7 : 0;
  if (scheme == 0 || value.size() == scheme)
    return quoted(value) + " is not a web address such as https://bbs.example.org/files/";
  // The value is code page 437 text by now, so any byte from 0x7F up is refused, as are spaces and
  // controls, leaving printable ASCII only.
  for (char c : value)
    if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7F ||
        std::string_view("\"<>{}|^`").find(c) != std::string_view::npos)
      return quoted(value) + " holds a character a web address cannot have";
  s.web.site = std::string(value);
  if (s.web.site.back() != '/') s.web.site += '/';
  return std::nullopt;
}

// A whole number of `unit` within [low, high] for a [watch] setting.
Setter watchNumber(int WatchSettings::*field, int low, int high, const char* unit) {
  // The member pointer picks which WatchSettings field is set. given records that at least one
  // [watch] line was read, and describeSettings prints that section only then.
  return [=](Settings& s, std::string_view value) -> std::optional<std::string> {
    auto n = number(value, low, high);
    if (!n)
      return quoted(value) + " is not a number of " + unit + " from " + std::to_string(low) +
             " to " + std::to_string(high);
    s.watch.*field = *n;
    s.watch.given = true;
    return std::nullopt;
  };
}

// Accessors that pathSetter takes as plain function pointers, one for each path setting.
std::string& newFilesList(Settings& s) { return s.newFiles.listPath; }
std::string& newFilesArchive(Settings& s) { return s.newFiles.archivePath; }
std::string& webFolder(Settings& s) { return s.web.folder; }
std::string& auditReport(Settings& s) { return s.audit.reportPath; }

// section -> setting name -> how its value is taken.
const std::map<std::string, std::map<std::string, Setter>>& knownSettings() {
  // Built once on first use. Section and setting names are written in lower case because
  // parseSettings lower-cases whatever it looks up.
  static const std::map<std::string, std::map<std::string, Setter>> known = {
      {"lists",
       {{"exclude-conferences", setConferences},
        {"exclude-directories", setDirectories},
        {"private-conferences", setPrivate}}},
      {"new-files",
       {{"days", setDays},
        {"list", pathSetter(newFilesList)},
        {"archive", pathSetter(newFilesArchive)}}},
      {"web", {{"folder", pathSetter(webFolder)}, {"site", setSite}}},
      {"run", {{"unreadable-dir-files", setUnreadable}}},
      {"audit", {{"report", pathSetter(auditReport)}}},
      {"watch",
       {{"settle", watchNumber(&WatchSettings::settleSeconds, 0, 3600, "seconds")},
        {"list-every", watchNumber(&WatchSettings::listEveryMinutes, 0, 10080, "minutes")},
        {"poll", watchNumber(&WatchSettings::pollSeconds, 1, 3600, "seconds")}}},
  };
  return known;
}

// The next line of `rest`, taken off it. Lines end in CR LF, LF or a CR
// alone (as an old editor saves them): all three read alike.
std::string_view nextLine(std::string_view& rest) {
  // Splits at the first CR or LF: "a\r\nb" and "a\rb" both give "a" and leave "b". A final line
  // without an ending empties rest, so a file that ends in a line break yields no extra empty
  // line.
  size_t end = rest.find_first_of("\r\n");
  std::string_view line = rest.substr(0, end);
  if (end == std::string_view::npos) {
    rest = {};
  } else {
    size_t next = end + 1;
    // A CR followed by LF is one ending, not two, so CR LF files gain no blank lines.
    if (rest[end] == '\r' && next < rest.size() && rest[next] == '\n') ++next;
    rest.remove_prefix(next);
  }
  return line;
}

// The number (from 1) of the line that holds byte `at`.
int lineAt(std::string_view bytes, size_t at) {
  int line = 1;
  for (size_t i = 0; i < at && i < bytes.size(); ++i) {
    bool crLf = bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n';
    if (bytes[i] == '\n' || (bytes[i] == '\r' && !crLf)) ++line;
  }
  return line;
}

// The file's text as code page 437: UTF-8 converted, anything else as is.
// A UTF-8 character the code page lacks is refused on its line.
std::optional<SettingsProblem> toCp437(std::string_view bytes, std::string& out) {
  // Pure ASCII is valid UTF-8 and passes through unchanged.
  Cp437Conversion conversion = utf8ToCp437(bytes);
  if (conversion.ok()) {
    out = conversion.bytes;
    return std::nullopt;
  }
  // Any malformed sequence sends the whole file through as code page 437 bytes, as a DOS editor
  // would save it. Only well-formed UTF-8 holding a character the code page lacks is an error,
  // reported on its line.
  if (conversion.problem.rfind("not UTF-8", 0) == 0) {
    out = std::string(bytes);  // code page 437 text
    return std::nullopt;
  }
  return SettingsProblem{lineAt(bytes, conversion.problemAt), conversion.problem};
}

}  // namespace

bool ListSettings::conferenceIncluded(int number, bool isPublic) const {
  // A non-public conference is left out whenever excludePrivate is set, whatever its number;
  // otherwise only the number list decides.
  if (excludePrivate && !isPublic) return false;
  return excludedConferences.count(number) == 0;
}

bool ListSettings::directoryIncluded(int conference, int directory) const {
  return excludedDirectories.count({conference, directory}) == 0;
}

SettingsResult parseSettings(std::string_view bytes) {
  SettingsResult result;
  // Set before any check, so every result from here on has present set, with or without a problem.
  result.settings.present = true;
  // The UTF-8 byte-order mark is removed before conversion, so it does not become text on the
  // first line.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  size_t eof = bytes.find('\x1A');
  // Everything from the first 0x1A byte on, the DOS end-of-file mark, is ignored.
  if (eof != std::string_view::npos) bytes = bytes.substr(0, eof);
  std::string text;
  if (auto problem = toCp437(bytes, text)) {
    result.problem = problem;
    return result;
  }

  std::string section;
  std::set<std::string> seen;
  int daysLine = 0;
  // Returns a copy of result that carries the problem, so each return of fail ends the parse at
  // the line that caused it.
  auto fail = [&result](int line, std::string message) {
    result.problem = SettingsProblem{line, std::move(message)};
    return result;
  };
  std::string_view rest(text);
  // lineNumber advances once for each nextLine call, matching the numbering of lineAt.
  for (int lineNumber = 1; !rest.empty(); ++lineNumber) {
    std::string_view line = nextLine(rest);
    // A ';' or '#' anywhere starts a comment, so no value can hold either character; what is left
    // is trimmed.
    line = trimBoth(line.substr(0, line.find_first_of(";#")));
    // A NUL would end the value wherever a C string is made of it: refused,
    // not read two ways.
    if (line.find('\0') != std::string_view::npos)
      return fail(lineNumber, "a NUL byte (character 0) in the line");
    if (line.empty()) continue;
    if (line.front() == '[') {
      if (line.back() != ']') return fail(lineNumber, "a section name must end with ]");
      // The text between the brackets is trimmed and lower-cased, so "[ Lists ]" opens lists.
      section = lowerAscii(trimBoth(line.substr(1, line.size() - 2)));
      if (!knownSettings().count(section))
        return fail(lineNumber,
                    "unknown section [" + std::string(line.substr(1, line.size() - 2)) +
                        "] (known: [lists], [new-files], [web], [run], [audit], [watch])");
      continue;
    }
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) return fail(lineNumber, "expected name = value");
    std::string_view spelt = trimBoth(line.substr(0, equals));
    std::string name = lowerAscii(spelt);
    std::string_view value = trimBoth(line.substr(equals + 1));
    // A setting needs a section first; that section stays in force until the next bracketed line.
    if (section.empty())
      return fail(lineNumber, quoted(spelt) + " stands before any section such as [lists]");
    const auto& names = knownSettings().at(section);
    auto setter = names.find(name);
    if (setter == names.end())
      return fail(lineNumber, "unknown setting " + quoted(spelt) + " in [" + section + "]");
    // Keyed by section and name, so any one setting may appear only once in its section.
    if (!seen.insert(section + "/" + name).second)
      return fail(lineNumber, quoted(spelt) + " is set twice in [" + section + "]");
    // The setter's message is prefixed with the lower-cased name, as in "days: ...".
    if (auto problem = setter->second(result.settings, value))
      return fail(lineNumber, name + ": " + *problem);
    // Kept so the check after the loop can point at the days line; the exclusion lines are stored
    // in the settings themselves.
    if (name == "days") daysLine = lineNumber;
    if (name == "exclude-conferences") result.settings.lists.excludedConferencesLine = lineNumber;
    if (name == "exclude-directories") result.settings.lists.excludedDirectoriesLine = lineNumber;
  }
  const NewFilesSettings& nf = result.settings.newFiles;
  // Checked only after every line has been read, since list may come after days; the problem
  // points at the days line.
  if (nf.on() && nf.listPath.empty())
    return fail(daysLine, "days is set but [new-files] has no list = path");
  return result;
}

SettingsResult readSettings(const platform::DosDrives& drives, std::string_view path) {
  // A path that is not an ordinary file gives a default-constructed result, with no problem set.
  if (!platform::isOrdinaryFile(drives, path)) return {};
  auto file = platform::DosFile::open(drives, path, platform::OpenMode::ReadBinary);
  std::string bytes;
  bool readable = file.has_value();
  if (file) {
    // The whole file is read in chunks of this size until a read returns 0.
    char chunk[4096];
    size_t got;
    while ((got = file->read(chunk, sizeof chunk)) > 0) bytes.append(chunk, got);
    // A read failure or a failed close makes the file unreadable, even when bytes arrived.
    readable = !file->readFailed() && file->close();
  }
  if (!readable) {
    SettingsResult result;
    result.settings.present = true;
    result.problem = SettingsProblem{0, "cannot be read"};
    return result;
  }
  return parseSettings(bytes);
}

std::string_view settingsTemplate() {
  // Lines end in CR LF. Every setting but "private-conferences = exclude" starts with ';', so only
  // that one takes effect when the file is read as written.
  return "; TALLIX.INI: what goes into the public file lists, the new-files list and\r\n"
         "; the web file library. Lines starting with ; or # are comments, names are\r\n"
         "; read in any letter case. Remove the ; before a setting to use it. tallix\r\n"
         "; stops with exit code 17, before it writes anything, at a line it does not\r\n"
         "; understand.\r\n"
         "\r\n"
         "[lists]\r\n"
         "; Conference numbers as PCBoard counts them (0 = Main Board):\r\n"
         ";exclude-conferences = 2, 5-7\r\n"
         "; conference:directory, directories counted from 1 as in the menus:\r\n"
         ";exclude-directories = 0:3, 1:12\r\n"
         "; include or exclude the conferences whose public flag is off:\r\n"
         "private-conferences = exclude\r\n"
         "\r\n"
         "[new-files]\r\n"
         "; The files of the last N days (1: today's); 0 or absent: no list.\r\n"
         ";days = 7\r\n"
         ";list = C:\\PCB\\NEWFILES.LST\r\n"
         "; Optional: archived by the archiver of TALLIX.CFG, as the combined list is.\r\n"
         ";archive = C:\\PCB\\NEWFILES.ZIP\r\n"
         "\r\n"
         "[web]\r\n"
         "; A folder for the static web file library; absent: no web library.\r\n"
         ";folder = C:\\PCB\\WEB\r\n"
         "; Optional: where the library is served, for the feed of new files.\r\n"
         ";site = https://bbs.example.org/files/\r\n"
         "\r\n"
         "[audit]\r\n"
         "; Every run compares the file entries with the files in each directory's\r\n"
         "; download folder (DIR.LST) and writes what differs here.\r\n"
         ";report = C:\\PCB\\AUDIT.TXT\r\n"
         "\r\n"
         "[run]\r\n"
         "; A DIR file that cannot be read: stop (error 14, the default) or skip it\r\n"
         "; (its directory shows 0 files, the run goes on and says so).\r\n"
         ";unreadable-dir-files = stop\r\n"
         "\r\n"
         "[watch]\r\n"
         "; tallix --watch: a DIR file quiet this many seconds is counted again,\r\n"
         "; the lists follow at most every list-every minutes (0: at night only),\r\n"
         "; and where the kernel cannot watch the files are looked at every poll\r\n"
         "; seconds.\r\n"
         ";settle = 2\r\n"
         ";list-every = 15\r\n"
         ";poll = 60\r\n";
}

std::string describeSettings(const Settings& s) {
  std::string out;
  // Collapses runs of consecutive numbers: {2, 5, 6, 7} gives "2, 5-7". The inner loop stops at
  // the first number that breaks the run, and that number starts the next range.
  auto ranges = [](const std::set<int>& numbers) {
    std::string text;
    for (auto it = numbers.begin(); it != numbers.end();) {
      int first = *it, last = *it;
      for (++it; it != numbers.end() && *it == last + 1; ++it) last = *it;
      if (!text.empty()) text += ", ";
      text += std::to_string(first);
      if (last != first) text.append("-").append(std::to_string(last));
    }
    return text;
  };
  std::string dirs;
  // Each pair is printed as conference:directory, comma-separated, in the form the setting is
  // written.
  for (const auto& [c, d] : s.lists.excludedDirectories)
    dirs += (dirs.empty() ? "" : ", ") + std::to_string(c) + ":" + std::to_string(d);
  out.append("[lists] exclude-conferences = ")
      .append(ranges(s.lists.excludedConferences))
      .append("\n");
  out += "[lists] exclude-directories = " + dirs + "\n";
  out += std::string("[lists] private-conferences = ") +
         (s.lists.excludePrivate ? "exclude" : "include") + "\n";
  out += "[new-files] days = " + std::to_string(s.newFiles.days) +
         (s.newFiles.on() ? "" : " (no new-files list)") + "\n";
  if (s.newFiles.on()) {
    // Paths are code page 437 bytes and are converted to UTF-8 for display. The site is printed as
    // is, since setSite lets only printable ASCII through.
    out += "[new-files] list = " + cp437ToUtf8(s.newFiles.listPath) + "\n";
    out += "[new-files] archive = " +
           (s.newFiles.archivePath.empty() ? std::string("(none)")
                                           : cp437ToUtf8(s.newFiles.archivePath)) +
           "\n";
  }
  out += "[web] folder = " +
         (s.web.on() ? cp437ToUtf8(s.web.folder) : std::string("(none: no web library)")) + "\n";
  if (s.web.on() && !s.web.site.empty()) out += "[web] site = " + s.web.site + "\n";
  out += std::string("[run] unreadable-dir-files = ") +
         (s.run.skipUnreadableDirFiles ? "skip" : "stop") + "\n";
  out += "[audit] report = " +
         (s.audit.on() ? cp437ToUtf8(s.audit.reportPath) : std::string("(none: no audit)")) + "\n";
  // The [watch] lines appear only when the file set at least one of them.
  if (s.watch.given) {
    out += "[watch] settle = " + std::to_string(s.watch.settleSeconds) + "\n";
    out += "[watch] list-every = " + std::to_string(s.watch.listEveryMinutes) +
           (s.watch.listEveryMinutes == 0 ? " (the lists at night only)" : "") + "\n";
    out += "[watch] poll = " + std::to_string(s.watch.pollSeconds) + "\n";
  }
  return out;
}

}  // namespace common

namespace common {

std::vector<std::string> privateConferenceWarnings(const Settings& settings,
                                                   const ConferenceTable& conferences) {
  std::vector<std::string> warnings;
  for (const ConferenceEntry& c : conferences) {
    // With excludePrivate set, conferenceIncluded already leaves every non-public conference out.
    // So warnings arise only when private conferences are included and the conference's number is
    // not excluded.
    if (c.isPublic || !settings.lists.conferenceIncluded(c.number, c.isPublic)) continue;
    warnings.push_back("conference " + std::to_string(c.number) + " (" +
                       cp437ToUtf8(c.conferenceName) +
                       ") is not public but goes into the public lists; \"private-conferences = "
                       "exclude\" in [lists] of TALLIX.INI keeps it out");
  }
  return warnings;
}

}  // namespace common
