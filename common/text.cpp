/*
 * Byte-level text helpers: trimming and ASCII upper-casing in place, each with a copying wrapper,
 * plus fixed-width field extraction and HTML escaping. Bytes from 0x80 up pass through every
 * helper unchanged.
 */
#include "common/text.h"

#include <cstring>

namespace common {

void trimTrailing(std::string& text) {
  size_t end = text.size();
  while (end > 0 && static_cast<unsigned char>(text[end - 1]) < 0x21) --end;
  text.resize(end);
}

std::string trimmed(std::string_view text) {
  std::string out(text);
  trimTrailing(out);
  return out;
}

void upperCaseAscii(std::string& text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

std::string upperCased(std::string_view text) {
  std::string out(text);
  upperCaseAscii(out);
  return out;
}

std::string_view fieldText(std::string_view record, size_t offset, size_t width) {
  // An offset at or past the end gives an empty field; a field running past the end is cut there,
  // so offset 8, width 5 of a 10-byte record gives 2 bytes.
  if (offset >= record.size()) return {};
  std::string_view field = record.substr(offset, width);
  size_t nul = field.find('\0');
  return nul == std::string_view::npos ? field : field.substr(0, nul);
}

void appendHtmlEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
}

}  // namespace common
