/*
 * Converts between PC text attributes and PCBoard @X codes, ANSI sequences and CSS colours. The
 * one PC-to-ANSI table serves both directions.
 */
#include "tools/pc_colours.h"

namespace tools {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Swaps blue with red and cyan with brown/yellow; the same table maps back.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

std::optional<uint8_t> parseColourCode(std::string_view text) {
  if (text.size() < 4 || text[0] != '@' || (text[1] != 'X' && text[1] != 'x')) return std::nullopt;
  int hi = hexValue(text[2]), lo = hexValue(text[3]);
  if (hi < 0 || lo < 0) return std::nullopt;
  // For example, "@X1F" gives 0x1F; the first digit becomes the background nibble.
  return static_cast<uint8_t>(hi << 4 | lo);
}

int ansiColourOf(int pcColour) { return kPcToAnsi[pcColour & 7]; }

std::string ansiSequence(uint8_t attribute) {
  int fg = attribute & 0x0F, bg = (attribute >> 4) & 0x07;
  std::string seq = "\x1b[0;";
  if (attribute & 0x80) seq += "5;";
  // A foreground with bit 3 set uses the bright 90-97 range instead of 30-37. The background has
  // no bright form here; its top bit is sent as blink instead.
  seq += std::to_string((fg & 8 ? 90 : 30) + ansiColourOf(fg));
  seq += ';';
  seq += std::to_string(40 + ansiColourOf(bg));
  seq += 'm';
  return seq;
}

const char* pcColourHex(int colour) {
  static const char* const kPalette[16] = {
      "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
      "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};
  return kPalette[colour & 15];
}

uint8_t applySgr(uint8_t attribute, int parameter) {
  // Here bg keeps all four bits, so its bit 3 is the attribute's blink bit, which parameters 5, 25
  // and 49 act on. Parameters not listed leave the attribute unchanged.
  int fg = attribute & 0x0F, bg = (attribute >> 4) & 0x0F;
  if (parameter == 0) return kDefaultAttribute;
  if (parameter == 1)
    fg |= 8;
  else if (parameter == 22)
    fg &= 7;
  else if (parameter == 5)
    bg |= 8;
  else if (parameter == 25)
    bg &= 7;
  else if (parameter == 39)
    fg = (fg & 8) | 7;
  else if (parameter == 49)
    bg &= 8;
  else if (parameter >= 30 && parameter <= 37)
    fg = (fg & 8) | kPcToAnsi[parameter - 30];
  else if (parameter >= 40 && parameter <= 47)
    bg = (bg & 8) | kPcToAnsi[parameter - 40];
  else if (parameter >= 90 && parameter <= 97)
    fg = 8 | kPcToAnsi[parameter - 90];
  return static_cast<uint8_t>(bg << 4 | fg);
}

}  // namespace tools
