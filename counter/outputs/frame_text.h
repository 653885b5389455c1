// The framed text the menus and the header blocks share: the frame lines
// and status lines, centring in the frame, blanks, and numbers with commas.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/config_record.h"

namespace counter {

inline constexpr int kFrameWidth = 76;  // columns between the two bars

struct FrameStrings {
  std::string top;        // 0xD5, 76 x 0xCD, 0xB8
  std::string separator;  // 0xC3, 76 x 0xC4, 0xB4
  std::string bottom;     // 0xD4, 76 x 0xCD, 0xBE
  std::string colouredStatusLine;
  std::string plainStatusLine;
};

// Blanks before and after a text of `visible` columns centred in 76; the odd
// blank goes after it, and a text too wide for the frame gets none.
struct Centring {
  int lead;
  int trail;
};
Centring centreInFrame(size_t visible);

FrameStrings buildFrameStrings(std::string_view statusText, const common::ConfigRecord& config);

// Digits with a comma between groups of three; a leading '-' for negatives.
std::string formatWithCommas(int64_t value);

// `n` blanks; none for n <= 0.
std::string blanks(int n);

}  // namespace counter
