/*
 * Writes the parts of a conference's menu file. The header holds the menu title, the conference
 * summary line, the shared status line and the column heading, separated by frame lines. It is
 * followed by a row per directory and then the conference totals. Each writer builds its text in
 * memory and hands it to the menu file in one write.
 */
#include "counter/outputs/menu_file.h"

#include <cinttypes>
#include <cstdio>

namespace counter {
namespace {

constexpr std::string_view kColumnHeading =
    " Dir  Description of Directory                   # Files        Size (Kb)   ";

// Frame colour, the frame, line-end colour, LF: the shape of every frame line.
std::string framed(const common::ConfigRecord& config, const std::string& frame) {
  std::string line(config.colour(common::kFrameColour));
  line += frame;
  line += config.colour(common::kLineEndColour);
  line += '\n';
  return line;
}

}  // namespace

void writeMenuHeader(platform::DosFile& menu, const common::ConfigRecord& config,
                     const FrameStrings& frames, std::string_view conferenceName) {
  const std::string c91(config.colour(common::kFrameColour)),
      c146(config.colour(common::kLineEndColour));
  const std::string bar = "\xB3";
  std::string out = framed(config, frames.top);

  std::string_view title = config.menuTitle();
  Centring t = centreInFrame(title.size());
  out += c91 + bar + std::string(config.colour(common::kTitleColour)) + blanks(t.lead) +
         std::string(config.colour(common::kTitleColour)) + std::string(title) + blanks(t.trail) +
         c91 + bar + c146 + "\n";
  out += framed(config, frames.separator);

  // Centred on what a caller sees: the colour code inside takes no column.
  constexpr std::string_view kSummary = " File Directory Summary";
  // Example: conference "Main" (4 columns) plus the 23-column summary makes 27, so 24 blanks lead
  // and 25 trail.
  Centring h = centreInFrame(conferenceName.size() + kSummary.size());
  out += c91 + bar + blanks(h.lead) + std::string(config.colour(common::kHeadingColour)) +
         std::string(conferenceName) + std::string(config.colour(common::kSummaryColour)) +
         std::string(kSummary) + c91 + blanks(h.trail) + bar + c146 + "\n";
  out += framed(config, frames.separator);
  out += frames.colouredStatusLine + "\n";
  out += framed(config, frames.separator);
  out += c91 + bar + std::string(config.colour(common::kColumnHeadingColour)) +
         std::string(kColumnHeading) + c91 + bar + c146 + "\n";
  out += framed(config, frames.bottom);
  menu.write(out);
}

void writeDirectoryRow(platform::DosFile& menu, const common::ConfigRecord& config,
                       int directoryNumber, std::string_view description, int64_t fileCount,
                       std::string_view kbText) {
  char row[512];
  // The %-35.*s precision takes the description's length, so the view needs no terminator and is
  // padded or cut to 35 columns. The number, count and size are right-aligned in 4, 4 and 10
  // columns.
  int n = std::snprintf(
      row, sizeof row, "%s%4d   %s%-35.*s         %s%4" PRId64 "        %s%10s     %s\n",
      std::string(config.colour(common::kDirNumberColour)).c_str(), directoryNumber,
      std::string(config.colour(common::kDescriptionColour)).c_str(),
      static_cast<int>(description.size()), description.data(),
      std::string(config.colour(common::kFileCountColour)).c_str(), fileCount,
      std::string(config.colour(common::kSizeColour)).c_str(), std::string(kbText).c_str(),
      std::string(config.colour(common::kLineEndColour)).c_str());
  // snprintf reports the full length even when it cut the row, so the count is held to what the
  // 512-byte buffer holds.
  menu.write(row, static_cast<size_t>(std::min<int>(n, sizeof row - 1)));
}

void writeConferenceTotals(platform::DosFile& menu, const common::ConfigRecord& config,
                           int64_t fileTotal, int64_t kbTotal) {
  std::string out(config.colour(common::kDirNumberColour));
  // A blank 78-column line in the directory number colour comes before the totals line.
  out += blanks(78) + "\n";
  char line[256];
  // Totals carry commas, so 1234567 Kbytes shows as 1,234,567. The widths are only minimums, so a
  // long total makes the line wider. The line is followed by an empty one.
  int n = std::snprintf(
      line, sizeof line,
      "                         %sConference Totals:      %s%6s        %s%10s     %s\n\n",
      std::string(config.colour(common::kTotalsLabelColour)).c_str(),
      std::string(config.colour(common::kFileCountColour)).c_str(),
      formatWithCommas(fileTotal).c_str(), std::string(config.colour(common::kSizeColour)).c_str(),
      formatWithCommas(kbTotal).c_str(),
      std::string(config.colour(common::kLineEndColour)).c_str());
  // As with the rows, the length is held to the 256-byte buffer's contents when snprintf cut the
  // line.
  out.append(line, static_cast<size_t>(std::min<int>(n, sizeof line - 1)));
  menu.write(out);
}

}  // namespace counter
