// The stack of critical-error handlers: its depth, the top handler answering,
// and which host errors count as a device's.
#include "platform/critical_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// A full-disk error raised while writing, with its host and DOS paths. One handler below checks
// only the DOS path.
const platform::CriticalErrorInfo kFullDisk{"writing", "/srv/bbs/c/pcb/x", "C:\\PCB\\X", ENOSPC};

// Pushes until a push is refused, so the count allows for any handlers already on the stack. The
// total must come to twenty, and every handler pushed here is popped so that later tests see the
// starting depth.
TEST(CriticalError, HandlerStackHoldsTwenty) {
  int before = platform::criticalHandlerDepth();
  int pushed = 0;
  while (platform::pushCriticalErrorHandler([](auto&) { return platform::CriticalAnswer::Cancel; }))
    ++pushed;
  EXPECT_EQ(20, before + pushed);
  EXPECT_EQ(20, platform::criticalHandlerDepth());
  for (int i = 0; i < pushed; ++i) platform::popCriticalErrorHandler();
  EXPECT_EQ(before, platform::criticalHandlerDepth());
}

// With no handler on the stack the offer answers Cancel. Otherwise the newest handler answers, and
// popping it lets the one below answer again.
TEST(CriticalError, TheTopHandlerAnswersAndWithoutOneTheCallFails) {
  EXPECT_EQ(platform::CriticalAnswer::Cancel, platform::offerCriticalError(kFullDisk));
  platform::pushCriticalErrorHandler([](auto&) { return platform::CriticalAnswer::Retry; });
  platform::pushCriticalErrorHandler([](const platform::CriticalErrorInfo& info) {
    EXPECT_EQ("C:\\PCB\\X", info.dosPath);
    return platform::CriticalAnswer::Ignore;
  });
  EXPECT_EQ(platform::CriticalAnswer::Ignore, platform::offerCriticalError(kFullDisk));
  platform::popCriticalErrorHandler();
  EXPECT_EQ(platform::CriticalAnswer::Retry, platform::offerCriticalError(kFullDisk));
  platform::popCriticalErrorHandler();
}

// A full disk, an I/O error, a read-only file system, a quota, a file too large and ENXIO count as
// device errors; a missing file, a refused access, an interrupted call and 0 do not.
TEST(CriticalError, DeviceErrorsAreTheOnesDosRaised) {
  struct Case {
    int hostErrno;
    bool device;
  } cases[] = {
      {ENOSPC, true}, {EIO, true},     {EROFS, true},   {EDQUOT, true}, {EFBIG, true},
      {ENXIO, true},  {ENOENT, false}, {EACCES, false}, {EINTR, false}, {0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.device, platform::isDeviceError(c.hostErrno)) << c.hostErrno;
}

}  // namespace
