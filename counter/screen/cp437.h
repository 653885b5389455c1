// Code page 437 on today's terminals: every cell's byte as the Unicode
// character the PC showed for it (common::cp437CellToUnicode), or a plain
// ASCII stand-in where the terminal's locale cannot show Unicode.
#pragma once

#include <cstdint>

namespace screen {

// A printable ASCII character that looks like `byte`: frames as + - = |,
// shades as . : #, accented letters without their accents.
char cp437ToAscii(uint8_t byte);

}  // namespace screen
