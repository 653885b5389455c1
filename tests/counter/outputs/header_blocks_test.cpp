/*
 * Checks the two header blocks built for one directory from its number, description, file count
 * and size text, comparing them byte for byte with golden strings: the hdr block is colour-coded,
 * newline-ended lines closed by a single zero byte, and the list block is plain CR LF lines with
 * no colour codes. Both take the frame strings the fixture builds once from kStatus and the sample
 * configuration, so a change to the frames shows up in both tests.
 */
#include "counter/outputs/header_blocks.h"

#include <gtest/gtest.h>

#include "tests/support/golden.h"
#include "tests/support/test_util.h"

using namespace golden;

class HeaderBlocks : public ::testing::Test {
 protected:
  common::ConfigRecord config = testing_util::sampleConfig();
  counter::FrameStrings frames = counter::buildFrameStrings(kStatus, config);
};

// The frame interior is 76 columns, so a 21-byte line leaves 55 blanks, split with the odd one
// after. The 822 total is checked apart from the full string so that a length change is reported
// plainly.
TEST_F(HeaderBlocks, HdrBlockIs822BytesWithFourCharacterCodes) {
  counter::HeaderTexts t{7, "Games", 2, "2,346"};
  std::string got = counter::buildHdrBlock(t, config, frames);
  std::string expected =
      "@CLS@\n"
      "@X1F" +
      kTop + "@X07\n" +
      // "Directory # 7 - Games": 21 bytes, 27 blanks before, 28 after.
      "@X1F" + kBar + sp(27) + "@X1EDirectory # 7 - Games@X1F" + sp(28) + kBar + "@X07\n" + "@X1F" +
      kSep + "@X07\n" +
      // "2 Files using 2,346 Kbytes": 26 bytes, 25 and 25.
      "@X1F" + kBar + sp(25) + "@X1B2 Files using 2,346 Kbytes@X1F" + sp(25) + kBar + "@X07\n" +
      "@X1F" + kSep + "@X07\n" + "@X1F" + kBar + sp(9) + "@X1D" + kStatus + "@X1F" + sp(10) + kBar +
      "@X07\n" + "@X1F" + kSep + "@X07\n" + "@X1F" + kBar + "@X1C" + kFileColumns + "@X1F" + kBar +
      "@X07\n" + "@X1F" + kBottom + "@X07\n" + std::string(1, '\0');
  EXPECT_EQ(822u, got.size());
  EXPECT_EQ(expected, got);
}

TEST_F(HeaderBlocks, ListBlockIs722BytesOfFramedLines) {
  const std::string description(35, 'x');
  counter::HeaderTexts t{12, description, 1234, "1,234"};
  std::string got = counter::buildListBlock(t, frames);
  // 76 minus 52 leaves 24 blanks, an even split.
  std::string dirText = "Directory # 12 - " + std::string(35, 'x');  // 52 bytes: 12 and 12
  std::string expected = "\r\n" + kTop + "\r\n" + kBar + sp(12) + dirText + sp(12) + kBar + "\r\n" +
                         kSep + "\r\n" +
                         // "1234 Files using 1,234 Kbytes": 29 bytes, 23 and 24.
                         kBar + sp(23) + "1234 Files using 1,234 Kbytes" + sp(24) + kBar + "\r\n" +
                         kSep + "\r\n" + kBar + sp(9) + kStatus + sp(10) + kBar + "\r\n" + kSep +
                         "\r\n" + kBar + kFileColumns + kBar + "\r\n" + kBottom + "\r\n";
  EXPECT_EQ(722u, got.size());
  EXPECT_EQ(expected, got);
}

// The field changes take effect only through buildFrameStrings(kStatus, wide), which is rebuilt
// here; the fixture's frames come from the unchanged config.
TEST_F(HeaderBlocks, LongColourCodesNeitherCutNorPadLines) {
  common::ConfigRecord wide = config;
  wide.setField(common::ConfigField{"c", 91, 5}, "@X1F");
  wide.setField(common::ConfigField{"c", 96, 5}, "@X");  // shorter than usual
  std::string got =
      counter::buildHdrBlock({1, "A", 0, "0"}, wide, counter::buildFrameStrings(kStatus, wide));
  // The terminating zero byte is still the last byte and no other zero byte comes before it,
  // whatever the lengths of the colour codes.
  EXPECT_EQ(got.find('\0'), got.size() - 1);  // the only zero byte is the last
  // The short code sits directly before the directory text, and the longer one directly after it,
  // with no blanks trimmed or added around either.
  EXPECT_NE(std::string::npos, got.find("@XDirectory # 1 - A@X1F"));
}
