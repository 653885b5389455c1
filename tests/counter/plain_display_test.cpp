// The display of a run without a terminal: nothing is held back.
#include "counter/plain_display.h"

#include <gtest/gtest.h>

#include <string>

TEST(PlainDisplay, WarningsAndTheFailureGoOutAtOnce) {
  counter::PlainDisplay display;
  const std::string warning = "tallix: warning: C:\\PCB\\STRIPIT.CFG holds more than 20 strings\n";
  ::testing::internal::CaptureStderr();
  display.warn(warning);
  // The warning reaches standard error at once and unchanged, with nothing held back for the end
  // of the run.
  EXPECT_EQ(warning, ::testing::internal::GetCapturedStderr());

  const std::string detail = "tallix: cannot open DIR file C:\\PCB\\DIR2 (host /x/DIR2): gone\n";
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  display.failRun("Error Opening DIRn File!", detail);
  // failRun puts the short message on standard output after a blank line, and the detail goes
  // whole to standard error.
  EXPECT_EQ("\nError Opening DIRn File!\n", ::testing::internal::GetCapturedStdout());
  EXPECT_EQ(detail, ::testing::internal::GetCapturedStderr());
}
