// The header skip: the part of Prepix that decides which lines of a DIR
// file stay in its companion.
#pragma once

#include <string>
#include <string_view>

namespace preparer {

// True for an existing PCBoard include line of the drive form: '%' at 0,
// ':' at 2 and '\' at 3 (the drive letter at 1 may be anything).
bool isIncludeLine(std::string_view line);

// Prepix's rule for a file entry of a DIR file (stricter than tallix's
// counter::isTallixFileEntry): byte 0 printable (0x21 to 0x7E) and
// not one of % @ * ? ; , = + < > | / [ ] " and blanks at 12, 21, 22, 31 and
// 32, the columns between name, size, date and description. A position past
// the end of the line is no blank.
bool isPrepixFileEntry(std::string_view line);

// The header skip over one DIR file, fed line by line (each line whole,
// its LF included when it has one). Until the skip ends every line is
// dropped; an include line ends it and is dropped too, a file entry ends it
// and is kept. From then on every line is kept.
class HeaderSkip {
 public:
  // Whether `line` goes to the companion.
  bool keep(std::string_view line);
  bool ended() const { return ended_; }

 private:
  bool ended_ = false;
};

// The lines of a DIR file that follow the include line in its companion.
// `dirText` is the file as a text read delivers it (CR bytes dropped,
// nothing after an end-of-file mark); lines end after each LF. Pure and
// total, so it can be fed any bytes.
struct PreparedText {
  std::string body;        // a suffix of dirText that starts at a line start
  bool skipEnded = false;  // whether an include line or file entry was met
};
PreparedText prepareLines(std::string_view dirText);

}  // namespace preparer
