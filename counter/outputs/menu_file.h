// The directory menu file of a conference: its header, a row per directory
// and the conference totals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/config_record.h"
#include "counter/outputs/frame_text.h"
#include "platform/dos_file.h"

namespace counter {

void writeMenuHeader(platform::DosFile& menu, const common::ConfigRecord& config,
                     const FrameStrings& frames, std::string_view conferenceName);
void writeDirectoryRow(platform::DosFile& menu, const common::ConfigRecord& config,
                       int directoryNumber, std::string_view description, int64_t fileCount,
                       std::string_view kbText);
void writeConferenceTotals(platform::DosFile& menu, const common::ConfigRecord& config,
                           int64_t fileTotal, int64_t kbTotal);

}  // namespace counter
