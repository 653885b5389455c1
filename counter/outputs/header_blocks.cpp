/*
 * Builds a directory's two header blocks from the same texts and frames. The coloured .HDR block
 * starts with a screen-clear token and ends each line in LF. The plain list block is made of fixed
 * 80-byte slots that end in CR LF. Both centre a directory line and a count line, then add the
 * shared status line and the file column heading, separated by the frame's separator lines.
 */
#include "counter/outputs/header_blocks.h"

#include <cinttypes>

namespace counter {
namespace {

constexpr std::string_view kFileColumnHeading =
    " File Name     Size     Date    File Description                            ";

// The two texts a block centres. A run writes two blocks per directory, so
// they are built in place, not from pieces that each take memory.
std::string directoryText(const HeaderTexts& t) {
  // Example: directory 3 described as "Games" gives "Directory # 3 - Games".
  std::string text = "Directory # ";
  text += std::to_string(t.directoryNumber);
  text += " - ";
  text += t.description;
  return text;
}

std::string countText(const HeaderTexts& t) {
  // Example: 12 files with kbText "340" give "12 Files using 340 Kbytes".
  std::string text = std::to_string(t.fileCount);
  text += " Files using ";
  text += t.kbText;
  text += " Kbytes";
  return text;
}

void appendBlanks(std::string& out, int n) {
  if (n > 0) out.append(static_cast<size_t>(n), ' ');
}

// Bar, centred text, bar: 78 columns.
void appendPlainCentred(std::string& out, std::string_view text) {
  Centring c = centreInFrame(text.size());
  out += '\xB3';
  appendBlanks(out, c.lead);
  out += text;
  appendBlanks(out, c.trail);
  out += '\xB3';
}

void appendColouredCentred(std::string& out, const common::ConfigRecord& config,
                           const common::ColourField& textColour, std::string_view text) {
  // Only the visible text is counted for centring; the colour codes wrap around it, and the
  // trailing blanks are written in the frame colour.
  Centring c = centreInFrame(text.size());
  out += config.colour(common::kFrameColour);
  out += '\xB3';
  appendBlanks(out, c.lead);
  out += config.colour(textColour);
  out += text;
  out += config.colour(common::kFrameColour);
  appendBlanks(out, c.trail);
  out += '\xB3';
  out += config.colour(common::kLineEndColour);
}

}  // namespace

std::string buildHdrBlock(const HeaderTexts& texts, const common::ConfigRecord& config,
                          const FrameStrings& frames) {
  const std::string_view c91 = config.colour(common::kFrameColour),
                         c146 = config.colour(common::kLineEndColour);
  std::string out;
  out.reserve(1024);
  // Every frame line is wrapped in the frame colour and the line-end colour and ends in a bare LF.
  auto framed = [&](const std::string& frame) {
    out += c91;
    out += frame;
    out += c146;
    out += '\n';
  };
  out += "@CLS@\n";
  framed(frames.top);
  appendColouredCentred(out, config, common::kTitleColour, directoryText(texts));
  out += '\n';
  framed(frames.separator);
  appendColouredCentred(out, config, common::kHeadingColour, countText(texts));
  out += '\n';
  framed(frames.separator);
  out += frames.colouredStatusLine;
  out += '\n';
  framed(frames.separator);
  out += c91;
  out += '\xB3';
  out += config.colour(common::kColumnHeadingColour);
  out += kFileColumnHeading;
  out += c91;
  out += '\xB3';
  out += c146;
  out += '\n';
  framed(frames.bottom);
  out += '\0';
  return out;
}

std::string buildListBlock(const HeaderTexts& texts, const FrameStrings& frames) {
  // The leading CR LF plus nine 80-byte slots make the 722 bytes of kListBlockSize. A slot longer
  // than 78 columns, such as a centred text wider than the frame, is cut at 78, and a shorter one
  // is padded with blanks.
  std::string out = "\r\n";
  out.reserve(722);
  // Each line fills an 80-byte slot: 78 columns and CR LF.
  auto slot = [&out](auto&& appendLine) {
    size_t start = out.size();
    appendLine();
    out.resize(start + 78, ' ');
    out += "\r\n";
  };
  slot([&] { out += frames.top; });
  slot([&] { appendPlainCentred(out, directoryText(texts)); });
  slot([&] { out += frames.separator; });
  slot([&] { appendPlainCentred(out, countText(texts)); });
  slot([&] { out += frames.separator; });
  slot([&] { out += frames.plainStatusLine; });
  slot([&] { out += frames.separator; });
  slot([&] {
    out += '\xB3';
    out += kFileColumnHeading;
    out += '\xB3';
  });
  slot([&] { out += frames.bottom; });
  return out;
}

}  // namespace counter
