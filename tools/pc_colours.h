// PC text attributes (background in the high nibble, foreground in the low,
// the top bit blinking) as PCBoard's @X codes name them, and as a terminal's
// ANSI colours and a web page's CSS show them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tools {

inline constexpr uint8_t kDefaultAttribute = 0x07;  // light grey on black

// The attribute of "@X" and two hexadecimal digits at the start of `text`
// ('X' and the digits in either case, as PCBoard takes them).
std::optional<uint8_t> parseColourCode(std::string_view text);

// The ANSI select-graphic-rendition sequence that shows `attribute`: it
// resets first, so it never depends on what came before.
std::string ansiSequence(uint8_t attribute);
inline constexpr const char* kAnsiReset = "\x1b[0m";

// "#RRGGBB" of one of the 16 PC colours (the VGA palette).
const char* pcColourHex(int colour);

// The ANSI colour number (0 to 7) of a PC colour (0 to 7): the PC counts
// blue, green, cyan, red; ANSI red, green, yellow, blue.
int ansiColourOf(int pcColour);

// The PC attribute for ANSI select-graphic-rendition parameters, applied to
// `attribute` (0 resets, 1 bright, 5 blink, 30-37 and 40-47 the colours).
uint8_t applySgr(uint8_t attribute, int parameter);

}  // namespace tools
