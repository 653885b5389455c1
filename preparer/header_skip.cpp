#include "preparer/header_skip.h"

namespace preparer {
namespace {

// Characters that never open a file entry: those that start PCBoard's
// include lines, macros and colour codes, wildcards, and characters no DOS
// file name may hold.
constexpr std::string_view kRejectSet = "%@*? ;,=+<>|/[]\"";

bool blankAt(std::string_view line, size_t pos) { return pos < line.size() && line[pos] == ' '; }

}  // namespace

bool isIncludeLine(std::string_view line) {
  return line.size() > 3 && line[0] == '%' && line[2] == ':' && line[3] == '\\';
}

bool isPrepixFileEntry(std::string_view line) {
  if (line.empty()) return false;
  unsigned char first = static_cast<unsigned char>(line[0]);
  if (first < 0x21 || first > 0x7E) return false;
  if (kRejectSet.find(static_cast<char>(first)) != std::string_view::npos) return false;
  for (size_t pos : {12, 21, 22, 31, 32})
    if (!blankAt(line, pos)) return false;
  return true;
}

bool HeaderSkip::keep(std::string_view line) {
  if (ended_) return true;
  // The include test comes first: a new include line replaces an old one.
  if (isIncludeLine(line)) {
    ended_ = true;
    return false;
  }
  if (isPrepixFileEntry(line)) {
    ended_ = true;
    return true;
  }
  return false;
}

PreparedText prepareLines(std::string_view dirText) {
  PreparedText result;
  HeaderSkip skip;
  size_t start = 0;
  while (start < dirText.size()) {
    size_t lf = dirText.find('\n', start);
    size_t end = lf == std::string_view::npos ? dirText.size() : lf + 1;
    bool kept = skip.keep(dirText.substr(start, end - start));
    if (skip.ended()) {
      if (!kept) start = end;  // an old include line goes
      result.skipEnded = true;
      result.body = std::string(dirText.substr(start));
      break;
    }
    start = end;
  }
  return result;
}

}  // namespace preparer
