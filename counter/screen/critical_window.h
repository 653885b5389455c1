// The windowed critical-error handler: "[Critical Error Information]" names
// the failing operation and its file and asks Abort, Retry, Ignore or Cancel.
#pragma once

#include <string>

#include "counter/screen/window_kit.h"
#include "platform/critical_error.h"

namespace screen {

// Opens the window, waits for A, R, I or C (Esc counts as Cancel), closes it
// and returns the answer. Cancel, with no window, when no key can be read
// (standard input is not a terminal). Ending the process
// on Abort is the caller's business.
platform::CriticalAnswer criticalErrorWindow(WindowKit& kit,
                                             const platform::CriticalErrorInfo& info);

// What went wrong, in DOS's words: "Write-protect error while writing", ...
std::string criticalErrorText(const platform::CriticalErrorInfo& info);

}  // namespace screen
