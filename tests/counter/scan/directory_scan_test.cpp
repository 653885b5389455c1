#include "counter/scan/directory_scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos_drives.h"
#include "platform/dos_file.h"
#include "tests/support/recording_display.h"
#include "tests/support/test_util.h"

using counter::cleaningStart;
using counter::cleanLine;
using counter::fileEntrySize;
using counter::isTallixFileEntry;

TEST(DirectoryScan, IsFileEntryByFirstByte) {
  for (char c : std::string("AZaz09!#$&'()-.@\\^_`{}~:"))
    EXPECT_TRUE(isTallixFileEntry(std::string(1, c) + "X")) << c;
  for (char c : std::string("%*?;,=+<>|/[]\" \t\r\n\x7F"))
    EXPECT_FALSE(isTallixFileEntry(std::string(1, c) + "X")) << int(c);
  EXPECT_FALSE(isTallixFileEntry(""));
  EXPECT_FALSE(isTallixFileEntry("\x80X"));
  EXPECT_FALSE(isTallixFileEntry(std::string(1, '\0')));
}

TEST(DirectoryScan, SizeIsTheSecondTokensLeadingNumber) {
  struct Case {
    const char* line;
    int64_t size;
  } cases[] = {
      {"DOOM.ZIP      2345678  12-10-93  Doom\r\n", 2345678},
      {"A 1,234,567 x", 1},
      {"A -1500 x", -1500},
      {"A +77 x", 77},
      {"A\t\t12\r\n", 12},
      {"A notanumber", 0},
      {"A", 0},  // no second token counts nothing
      {"A   \r\n", 0},
      {"A 99999999999999999999999999999 x", INT64_MAX},  // saturates, never wraps
  };
  for (const auto& c : cases) EXPECT_EQ(c.size, fileEntrySize(c.line)) << c.line;
}

namespace {

// The totals of scanning a DIR file that holds `content`, without a list,
// through a buffer of `bufferSize` bytes.
counter::ScanTotals scanText(const std::string& content,
                             size_t bufferSize = counter::ScanBuffer::kDefaultSize) {
  testing_util::ScopedTempDir dir;
  testing_util::writeFile(dir.path() + "/DIR1", content);
  auto drives = platform::DosDrives::fromMapText("C=" + dir.path(), dir.path());
  auto file = platform::DosFile::open(drives, "C:\\DIR1", platform::OpenMode::ReadBinary);
  EXPECT_TRUE(file.has_value());
  if (!file) return {};
  counter::NoProgress progress;
  counter::ScanBuffer buffer(bufferSize);
  return counter::scanLines(*file, progress, nullptr, buffer);
}

}  // namespace

// Each file's size is divided by 1000 on its own, toward zero, before it is
// added to the directory's Kb total.
TEST(DirectoryScan, KbTotalAddsEachFilesSizeTruncatedTowardZero) {
  struct Case {
    std::vector<int64_t> sizes;
    int64_t kb;
  } cases[] = {
      {{999, 999}, 0}, {{1500, 1500}, 2}, {{1}, 0}, {{-1500}, -1}, {{2345678, 1500}, 2346},
  };
  for (const auto& c : cases) {
    std::string content;
    int n = 0;
    for (int64_t size : c.sizes)
      content += testing_util::fileEntry("FILE" + std::to_string(++n) + ".ZIP", size, "01-01-91",
                                         "A file") +
                 "\r\n";
    counter::ScanTotals totals = scanText(content);
    EXPECT_EQ(static_cast<int64_t>(c.sizes.size()), totals.fileCount) << content;
    EXPECT_EQ(c.kb, totals.kbTotal) << content;
  }
}

TEST(DirectoryScan, CleaningStartsAfterTheColumnsOfAFileEntry) {
  EXPECT_EQ(0u, cleaningStart(" continued"));
  EXPECT_EQ(0u, cleaningStart("| x"));
  EXPECT_EQ(0u, cleaningStart("\n"));
  EXPECT_EQ(33u, cleaningStart("FILE.ZIP"));
  EXPECT_EQ(33u, cleaningStart("\r\n"));
  EXPECT_EQ(33u, cleaningStart("@X0Fheader"));
}

TEST(DirectoryScan, CleanLineTable) {
  struct Case {
    std::string in;
    size_t start;
    std::string out;
  } cases[] = {
      {"@X0Fabc", 0, "abc"},
      {"@x1Fabc", 0, "abc"},
      {"@X 1F", 0, "@X 1F"},
      {"@X1F@X0Eabc", 0, "abc"},  // the byte after a code is tested like any other
      {"a| b", 0, "a  b"},
      {"a|b", 0, "a|b"},
      {"end@X1F\r\n", 0, "end\r\n"},
      {"end@X\r\n", 0, "end@X\r\n"},  // a code never takes the line end
      {"end@X1\r\n", 0, "end@X1\r\n"},
      {"end@X1F", 0, "end"},
      {"end@X1", 0, "end@X1"},
      {"|", 0, "|"},
      {"@X0F@X0F@X0F", 0, ""},
      {"NAME@X0F.ZIP    100  01-01-91  Desc @X0Ehere| x\r\n", 33,
       "NAME@X0F.ZIP    100  01-01-91  Desc here  x\r\n"},  // the columns keep their codes
      {"short@X0F", 33, "short@X0F"},
  };
  for (const auto& c : cases) {
    std::string buf = c.in;
    size_t n = cleanLine(buf, c.start, buf.data());
    EXPECT_EQ(c.out, buf.substr(0, n)) << c.in;
    std::string other(c.in.size(), '?');
    n = cleanLine(c.in, c.start, other.data());
    EXPECT_EQ(c.out, other.substr(0, n)) << c.in;
  }
}

namespace {

using testing_util::fileEntry;

struct ScanOutcome {
  counter::ScanTotals totals;
  std::string list;
  int64_t listBytes = 0;
};

// One scan of `dir` through a buffer of `bufferSize` bytes, the list written
// to a file of its own. Through a pipe the DIR file cannot be read twice.
ScanOutcome scanThrough(const std::string& dir, size_t bufferSize, const common::StripList& strip,
                        bool throughPipe = false) {
  testing_util::ScopedTempDir tmp;
  std::string dirPath = tmp.path() + "/DIR1";
  if (throughPipe)
    EXPECT_EQ(0, ::mkfifo(dirPath.c_str(), 0600));
  else
    testing_util::writeFile(dirPath, dir);
  auto drives = platform::DosDrives::fromMapText("C=" + tmp.path(), tmp.path());
  auto dirFile = platform::DosFile::open(drives, "C:\\DIR1", platform::OpenMode::ReadBinary);
  auto list = platform::DosFile::open(drives, "C:\\LIST", platform::OpenMode::WriteBinary);
  EXPECT_TRUE(dirFile && list);
  std::thread writer;
  if (throughPipe) {
    // Opened here, after the reader, so the reader never sees a pipe without a writer.
    int fd = ::open(dirPath.c_str(), O_WRONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    writer = std::thread([fd, &dir] {
      EXPECT_EQ(static_cast<ssize_t>(dir.size()), ::write(fd, dir.data(), dir.size()));
      ::close(fd);
    });
  }
  testing_util::RecordingProgress progress;
  counter::ScanBuffer buffer(bufferSize);
  counter::CombinedListSink sink(*list, strip);
  ScanOutcome outcome;
  outcome.totals = counter::scanLines(*dirFile, progress, &sink, buffer);
  if (writer.joinable()) writer.join();
  EXPECT_EQ(outcome.totals.fileCount, progress.lastFileCount);
  EXPECT_TRUE(list->close());
  outcome.list = testing_util::readFile(tmp.path() + "/LIST");
  outcome.listBytes = sink.bytesSincePlaceholder;
  return outcome;
}

// A DIR file of every case a buffer boundary can cut, and what the list
// gets with and without the strip string "STRIPME".
struct BoundaryBoard {
  std::string dir, expected, expectedWithoutStrip;
  int64_t files = 0, kb = 0;
};

BoundaryBoard boundaryBoard() {
  const std::string longName(70, 'N');
  struct Line {
    std::string in;
    std::string out;  // in the list; empty: held back or dropped
    std::string outWithoutStrip;
  } lines[] = {
      {"%C:\\PCB\\DIR1.HDR\r\n", "", ""},
      {fileEntry("DOOM.ZIP", 2345678, "12-10-93",
                 "@X0FDoom @X1Fshareware| by id Software, episode one of three@X07\r\n"),
       fileEntry("DOOM.ZIP", 2345678, "12-10-93",
                 "Doom shareware  by id Software, episode one of three\r\n"),
       ""},
      {std::string(31, ' ') + "| continued @X1Fdescription| and more text past 64\r\n",
       std::string(33, ' ') + "continued description  and more text past 64\r\n", ""},
      {fileEntry("GONE.ZIP", 1500, "01-01-91", "hidden STR@X1FIPME text of some length here\r\n"),
       "", fileEntry("GONE.ZIP", 1500, "01-01-91", "hidden STRIPME text of some length here\r\n")},
      {fileEntry("KEEP.ZIP", 999, "01-01-91", "the string only in a code: @XSTRIPME\r\n"),
       fileEntry("KEEP.ZIP", 999, "01-01-91", "the string only in a code: RIPME\r\n"), ""},
      {longName + " 12345 01-01-91 a name longer than the smallest buffer@X1F\r\n",
       longName + " 12345 01-01-91 a name longer than the smallest buffer\r\n", ""},
      {fileEntry("CUT.ZIP", 2000, "01-01-91", "a code cut by the line end@X\r\n"),
       fileEntry("CUT.ZIP", 2000, "01-01-91", "a code cut by the line end@X\r\n"), ""},
      {"\r\n", "\r\n", ""},
      {"* Free text with @X4Fcolour and a bar| that ends here\r\n",
       "* Free text with @X4Fcolour and a bar  that ends here\r\n", ""},
      {"END.ZIP 1500", "END.ZIP 1500", ""},
  };
  BoundaryBoard board;
  for (const auto& l : lines) {
    board.dir += l.in;
    board.expected += l.out;
    board.expectedWithoutStrip += l.outWithoutStrip.empty() ? l.out : l.outWithoutStrip;
  }
  // DOOM 2345 + GONE 1 + KEEP 0 + the long name 12 + CUT 2 + END 1.
  board.files = 6;
  board.kb = 2345 + 1 + 0 + 12 + 2 + 1;
  return board;
}

}  // namespace

// Every line of this DIR file is cut by some buffer size at every place: a
// code, a "| ", a CR LF, a size and a strip string split across two reads,
// and lines longer than the buffer. The result is always the whole-line one.
TEST(LineLoop, LinesStraddlingEveryBufferBoundary) {
  BoundaryBoard board = boundaryBoard();
  common::StripList strip{true, {"STRIPME"}};
  common::StripList none;
  for (size_t size = counter::ScanBuffer::kMinimumSize; size <= board.dir.size() + 1; ++size) {
    // Counted without a list, where only line ends are looked for.
    counter::ScanTotals counted = scanText(board.dir, size);
    EXPECT_EQ(board.files, counted.fileCount) << "buffer " << size;
    EXPECT_EQ(board.kb, counted.kbTotal) << "buffer " << size;
    for (bool stripOn : {true, false}) {
      ScanOutcome r = scanThrough(board.dir, size, stripOn ? strip : none);
      const std::string& want = stripOn ? board.expected : board.expectedWithoutStrip;
      EXPECT_EQ(want, r.list) << "buffer " << size;
      EXPECT_EQ(static_cast<int64_t>(want.size()), r.listBytes) << "buffer " << size;
      EXPECT_EQ(board.files, r.totals.fileCount) << "buffer " << size;
      EXPECT_EQ(board.kb, r.totals.kbTotal) << "buffer " << size;
    }
  }
}

// A pipe cannot be read twice: a line longer than the buffer is held whole
// for the strip test, and the result is the same.
TEST(LineLoop, PipeHoldsALongLineForTheStripTest) {
  BoundaryBoard board = boundaryBoard();
  common::StripList strip{true, {"STRIPME"}};
  for (size_t size : {size_t{64}, size_t{65}, size_t{100}, size_t{4096}}) {
    ScanOutcome r = scanThrough(board.dir, size, strip, true);
    EXPECT_EQ(board.expected, r.list) << "buffer " << size;
    EXPECT_EQ(board.files, r.totals.fileCount) << "buffer " << size;
    EXPECT_EQ(board.kb, r.totals.kbTotal) << "buffer " << size;
  }
}

TEST(LineLoop, SizeReadInPiecesIsTheWholeLinesSize) {
  struct Case {
    std::string line;
    int64_t size;
  } cases[] = {
      {"DOOM.ZIP      2345678  12-10-93  Doom\r\n", 2345678},
      {"A -1500 x", -1500},
      {"   LEADING   +77", 77},
      {"A\t\t12\r\n", 12},
      {"ONLYNAME\r\n", 0},
      {"A 99999999999999999999999 x", INT64_MAX},
      {"A 123456789012345678 x", 123456789012345678},
      // 32 bytes and more: the name and the gaps found from one mask
      {"  LEADING\t\v\f\r 42 and a description past byte 32\r\n", 42},
      {"NA\x01ME.ZIP\x7F 55  01-01-91  control bytes in the name\r\n", 55},
      {"\xB0\xB1.ZIP  66  01-01-91  bytes above 0x7F in the name\r\n", 66},
      {std::string(40, 'N') + " 7 a name past byte 32", 7},
      {"A" + std::string(40, ' ') + "-99 a size past byte 32", -99},
      {"NAME.ZIP" + std::string(40, ' ') + "\r\n", 0},
      {std::string(40, ' ') + "\r\n", 0},
      // sizes with 16 bytes after their start: up to 8 digits at once
      {"A 0 and some text after it", 0},
      {"A 7 and some text after it", 7},
      {"A 00001234 and some text after it", 1234},
      {"A 99999999 and some text after it", 99999999},
      {"A 123456789 and some text after it", 123456789},
      {"A -12345678 and some text after it", -12345678},
      {"A +4321\x80\xFF and some text after it", 4321},
      {"A x1 and some text after it", 0},
  };
  for (const auto& c : cases) {
    for (size_t cut = 0; cut <= c.line.size(); ++cut) {
      for (size_t cut2 = cut; cut2 <= c.line.size(); ++cut2) {
        counter::SizeReader size;
        std::string_view line = c.line;
        size.feed(line.substr(0, cut));
        size.feed(line.substr(cut, cut2 - cut));
        size.feed(line.substr(cut2));
        EXPECT_EQ(c.size, size.value()) << c.line << " cut at " << cut << ", " << cut2;
      }
    }
    EXPECT_EQ(c.size, fileEntrySize(c.line)) << c.line;
  }
}

// Counting alone reads a long entry's size in one step where it can; every
// other line goes the general way. Both give what fileEntrySize gives.
TEST(LineLoop, CountingAloneReadsSizesAsTheGeneralReader) {
  const std::string tail = "  01-01-91  a description that takes the line past 48 bytes\r\n";
  const std::string lines[] = {
      "DOOM.ZIP      2345678" + tail,
      "ZERO.ZIP            0" + tail,
      "FULL.ZIP     99999999" + tail,
      "NINE.ZIP    123456789" + tail,
      "PLUS.ZIP       +77000" + tail,
      "MINUS.ZIP      -99000" + tail,
      "TABS.ZIP\t\t\v12000" + tail,
      "LETTERS.ZIP  12000abc" + tail,
      "NOSIZE.ZIP   x12000" + tail,
      "NA\x01ME.ZIP\x7F 55000" + tail,
      "X\xB0\xB1.ZIP      66000" + tail,
      std::string(40, 'N') + " 7000" + tail,
      "A" + std::string(40, ' ') + "8000" + tail,
      "ONLYNAME.ZIP" + std::string(40, ' ') + "\r\n",
      "SHORT.ZIP 5000 x\r\n",
  };
  for (const std::string& line : lines) {
    counter::ScanTotals totals = scanText(line);
    EXPECT_EQ(1, totals.fileCount) << line;
    EXPECT_EQ(counter::fileEntrySize(line) / 1000, totals.kbTotal) << line;
  }
  EXPECT_EQ(2345, scanText(lines[0]).kbTotal);  // the general reader itself is tested above
}

TEST(LineLoop, StripStringFoundAcrossPieces) {
  common::StripList strip{true, {"STRIP", "AB"}};
  const std::string text = "xxxxSTRIPyyyy";
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    for (size_t cut2 = cut; cut2 <= text.size(); ++cut2) {
      counter::StripSearch search(strip);
      std::string_view t = text;
      search.feed(t.substr(0, cut));
      search.feed(t.substr(cut, cut2 - cut));
      search.feed(t.substr(cut2));
      EXPECT_TRUE(search.matched()) << cut << ", " << cut2;
    }
  }
  counter::StripSearch search(strip);
  for (char c : std::string("STRI A B xSTRI")) search.feed(std::string_view(&c, 1));
  EXPECT_FALSE(search.matched());
}

// Lines around the buffer's size (64 bytes here, the smallest): one that
// fills it exactly, one a byte longer, and a code, a "| ", a size or a strip
// string cut where the first piece ends. Each DIR file is the line and a
// short entry after it; read from a file (which a strip test reads twice) and
// through a pipe (which holds the line whole), the list is the same.
TEST(LineLoop, LinesAroundTheBufferSize) {
  // Name, size and date columns of a file entry: the description begins at 33.
  const std::string cols = "LONG.ZIP         1500  01-01-91  ";
  ASSERT_EQ(33u, cols.size());
  const std::string next = "NEXT.ZIP 2000 x\r\n";
  const std::string a29(29, 'a'), a30(30, 'a');
  struct Case {
    const char* what;
    std::string line;  // the line before `next`
    std::string list;  // what the list gets of it
    int64_t kb;        // of the line's entry
  } cases[] = {
      {"fills the buffer", cols + a29 + "\r\n", cols + a29 + "\r\n", 1},
      {"a byte longer", cols + a30 + "\r\n", cols + a30 + "\r\n", 1},
      {"LF a byte past the buffer", cols + a29 + "b\r\n", cols + a29 + "b\r\n", 1},
      {"code in the buffer's last 4 bytes", cols + std::string(27, 'a') + "@X1Fbb\r\n",
       cols + std::string(27, 'a') + "bb\r\n", 1},
      {"code cut after 3 bytes", cols + std::string(28, 'a') + "@X1Fbb\r\n",
       cols + std::string(28, 'a') + "bb\r\n", 1},
      {"code cut after 2 bytes", cols + std::string(29, 'a') + "@X1Fbb\r\n",
       cols + std::string(29, 'a') + "bb\r\n", 1},
      {"code cut after its '@'", cols + std::string(30, 'a') + "@X1Fbb\r\n",
       cols + std::string(30, 'a') + "bb\r\n", 1},
      {"code after the buffer", cols + std::string(31, 'a') + "@X1Fbb\r\n",
       cols + std::string(31, 'a') + "bb\r\n", 1},
      {"\"| \" cut between its bytes", cols + a30 + "| b\r\n", cols + a30 + "  b\r\n", 1},
      {"code before the line's end, cut", cols + std::string(29, 'a') + "@X\r\n",
       cols + std::string(29, 'a') + "@X\r\n", 1},
      {"size cut", std::string(60, 'N') + " 12345 x\r\n", std::string(60, 'N') + " 12345 x\r\n",
       12},
      {"strip string cut", cols + std::string(27, 'a') + "STRIPMEb\r\n", "", 1},
      {"strip string made by a cut code", cols + std::string(26, 'a') + "STR@X1FIPMEb\r\n", "", 1},
      {"strip string only in a cut code", cols + std::string(29, 'a') + "@XSTRIPMEb\r\n",
       cols + std::string(29, 'a') + "RIPMEb\r\n", 1},
      {"no LF at the file's end", cols + a30 + "bb", cols + a30 + "bb", 1},
  };
  common::StripList strip{true, {"STRIPME"}};
  for (const auto& c : cases) {
    bool last = c.line.back() != '\n';
    std::string dir = last ? next + c.line : c.line + next;
    std::string want = last ? next + c.list : c.list + next;
    for (bool pipe : {false, true}) {
      ScanOutcome r = scanThrough(dir, 64, strip, pipe);
      EXPECT_EQ(want, r.list) << c.what << (pipe ? ", pipe" : "");
      EXPECT_EQ(static_cast<int64_t>(want.size()), r.listBytes) << c.what;
      EXPECT_EQ(2, r.totals.fileCount) << c.what;
      EXPECT_EQ(c.kb + 2, r.totals.kbTotal) << c.what;
    }
  }
}
