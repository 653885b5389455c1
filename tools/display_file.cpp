/*
 * Draws a display file onto a CallerScreen byte by byte. showNested interprets colour codes,
 * clears, control bytes and ESC sequences, and passes each '%' line to include. include loads the
 * named file and draws it through showNested one level deeper. Failed loads and too-deep nesting
 * become warnings, so the rest of the file is still drawn.
 */
#include "tools/display_file.h"

#include <algorithm>

#include "common/text.h"
#include "platform/diagnostic.h"
#include "tools/pc_colours.h"

namespace tools {
namespace {

constexpr char kEndOfFile = 0x1A;
constexpr char kEscape = 0x1B;
constexpr std::string_view kClearMacro = "@CLS@";

}  // namespace

void DisplayFile::showNested(std::string_view bytes, const std::string& name, int depth) {
  bool lineStart = true;
  size_t i = 0;
  while (i < bytes.size()) {
    char b = bytes[i];
    if (lineStart && b == '%') {
      size_t lf = bytes.find('\n', i);
      size_t end = lf == std::string_view::npos ? bytes.size() : lf;
      // The include line is consumed along with its newline, and lineStart stays true, so a
      // following line that starts with '%' is an include too.
      include(bytes.substr(i + 1, end - i - 1), name, depth);
      i = lf == std::string_view::npos ? bytes.size() : lf + 1;
      continue;
    }
    lineStart = false;
    // 0x1A ends only this file; an including file carries on after its include line.
    if (b == kEndOfFile) return;
    if (b == '@') {
      // An '@' that is neither a colour code nor the clear macro falls through to the switch and
      // is drawn as a character.
      if (auto attribute = parseColourCode(bytes.substr(i))) {
        screen_.setAttribute(*attribute);
        i += 4;
        continue;
      }
      if (bytes.substr(i, kClearMacro.size()) == kClearMacro) {
        screen_.clear();
        i += kClearMacro.size();
        continue;
      }
    }
    switch (b) {
      case '\r':
        screen_.carriageReturn();
        break;
      case '\n':
        screen_.lineFeed();
        lineStart = true;
        break;
      case '\0':
        break;  // PCBoard sends nothing a terminal would show
      case '\a':
        break;
      case '\b':
        screen_.backspace();
        break;
      case '\t':
        screen_.tab();
        break;
      case '\f':
        screen_.clear();
        break;
      case kEscape:
        i += escapeSequence(bytes, i);
        continue;
      default:
        screen_.put(static_cast<uint8_t>(b));
        break;
    }
    ++i;
  }
}

void DisplayFile::include(std::string_view path, const std::string& from, int depth) {
  std::string dosPath = common::trimmed(path);
  if (dosPath.empty()) {
    warnings_.push_back(from + ": an include line names no file");
    return;
  }
  if (depth + 1 > kMaxIncludeDepth) {
    warnings_.push_back(from + ": %" + dosPath + " not shown: includes nest deeper than " +
                        std::to_string(kMaxIncludeDepth));
    return;
  }
  std::string bytes;
  try {
    bytes = loader_(dosPath);
  } catch (const platform::Failure& failure) {
    const platform::Diagnostic& what = failure.diagnostic();
    std::string place = what.hostPlace.empty() ? "" : " (" + what.hostPlace + ")";
    warnings_.push_back(from + ": cannot show included " + dosPath + place + ": " + what.reason);
    return;
  }
  showNested(bytes, dosPath, depth + 1);
}

size_t DisplayFile::escapeSequence(std::string_view bytes, size_t i) {
  // A lone ESC, or an ESC not followed by '[', is skipped as one byte and not drawn.
  if (i + 1 >= bytes.size() || bytes[i + 1] != '[') return 1;
  size_t k = i + 2;
  std::vector<int> params{0};
  while (k < bytes.size()) {
    char c = bytes[k];
    if (c >= '0' && c <= '9') {
      params.back() = std::min(params.back() * 10 + (c - '0'), 9999);
    } else if (c == ';') {
      params.push_back(0);
    } else if (c >= 0x40 && c <= 0x7E) {
      // Parameters apply in order, so ESC[1;31m brightens and then colours. ESC[m keeps its single
      // zero parameter and so resets.
      if (c == 'm')
        for (int p : params) screen_.setAttribute(applySgr(screen_.attribute(), p));
      else if (c == 'J' && params.front() == 2)
        screen_.clear();
      return k + 1 - i;  // cursor movement and the rest are not followed
    } else if (c < 0x20 || c > 0x3F) {
      // The stray byte is not counted in the returned length, so showNested handles it next as an
      // ordinary byte.
      break;  // not a control sequence after all
    }
    ++k;
  }
  return k - i;
}

}  // namespace tools
