// TALLIX.CFG as text, for a sysop who keeps the configuration under version
// control: one "name = value" line per field, in record order, the colour
// fields named by their roles. Bytes of code page 437 above 0x7F (and the
// PC's glyphs for control bytes) travel as UTF-8. Importing the export of a
// record gives the same fields, and exporting again the same text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/config_record.h"

namespace tools {

std::string exportText(const common::ConfigRecord& record);

// One field's value as the text form writes it: UTF-8, in double quotes
// when it begins or ends with a blank or a quote.
std::string valueText(std::string_view bytes);

struct ImportResult {
  common::ConfigRecord record;        // zero-filled, then every field given
  std::vector<std::string> errors;    // "line 3: ...": nothing may be written
  std::vector<std::string> warnings;  // "line 5: ...": said, the value taken
  bool ok() const { return errors.empty(); }
};

// Reads the text form: blank lines and lines starting with '#' are skipped,
// names ignore the case of a to z, a field not given stays empty, a field
// given twice, an unknown name, a line without '=' and a value that does
// not fit are errors.
ImportResult importText(std::string_view text);

}  // namespace tools
