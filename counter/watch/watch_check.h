// What tallix --check says of the [watch] settings: how --watch would follow
// this board, where it could not use the kernel's events, and a settle time
// that would count a DIR file while it is still being written.
#pragma once

#include <string>
#include <vector>

#include "counter/plan/board_plan.h"
#include "platform/dos_drives.h"

namespace counter {

// Warnings, one line each, for a TALLIX.INI with a [watch] section.
std::vector<std::string> watchWarnings(const BoardPlan& plan, const platform::DosDrives& drives);

}  // namespace counter
