// Values tallixcfg takes but tallix could not use as the sysop meant them:
// a host path where the board needs a DOS path, a drive TALLIX_DRIVES does
// not map, an archiver name whose letter case changes its option, a
// required field left empty. Said as warnings; the value is still written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/config_record.h"
#include "platform/dos_drives.h"
#include "tools/config_fields.h"

namespace tools {

// Warnings for one field's value (code page 437 bytes) on the board that
// `board` (the drive map of TALLIX_DRIVES) describes.
std::vector<std::string> boardWarnings(const FieldInfo& info, std::string_view value,
                                       const platform::DosDrives& board);

// Warnings for every field of a whole record, and for the required fields
// it leaves empty.
std::vector<std::string> recordWarnings(const common::ConfigRecord& record,
                                        const platform::DosDrives& board);

}  // namespace tools
