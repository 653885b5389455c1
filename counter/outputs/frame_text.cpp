/*
 * Builds the text shared by the framed outputs. The frame lines are two end bytes around 76 fill
 * bytes. The status lines centre the run's status text between two bars, one with colour codes
 * from the configuration and one plain. Blank runs and comma-grouped numbers come from here too.
 */
#include "counter/outputs/frame_text.h"

namespace counter {
namespace {

std::string frameLine(char left, char fill, char right) {
  std::string line(1, left);
  line.append(kFrameWidth, fill);
  line += right;
  return line;
}

}  // namespace

std::string blanks(int n) { return std::string(n > 0 ? static_cast<size_t>(n) : 0, ' '); }

// Example: a 57-column text leaves 19 blanks, 9 before and 10 after. A text of 76 columns or more
// gets no blanks, so its line runs past the frame.
Centring centreInFrame(size_t visible) {
  if (visible >= static_cast<size_t>(kFrameWidth)) return {0, 0};
  int lead = (kFrameWidth - static_cast<int>(visible)) / 2;
  return {lead, kFrameWidth - lead - static_cast<int>(visible)};
}

FrameStrings buildFrameStrings(std::string_view statusText, const common::ConfigRecord& config) {
  FrameStrings f;
  f.top = frameLine('\xD5', '\xCD', '\xB8');
  f.separator = frameLine('\xC3', '\xC4', '\xB4');
  f.bottom = frameLine('\xD4', '\xCD', '\xBE');
  Centring c = centreInFrame(statusText.size());
  const std::string bar = "\xB3";
  f.colouredStatusLine = std::string(config.colour(common::kFrameColour)) + bar + blanks(c.lead) +
                         std::string(config.colour(common::kStatusColour)) +
                         std::string(statusText) +
                         std::string(config.colour(common::kFrameColour)) + blanks(c.trail) + bar +
                         std::string(config.colour(common::kLineEndColour));
  f.plainStatusLine = bar + blanks(c.lead) + std::string(statusText) + blanks(c.trail) + bar;
  return f;
}

std::string formatWithCommas(int64_t value) {
  // Work on the magnitude as unsigned, so INT64_MIN formats too.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string reversed;
  int digits = 0;
  // A do-while, so 0 still yields one digit. Digits are built from the right with a comma before
  // every fourth, seventh and later digit: 1234567 gives 765,432,1, then reversed 1,234,567.
  do {
    if (digits > 0 && digits % 3 == 0) reversed += ',';
    reversed += static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
    ++digits;
  } while (magnitude > 0);
  if (value < 0) reversed += '-';
  return std::string(reversed.rbegin(), reversed.rend());
}

}  // namespace counter
