#include "common/cp437.h"

#include <array>

namespace common {
namespace {

// The PC's glyphs for the control bytes 0x01 to 0x1F, as the chart shows them.
constexpr char32_t kControlGlyphs[] = U"☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
constexpr char32_t kHouse = U'⌂';  // 0x7F

// 0x80 to 0xFF, sixteen to a row as in the chart; 0xFF is the no-break space.
constexpr char32_t kUpperHalf[] =
    U"ÇüéâäàåçêëèïîìÄÅ"        // 8x
    U"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"        // 9x
    U"áíóúñÑªº¿⌐¬½¼¡«»"        // Ax
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"        // Bx
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"        // Cx
    U"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"        // Dx
    U"αßΓπΣσµτΦΘΩδ∞φε∩"        // Ex
    U"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";  // Fx

static_assert(sizeof kControlGlyphs / sizeof(char32_t) == 31 + 1);
static_assert(sizeof kUpperHalf / sizeof(char32_t) == 128 + 1);

// Characters people type for the chart's Greek-looking letters.
struct Alias {
  char32_t c;
  uint8_t byte;
};
constexpr Alias kAliases[] = {
    {U'\u03B2', 0xE1},  // Greek beta; the chart's 0xE1 is the German sharp s
    {U'\u03BC', 0xE6},  // Greek mu; the chart has the micro sign
    {U'\u2126', 0xEA},  // ohm sign; the chart has Greek capital omega
    {U'\u2211', 0xE4},  // n-ary summation; the chart has Greek capital sigma
    {U'\u2208', 0xEE},  // element of; the chart has Greek epsilon
};

}  // namespace

char32_t cp437ToUnicode(uint8_t byte) {
  if (byte == 0) return 0;
  if (byte < 0x20) return kControlGlyphs[byte - 1];
  if (byte < 0x7F) return byte;
  if (byte == 0x7F) return kHouse;
  return kUpperHalf[byte - 0x80];
}

std::optional<uint8_t> unicodeToCp437(char32_t c) {
  if (c < 0x80) return static_cast<uint8_t>(c);
  for (int b = 1; b < 0x20; ++b)
    if (kControlGlyphs[b - 1] == c) return static_cast<uint8_t>(b);
  if (c == kHouse) return 0x7F;
  for (int b = 0x80; b < 0x100; ++b)
    if (kUpperHalf[b - 0x80] == c) return static_cast<uint8_t>(b);
  for (const Alias& a : kAliases)
    if (a.c == c) return a.byte;
  return std::nullopt;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char b : bytes) appendUtf8(out, cp437ToUnicode(static_cast<uint8_t>(b)));
  return out;
}

namespace {

// Decodes one UTF-8 sequence at `i`; 0 bytes used when it is malformed
// (a stray continuation byte, a cut sequence, an overlong form, a surrogate).
size_t decodeUtf8(std::string_view s, size_t i, char32_t& c) {
  auto u = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  uint8_t lead = u(i);
  size_t len;
  char32_t min;
  if (lead < 0x80) {
    c = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    len = 2, c = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    len = 3, c = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    len = 4, c = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((u(i + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (u(i + k) & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return len;
}

std::string codePointName(char32_t c) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string digits;
  for (char32_t v = c; v != 0 || digits.size() < 4; v >>= 4)
    digits.insert(digits.begin(), kHex[v & 0xF]);
  return "U+" + digits;
}

}  // namespace

Cp437Conversion utf8ToCp437(std::string_view utf8) {
  Cp437Conversion result;
  for (size_t i = 0; i < utf8.size();) {
    char32_t c = 0;
    size_t used = decodeUtf8(utf8, i, c);
    if (used == 0) {
      result.problem = "not UTF-8";
      result.problemAt = i;
      result.bytes.clear();
      return result;
    }
    std::optional<uint8_t> byte = unicodeToCp437(c);
    if (!byte) {
      std::string ch;
      appendUtf8(ch, c);
      result.problem = codePointName(c) + " (" + ch + ") has no code page 437 form";
      result.problemAt = i;
      result.bytes.clear();
      return result;
    }
    result.bytes += static_cast<char>(*byte);
    i += used;
  }
  return result;
}

}  // namespace common
