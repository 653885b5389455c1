// Code page 437 on today's terminals: every cell's byte as the Unicode
// character the PC showed for it (common/cp437.h), or a plain ASCII stand-in
// where the terminal's locale cannot show Unicode.
#pragma once

#include <cstdint>

namespace screen {

// The character the PC shows for `byte`: control bytes as their glyphs
// (0x01 a smiling face, 0x0E a pair of notes, ...), 0x00 as a blank.
char32_t cp437ToUnicode(uint8_t byte);

// A printable ASCII character that looks like `byte`: frames as + - = |,
// shades as . : #, accented letters without their accents.
char cp437ToAscii(uint8_t byte);

}  // namespace screen
