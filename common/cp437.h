// Code page 437, the IBM PC's character set, and Unicode: what the PC shows
// for each byte, and the way back for text that a person types or keeps in a
// UTF-8 file (a menu title with accented letters, a box-drawing frame).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// The character the PC shows for `byte`. Control bytes 0x01 to 0x1F and 0x7F
// have glyphs on the PC screen (0x01 a smiling face, 0x7F a house); 0x00 is
// U+0000.
char32_t cp437ToUnicode(uint8_t byte);

// The character a screen cell holding `byte` shows: as cp437ToUnicode, but
// 0x00 (a cell nothing was drawn in) is a blank, as on the PC's screen.
inline char32_t cp437CellToUnicode(uint8_t byte) { return byte == 0 ? U' ' : cp437ToUnicode(byte); }

// The byte for `c`: every character of the chart, ASCII itself (controls
// included, so a typed tab stays byte 0x09) and a few look-alikes that people
// type for the Greek letters of the chart (U+03B2 beta for 0xE1, U+03BC mu
// for 0xE6). nullopt for a character the code page does not have.
std::optional<uint8_t> unicodeToCp437(char32_t c);

void appendUtf8(std::string& out, char32_t c);

// Every byte as the UTF-8 of the character the PC shows for it.
std::string cp437ToUtf8(std::string_view bytes);

struct Cp437Conversion {
  std::string bytes;     // the code page 437 text, when ok()
  std::string problem;   // empty when ok(): what is wrong, for a message
  size_t problemAt = 0;  // byte offset of the problem in the UTF-8 input
  bool ok() const { return problem.empty(); }
};

// UTF-8 text to code page 437. Fails on malformed UTF-8 ("not UTF-8") and on
// a character the code page lacks ("U+20AC has no code page 437 form").
Cp437Conversion utf8ToCp437(std::string_view utf8);

}  // namespace common
