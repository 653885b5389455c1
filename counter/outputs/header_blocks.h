// The two header blocks of a directory: the .HDR file callers see above the
// file listing (colour codes, "@CLS@"), and the 722-byte plain block patched
// over the directory's placeholder in the combined list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/config_record.h"
#include "counter/outputs/frame_text.h"

namespace counter {

inline constexpr size_t kListBlockSize = 722;

struct HeaderTexts {
  int directoryNumber;
  std::string_view description;
  int64_t fileCount;
  std::string_view kbText;
};

// The .HDR content before text translation: its ten lines, then one zero byte.
std::string buildHdrBlock(const HeaderTexts& texts, const common::ConfigRecord& config,
                          const FrameStrings& frames);
// Exactly 722 bytes, ten CR LF lines of 78 columns.
std::string buildListBlock(const HeaderTexts& texts, const FrameStrings& frames);

}  // namespace counter
