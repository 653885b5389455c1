/*
 * Builds a directory's header block in two forms from the same texts and caller-supplied frame
 * strings. buildHdrBlock makes the coloured form: each part is preceded by a colour code taken
 * from the config, the block opens with an "@CLS@" line and it ends with a NUL byte.
 * buildListBlock makes the plain form, in which every line is padded or cut to 78 columns and
 * ended with CR LF. Both forms stack the same nine lines in the same order: top frame, directory
 * line, separator, count line, separator, status line, separator, column heading and bottom frame.
 */
#include "counter/header_blocks.h"

#include <cinttypes>

namespace counter {
namespace {

// Placed between the bars without centring or padding, so its own length sets the width of the
// heading line.
constexpr std::string_view kFileColumnHeading =
    " File Name     Size     Date    File Description                            ";

std::string directoryText(const HeaderTexts& t) {
  // For example, number 3 and description "Games" give "Directory # 3 - Games".
  return "Directory # " + std::to_string(t.directoryNumber) + " - " + std::string(t.description);
}

std::string countText(const HeaderTexts& t) {
  // kbText is used as already formatted, so 12 files with "1,024" give "12 Files using 1,024
  // Kbytes".
  return std::to_string(t.fileCount) + " Files using " + std::string(t.kbText) + " Kbytes";
}

// Bar, text, bar; appended piece by piece (GCC 12 misreads "literal" + string).
std::string barred(const std::string& lead, std::string_view text, const std::string& trail) {
  std::string line(1, '\xB3');
  line.append(lead).append(text).append(trail);
  line += '\xB3';
  return line;
}

// Bar, centred text, bar: 78 columns.
std::string plainCentred(const std::string& text) {
  // The blank counts on each side come from centreInFrame, measured on the text's byte length.
  Centring c = centreInFrame(text.size());
  return barred(blanks(c.lead), text, blanks(c.trail));
}

std::string colouredCentred(const common::ConfigRecord& config,
                            const common::ColourField& textColour, const std::string& text) {
  Centring c = centreInFrame(text.size());
  // The frame colour goes before each bar and each run of blanks, and the line-end colour goes
  // last. Centring counts only the text's bytes, so the colour codes add no width.
  return std::string(config.colour(common::kFrameColour)) + "\xB3" + blanks(c.lead) +
         std::string(config.colour(textColour)) + text +
         std::string(config.colour(common::kFrameColour)) + blanks(c.trail) + "\xB3" +
         std::string(config.colour(common::kLineEndColour));
}

}  // namespace

std::string buildHdrBlock(const HeaderTexts& texts, const common::ConfigRecord& config,
                          const FrameStrings& frames) {
  // The frame and line-end colour codes are fetched once and reused for every frame line below.
  const std::string c91(config.colour(common::kFrameColour)),
      c146(config.colour(common::kLineEndColour));
  auto framed = [&](const std::string& frame) { return c91 + frame + c146 + "\n"; };
  std::string out = "@CLS@\n";
  out += framed(frames.top);
  out += colouredCentred(config, common::kTitleColour, directoryText(texts)) + "\n";
  out += framed(frames.separator);
  out += colouredCentred(config, common::kHeadingColour, countText(texts)) + "\n";
  out += framed(frames.separator);
  // Used exactly as given, with no colour added here, so it must carry its own codes.
  out += frames.colouredStatusLine + "\n";
  out += framed(frames.separator);
  out += c91 + "\xB3" + std::string(config.colour(common::kColumnHeadingColour)) +
         std::string(kFileColumnHeading) + c91 + "\xB3" + c146 + "\n";
  out += framed(frames.bottom);
  // The NUL is part of the returned string and counts in its size.
  out += '\0';
  return out;
}

std::string buildListBlock(const HeaderTexts& texts, const FrameStrings& frames) {
  // Each line fills an 80-byte slot: 78 columns and CR LF.
  auto slot = [](std::string line) {
    // Short lines are padded with blanks. Longer ones are cut, so a line over 78 bytes loses its
    // closing bar.
    line.resize(78, ' ');
    return line + "\r\n";
  };
  // The block starts with a bare CR LF, so its length is 2 + 9 × 80 = 722 bytes.
  std::string out = "\r\n";
  out += slot(frames.top);
  out += slot(plainCentred(directoryText(texts)));
  out += slot(frames.separator);
  out += slot(plainCentred(countText(texts)));
  out += slot(frames.separator);
  out += slot(frames.plainStatusLine);
  out += slot(frames.separator);
  out += slot(barred("", kFileColumnHeading, ""));
  out += slot(frames.bottom);
  return out;
}

}  // namespace counter
